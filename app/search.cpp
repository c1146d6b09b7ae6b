#include "app/search.h"

#include <algorithm>

#include "app/catalogue.h"
#include "app/entryform.h"
#include "app/lookup.h"
#include "app/mainprogram.h"
#include "engine/engine.h"
#include "platform/host.h"
#include "platform/input.h"
#include "reports/queryscreen.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace app {

namespace {

constexpr int kLineColumn = 3;
constexpr int kLineRow = 25;
constexpr int kLineWidth = 76;
constexpr uint8_t kLineAttr = 0x4F;
constexpr uint8_t kSearchingAttr = 0xCF;
// The counts line is redrawn at most this often while the pass runs.
constexpr int64_t kRedrawMs = 50;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The one-row line of the search; it may be missing (no window could be opened), and
// then the search runs without it.
class SearchLine {
 public:
  SearchLine() { open(); }
  ~SearchLine() { close(); }
  SearchLine(const SearchLine&) = delete;
  SearchLine& operator=(const SearchLine&) = delete;

  void open() {
    if (!screen::OpenWindow(0, kLineColumn, kLineRow, kLineWidth, 1, kLineAttr, kLineAttr, 0, screen::kNoFrame, 0,
                            "")) {
      return;
    }
    window_ = screen::TopWindow();
    screen::SetWindowVisible(true, window_);
  }
  void close() { screen::CloseWindow(window_); }

  // The text centred on the line: from column (76 - length) div 2, not left of 1.
  void write(std::string_view text, uint8_t attr) {
    if (window_ == nullptr) return;
    const int column = std::max(1, (kLineWidth - static_cast<int>(text.size())) / 2);
    screen::WriteText(text, attr, column, 1, window_);
  }
  void clear() { write(std::string(kLineWidth, ' '), kLineAttr); }
  // Shows the line now (the terminal is otherwise updated when the program waits).
  void present() {
    if (window_ != nullptr) platform::host().console->present();
  }

 private:
  screen::TextWindow* window_ = nullptr;
};

// A key read straight from the keyboard, without the idle work (no screen saver while a
// stop waits); the wait still counts as activity for the saver afterwards.
platform::Key readKeyDirectly() {
  platform::KeyInput& input = *platform::host().input;
  while (!input.waitForKey(-1)) {
  }
  const platform::Key key = input.readKey();
  screen::MarkActivity();
  return key;
}

// At a match: N (on), E (edit, then on waiting) or Q (the search ends after this
// movie). True to go on.
bool answerAtStop(SearchPass& pass, SearchLine& line, const std::string& stopLine, int k) {
  CatalogueState& c = catalogue();
  for (;;) {
    const platform::Key key = readKeyDirectly();
    if (key.extended) continue;
    switch (key.code) {
      case 'N':
      case 'n': return true;
      case 'Q':
      case 'q': return false;
      case 'E':
      case 'e':
        line.close();
        if (!catalogueEmpty()) {
          editMovie();
          repositionCurrentMovie();
          // The pass goes on from the movie's place in its own index, where a changed
          // key has moved it.
          if (!c.recordShown || !pass.resumeAfter(c.currentRecordNumber, buildKey(c.record, k))) {
            line.open();
            line.write(stopLine, kLineAttr);
            return false;
          }
        } else {
          support::beep(support::Beep::Refusal);
        }
        line.open();
        line.write(stopLine, kLineAttr);
        line.present();
        break;
      default: break;
    }
  }
}

}  // namespace

std::string searchCountsLine(int32_t read, int32_t matches) {
  return "Movies Read = " + std::to_string(read) + "    Matches = " + std::to_string(matches);
}

// ---- SearchPass ----

SearchPass::SearchPass(engine::IndexFile& index, engine::DataFile& data, const reports::QueryMatcher& matcher)
    : index_(index), data_(data), matcher_(matcher) {
  engine::resetPosition(index_);
}

SearchPass::Step SearchPass::step(MovieRecord& record, int32_t& recordNumber, std::string& key) {
  int32_t ref = 0;
  if (!engine::stepNext(index_, ref, key)) return Step::End;
  if (ref <= 0 || ref >= engine::recordSlots(data_)) return Step::End;
  MovieRecord read;
  engine::readRecord(data_, ref, read.data());
  if (read.status() != kStatusInUse) return Step::End;
  record = read;
  recordNumber = ref;
  ++read_;
  if (!matcher_.accepts(record, data_)) return Step::NoMatch;
  ++matches_;
  return Step::Match;
}

bool SearchPass::resumeAfter(int32_t recordNumber, const std::string& key) {
  std::string entry = key;
  int32_t ref = 0;
  bool found = engine::findAtLeast(index_, ref, entry);
  while (found && ref != recordNumber && startsWith(entry, key)) found = engine::stepNext(index_, ref, entry);
  return found && ref == recordNumber && startsWith(entry, key);
}

// ---- the search ----

void searchMovies(int k) {
  CatalogueState& c = catalogue();
  showIndexStatus(IndexStatus::Close);
  if (catalogueEmpty() || k < 1 || k > kKeyCount) {
    showIndexStatus(IndexStatus::Open);
    return;
  }
  const int32_t shownBefore = c.recordShown ? c.currentRecordNumber : 0;
  int32_t lastMatch = 0;

  const reports::QueryMatcher matcher(reports::queryState().query);
  SearchLine line;
  line.write(kSearching, kSearchingAttr);
  line.present();

  SearchPass pass(c.index(k), c.data(), matcher);
  platform::Clock& clock = *platform::host().clock;
  int64_t drawnAt = clock.monotonicMs();
  bool going = true;
  while (going) {
    int32_t ref = 0;
    const SearchPass::Step step = pass.step(c.record, ref, c.keyBuffer);
    if (step == SearchPass::Step::End) break;
    c.currentRecordNumber = ref;
    c.recordShown = true;
    if (step == SearchPass::Step::NoMatch) {
      const int64_t now = clock.monotonicMs();
      if (now - drawnAt >= kRedrawMs) {
        line.write(searchCountsLine(pass.read(), pass.matches()), kLineAttr);
        line.present();
        drawnAt = now;
      }
      continue;
    }
    lastMatch = ref;
    showMovie();
    const std::string stopLine = searchCountsLine(pass.read(), pass.matches()) + "  " + std::string(kSearchChoices);
    line.write(stopLine, kLineAttr);
    going = answerAtStop(pass, line, stopLine, k);
    if (going) {
      line.clear();
      line.write(searchCountsLine(pass.read(), pass.matches()), kLineAttr);
      drawnAt = clock.monotonicMs();
    }
  }
  c.recordShown = false;

  line.clear();
  line.write(searchCountsLine(pass.read(), pass.matches()) + std::string(kSearchPressAnyKey), kLineAttr);
  (void)support::readKey();
  line.close();
  showIndexStatus(IndexStatus::Open);
  reports::clearQuery(false);
  gotoRecord(lastMatch != 0 ? lastMatch : shownBefore);
}

}  // namespace app
