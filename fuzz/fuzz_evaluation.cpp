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
#include "evaluation/BalancingWindow.h"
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
  const double c1 = take();
  record.c1 = take() != 0 ? C1Choice::keep(c1) : C1Choice::balanceFrom(c1);
  const int n = std::min(record.zoneCount, maxZones);
  for (int k = 0; k <= n; ++k) record.zoneEdge[k] = take();
  for (int k = 1; k <= n; ++k) record.meanReading[k] = take();
  for (int k = 1; k <= n; ++k) {
    record.zoneMeanRadius[k] = next < numbers.size() ? take()
                                                     : record.zoneEdge[k - 1] / 2 + record.zoneEdge[k] / 2;
  }
  return record;
}

// True when the evaluation succeeded; `evaluated` then holds it and the
// record keeps its c1, as the program keeps it.
bool checkEvaluation(TestRecord& record, Evaluation& evaluated) {
  if (record.c1.balances() && record.zoneCount >= 1 && record.zoneCount <= maxZones) {
    try {
      // Balancings too long for a fuzzer's pace are left out.
      if (balanceC1(record, fuzzedBalancingSteps).end == BalancingEnd::stepLimit) return false;
    } catch (const ConsoleError&) {
      return false;
    }
  }
  Evaluation evaluation;
  try {
    evaluation = evaluate(record);
  } catch (const ConsoleError& error) {
    const int number = error.number();
    if (number != 6 && number != 9 && number != 11) fail("the evaluation raised an unexpected error");
    return false;
  }
  if (!std::isfinite(evaluation.c1)) fail("the balancing ended at a c1 that is not finite");
  if (!evaluation.converged()) return false;
  if (!allFinite(record, evaluation, maxZones)) fail("the evaluation left a value that is not finite");
  if (evaluation.wavefrontErrorMeasurable && !(evaluation.wavefrontFigure > 0)) {
    fail("a measurable wavefront error without a positive figure");
  }
  record.c1 = C1Choice::keep(evaluation.c1);
  evaluated = evaluation;
  return true;
}

using Screen = void (*)(Session&);

// Runs one screen with keys; it ends when they are used up, by its own key, or
// by an error the shell's error exit would take.
void showScreen(const TestRecord& test, const Evaluation& evaluation, Screen screen, std::deque<Key> keys) {
  TestRecord record = test;
  auto console = fuzzing::headlessConsole(std::move(keys), fuzzing::scratchDirectory() / "drucker.txt");
  Session session(*console, record);
  session.colours.setStartValues();
  session.evaluation = evaluation;
  console->onError();
  try {
    screen(session);
  } catch (const KeyScriptExhausted&) {
  } catch (const ConsoleError&) {
  } catch (const NoDataRestart&) {
    fail("a screen found no data in a valid record");
  }
  if (!allFinite(record, session.evaluation, maxZones)) fail("a screen left a value that is not finite");
}

void checkScreens(const TestRecord& test, const Evaluation& evaluation) {
  const Key up = Key::scan(ScanCode::up);
  const Key down = Key::scan(ScanCode::down);
  const Key space = Key::typed(' ');
  const std::deque<Key> steps{up, up, down, down, down, space};
  const std::deque<Key> pages{space, space, space, space};
  showScreen(test, evaluation, showTestReport, pages);
  showScreen(test, evaluation, printTestReport, {});
  showScreen(test, evaluation, showInterceptGraph, steps);
  showScreen(test, evaluation, showLongitudinalGraph, steps);
  showScreen(test, evaluation, showTransverseGraph, steps);
  showScreen(test, evaluation, showWavefrontGraph, steps);
  showScreen(test, evaluation, showWavefrontErrorGraph, pages);
}

}  // namespace
}  // namespace lumaret

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaret;
  if (size > 4096) return 0;
  TestRecord record = recordOf(numbersOf(std::string_view(reinterpret_cast<const char*>(data), size)));
  Evaluation evaluation;
  if (checkEvaluation(record, evaluation)) checkScreens(record, evaluation);
  return 0;
}
