// A running catalogue for scenario tests of the entry form, the lookup and the movie
// list: a headless host with the screen, keyboard and dialog modules started, the
// catalogue modules started afresh, a new file set in a temporary directory, the movie
// list's hooks installed and a form window on the screen (window 1 of the main screen
// is data the main program loads; the tests draw their own at the same places).
//
// Every test ends with the catalogue checker on the file set (checkAtEnd).
//
// The form window's buffer starts at screen column 2, row 4: form place (c, r) is the
// screen cell (c + 1, r + 3).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/catalogue.h"
#include "app/entryform.h"
#include "app/lookup.h"
#include "app/memoedit.h"
#include "catalog/memochain.h"
#include "app/movielist.h"
#include "catalog/movierecord.h"
#include "catalog/setuprecord.h"
#include "engine/engine.h"
#include "engine/indexfile.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/keycodes.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/text.h"
#include "tests/common/catalogue_check.h"
#include "tests/common/engine_check.h"

namespace apptest {

namespace keys = platform::keys;
using catalog::MovieField;
using Tone = platform::RecordingSpeaker::Tone;

inline const Tone kRefusalTone{200, 50};
inline const Tone kErrorTone{897, 500};

// One index entry.
struct IndexEntry {
  std::string key;
  int32_t recordNumber = 0;
  bool operator==(const IndexEntry&) const = default;
};

class CatalogueFixture : public ::testing::Test {
 public:
  static constexpr int kFormX = 2;
  static constexpr int kFormY = 4;

  void SetUp() override {
    platform::setCommandLine({});
    platform::throwOnProgramEnd();
    screen::InitVideo();
    screen::InitKeyboard();
    screen::InitDialogModule();
    screen::SetScreenSaveDelay(0);
    engine::engineStartup();
    engine::state().errorLogDirectory = dir.path();
    catalog::startRecordDefinition();
    app::startMemoText();
    catalog::startSetupOptions();
    app::resetCatalogueState();
    app::startEntryForm();
    app::startLookup();
    app::startMovieList();
    app::installCatalogueListHooks();

    app::catalogue().dataPath = dir.path();
    app::openCatalogueFiles();
    ASSERT_TRUE(app::catalogue().filesReady);
    ASSERT_TRUE(screen::OpenWindow(1, kFormX, kFormY, 78, 17, 0x1F, 0x1F, 0, screen::kDoubleFrame,
                                   screen::kTitleTopCentre, " Movie "));
    form = screen::TopWindow();
    screen::SetWindowVisible(true, form);
    app::formScreen().form = form;
  }

  void TearDown() override {
    if (checkAtEnd && !HasFatalFailure()) expectSound();
    app::resetCatalogueState();
    screen::CloseAllWindows();
    platform::runExitProcedures();
    platform::setEndStep(nullptr);
    support::resetKeyEntries();
  }

  platform::ScriptedInput& keys() { return host.keys(); }
  const std::vector<Tone>& tones() { return host.speaker().tones(); }
  int refusals() {
    int n = 0;
    for (const Tone& t : tones()) n += t == kRefusalTone;
    return n;
  }

  // Screen text of a form place.
  std::string formText(int column, int row, int count) {
    return host.console().cellsText(kFormX - 1 + column, kFormY - 1 + row, count);
  }
  std::string row(int r) { return host.console().rowText(r); }
  // The first screen row holding what (0 when none).
  int rowWith(const std::string& what) {
    for (int r = 1; r <= screen::Rows(); ++r)
      if (row(r).find(what) != std::string::npos) return r;
    return 0;
  }
  bool onScreen(const std::string& what) { return rowWith(what) != 0; }

  // A movie: blank, with the text fields given and its movie number.
  static catalog::MovieRecord movie(const std::string& title, int number,
                                std::initializer_list<std::pair<MovieField, std::string>> fields = {}) {
    catalog::MovieRecord r;
    catalog::blankRecord(r);
    r.set(MovieField::Title, support::padText(title, 40, true));
    r.set(MovieField::MovNo, support::intToText(number, 7));
    for (const auto& [f, v] : fields) r.set(f, v);
    r.setStatus(0);
    return r;
  }

  // Stores a movie with its seven keys, as the form does; its record number.
  static int32_t store(const catalog::MovieRecord& r) {
    app::CatalogueState& c = app::catalogue();
    int32_t n = 0;
    engine::addRecord(c.data(), n, r.data());
    for (int k = 1; k <= catalog::kKeyCount; ++k) {
      std::string key = catalog::buildKey(r, k);
      EXPECT_TRUE(engine::insertKey(c.index(k), n, key)) << "key " << k;
    }
    return n;
  }

  // Gives a stored movie a memo.
  static void giveMemo(int32_t n, const std::string& text) {
    app::CatalogueState& c = app::catalogue();
    catalog::MovieRecord r;
    engine::readRecord(c.data(), n, r.data());
    std::string buffer = catalog::blankMemoBuffer();
    buffer.replace(0, text.size(), text);
    catalog::storeMemo(buffer, r, c.data(), 0);
    engine::writeRecord(c.data(), n, r.data());
  }

  static catalog::MovieRecord stored(int32_t n) {
    catalog::MovieRecord r;
    engine::readRecord(app::catalogue().data(), n, r.data());
    return r;
  }

  // Makes a stored movie the one on the form, with the current index on it.
  static void show(int32_t n) { app::gotoRecord(n); }

  static std::vector<IndexEntry> entries(int k) {
    std::vector<IndexEntry> all;
    engine::IndexFile& index = app::catalogue().index(k);
    engine::resetPosition(index);
    IndexEntry e;
    while (engine::stepNext(index, e.recordNumber, e.key)) all.push_back(e);
    engine::resetPosition(index);
    return all;
  }

  static std::string title() { return support::trimRight(app::catalogue().record.get(MovieField::Title)); }

  // The catalogue on disk passes every check. The files are closed for the check and
  // opened again, with the current index brought back to the movie on the form.
  void expectSound() {
    app::closeCatalogueFiles();
    const testkit::CatalogueCheck check = testkit::checkCatalogue(dir.path());
    EXPECT_TRUE(check.ok()) << check.report();
    lastCheck = check;
    app::openCatalogueFiles();
    ASSERT_TRUE(app::catalogue().filesReady);
    if (app::catalogue().recordShown) app::repositionCurrentMovie();
  }

  platform::HeadlessHost host;
  testkit::TempDir dir;
  screen::TextWindow* form = nullptr;
  testkit::CatalogueCheck lastCheck;
  // Every scenario ends with the catalogue checked, except those that damage it on purpose.
  bool checkAtEnd = true;
};

}  // namespace apptest
