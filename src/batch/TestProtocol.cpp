#include "batch/TestProtocol.h"

#include <array>
#include <ctime>
#include <string>

#include "base/Version.h"
#include "batch/ProtocolFiguring.h"
#include "batch/ProtocolPage.h"
#include "batch/ProtocolText.h"
#include "base/Messages.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The pages of a test's section, in their order; a kind of page is added by
// a maker here (see batch/ProtocolPage.h), before the appendix.
constexpr std::array<ProtocolPageMaker, 5> pageMakers{
    addSummaryPages,
    addDiagramPages,
    addFiguringPages,
    addShadowPages,
    addScreenImagePages,
};

std::string nowText() {
  const std::time_t time = std::time(nullptr);
  std::tm local{};
  localtime_r(&time, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return text.data();
}

}  // namespace

TestProtocol::TestProtocol(const std::filesystem::path& target, const std::string& created)
    : document_(target,
                PdfMetadata{documentText("Lumaret-Testprotokoll"), documentText("Foucault-Test eines Teleskopspiegels"),
                            created.empty() ? "" : created.substr(0, 10) + "T" + created.substr(11)}),
      created_(created.empty() ? nowText() : created) {
  created_ = created_.substr(0, 16);
}

void TestProtocol::add(const std::filesystem::path& file, BatchTest& test) {
  // Every page is made before the first is drawn: a test that fails leaves no
  // part of a section in the document.
  KeptMeanDraws meanDraws;
  const ProtocolSubject subject{file, test, protocol::utf8(test.fileName()), document_, meanDraws};
  ProtocolPages pages;
  for (const ProtocolPageMaker maker : pageMakers) maker(subject, pages);
  MirrorHistoryPoint point = mirrorHistoryPoint(subject);
  drawSection(pages, substitute(documentText("Testprotokoll %s · erstellt %s"), {subject.name, created_}));
  history_.push_back(std::move(point));
  ++sections_;
}

void TestProtocol::drawSection(const ProtocolPages& pages, const std::string& footer) {
  const std::string pageCount = std::to_string(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    document_.beginPage(pages[i]->orientation());
    pages[i]->draw(document_, protocolFrame.body(document_.pageWidth(), document_.pageHeight()));
    drawPageFooter(document_, protocolFrame, "Lumaret " + std::string(versionText), footer,
                   substitute(documentText("Seite %s von %s"), {std::to_string(i + 1), pageCount}));
  }
  document_.endPage();
}

void TestProtocol::finish() {
  // Several tests of a mirror end with their comparison and trend.
  ProtocolPages pages;
  addMirrorHistoryPages(history_, pages);
  if (!pages.empty()) drawSection(pages, substitute(documentText("Verlauf · erstellt %s"), {created_}));
  document_.finish();
}

}  // namespace lumaret
