// Fuzzes the evaluation on loaded records and everything that shows its
// results: the input is a test as numbers separated by blanks or line ends
//   aperture focal-length radius zone-count c1 c1-balanced
//   edge0 edge1 … edge-n  reading1 … reading-n  [mean-radius1 … mean-radius-n]
// (mean radii default to the middle of their edges, as data entry forms them;
// a loaded file may bring others). Zero, negative, huge and tiny values, equal
// edges and up to 20 zones are all fair. The evaluation must either succeed
// with finite results or raise overflow, division by zero or subscript error
// with the record left finite; then the screen report, the printed report and
// the five diagrams, with c1 stepped, must draw without fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "base/ControlFlow.h"
#include "console/NumberFormat.h"
#include "console/Device.h"
#include "evaluation/Evaluation.h"
#include "evaluation/ZoneReduction.h"
#include "graphs/InterceptGraph.h"
#include "graphs/LongitudinalGraph.h"
#include "graphs/TransverseGraph.h"
#include "graphs/WavefrontErrorGraph.h"
#include "graphs/WavefrontGraph.h"
#include "reports/PrintedReport.h"
#include "reports/ScreenReport.h"
#include "procedures/Session.h"
#include "record/TestRecord.h"

namespace lumaret {
namespace {

using fuzzing::allFinite;
using fuzzing::fail;

// Balancings longer than this are left out: absurd readings can take the
// evaluation's own cap of steps, seconds each under the sanitizers, and the
// cap is tested where the evaluation is. Valid tests need far fewer.
constexpr std::int64_t fuzzedBalancingSteps = 2'000'000;

std::vector<double> numbersOf(std::string_view text) {
  std::vector<double> numbers;
  std::size_t pos = 0;
  while (pos < text.size() && numbers.size() < 128) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
    std::size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r') ++end;
    if (end == pos) break;
    double value = 0;
    if (parseDecimal(text.substr(pos, end - pos), value) != NumberParse::ok) value = 0;
    numbers.push_back(value);
    pos = end;
  }
  return numbers;
}

TestRecord recordOf(const std::vector<double>& numbers) {
  std::size_t next = 0;
  auto take = [&]() { return next < numbers.size() ? numbers[next++] : 0.0; };
  TestRecord record;
  record.colours.setStartValues();
  record.dataValid = true;
  record.remark = "fuzz";
  record.lightSource = lightSourceFixed;
  record.aperture = take();
  record.focalLength = take();
  record.radiusOfCurvature = take();
  const double zones = take();
  // The loader refuses other counts; the evaluation's own check is fuzzed
  // with 0 and 21.
  record.zoneCount = zones >= 0 && zones <= maxZones + 1 ? static_cast<int>(zones) : maxZones + 1;
  record.c1 = take();
  record.c1Balanced = take() != 0;
  const int n = std::min(record.zoneCount, maxZones);
  for (int k = 0; k <= n; ++k) record.zoneEdge[k] = take();
  for (int k = 1; k <= n; ++k) record.meanReading[k] = take();
  for (int k = 1; k <= n; ++k) {
    record.zoneMeanRadius[k] = next < numbers.size() ? take()
                                                     : record.zoneEdge[k - 1] / 2 + record.zoneEdge[k] / 2;
  }
  return record;
}

// True when the evaluation succeeded.
bool checkEvaluation(TestRecord& record) {
  if (!record.c1Balanced && record.zoneCount >= 1 && record.zoneCount <= maxZones) {
    TestRecord trial = record;
    try {
      computeAiryRadius(trial);
      balanceC1(trial, fuzzedBalancingSteps);
    } catch (const ConsoleError&) {
      return false;
    }
  }
  try {
    evaluate(record);
  } catch (const ConsoleError& error) {
    const int number = error.number();
    if (number != 6 && number != 9 && number != 11) fail("the evaluation raised an unexpected error");
    if (!allFinite(record, maxZones)) fail("a failed evaluation left a value that is not finite");
    return false;
  }
  if (!record.c1Balanced) fail("the evaluation did not set c1Balanced");
  if (!allFinite(record, maxZones)) fail("the evaluation left a value that is not finite");
  if (record.wavefrontErrorMeasurable && !(record.wavefrontFigure > 0)) {
    fail("a measurable wavefront error without a positive figure");
  }
  return true;
}

using Screen = void (*)(Session&);

// Runs one screen with keys; it ends when they are used up, by its own key, or
// by an error the shell's error exit would take.
void showScreen(const TestRecord& evaluated, Screen screen, std::deque<Key> keys) {
  TestRecord record = evaluated;
  auto console = fuzzing::headlessConsole(std::move(keys), fuzzing::scratchDirectory() / "drucker.txt");
  Session session{*console, record};
  console->onError();
  try {
    screen(session);
  } catch (const KeyScriptExhausted&) {
  } catch (const ConsoleError&) {
  } catch (const NoDataRestart&) {
    fail("a screen found no data in a valid record");
  }
  if (!allFinite(record, maxZones)) fail("a screen left a value that is not finite");
}

void checkScreens(const TestRecord& evaluated) {
  const Key up = Key::scan(ScanCode::up);
  const Key down = Key::scan(ScanCode::down);
  const Key space = Key::typed(' ');
  const std::deque<Key> steps{up, up, down, down, down, space};
  const std::deque<Key> pages{space, space, space, space};
  showScreen(evaluated, showTestReport, pages);
  showScreen(evaluated, printTestReport, {});
  showScreen(evaluated, showInterceptGraph, steps);
  showScreen(evaluated, showLongitudinalGraph, steps);
  showScreen(evaluated, showTransverseGraph, steps);
  showScreen(evaluated, showWavefrontGraph, steps);
  showScreen(evaluated, showWavefrontErrorGraph, pages);
}

}  // namespace
}  // namespace lumaret

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaret;
  if (size > 4096) return 0;
  TestRecord record = recordOf(numbersOf(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (checkEvaluation(record)) checkScreens(record);
  return 0;
}
