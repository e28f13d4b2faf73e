// Fuzzes the readers of other Foucault programs' files: the format is found
// from the content, then the input is read as every format (the tex pair split
// at its second "# TEX" header). A file that reads is written again and must
// read back to the same mirror and readings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/PeerFiles.h"

namespace lumaret {
namespace {

constexpr int maxZones = 20;

void check(bool holds) {
  if (!holds) std::abort();
}

// Written and read again: the same geometry and the same readings, to the bit.
void writesBack(const PeerArchive& archive) {
  std::vector<PeerMeasure> zoneTests;
  for (const PeerMeasure& measure : archive.measures) {
    if (measure.notImported.empty() && measure.passes.size() == 1) zoneTests.push_back(measure);
  }
  const PeerArchive again = readFoucault2File(foucault2Text(archive.mirror, zoneTests), maxZones);
  check(again.mirror.outerEdges == archive.mirror.outerEdges);
  check(again.mirror.movingSource == archive.mirror.movingSource);
  check(again.measures.size() == zoneTests.size());
  for (std::size_t i = 0; i < zoneTests.size(); ++i) check(again.measures[i].passes == zoneTests[i].passes);
}

}  // namespace
}  // namespace lumaret

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaret;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  detectPeerFormat(text);
  try {
    writesBack(readMirFile(text, maxZones));
  } catch (const PeerFileError&) {
  }
  try {
    writesBack(readFoucault2File(text, maxZones));
  } catch (const PeerFileError&) {
  }
  const std::size_t second = text.find("# TEX", 1);
  try {
    readTexFiles(text.substr(0, second), second == std::string_view::npos ? "" : text.substr(second), maxZones);
  } catch (const PeerFileError&) {
  }
  return 0;
}
