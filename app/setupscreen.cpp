/*
 * Runs the setup form: it loads the form and help window definitions, shows the setup record's 26
 * fields and edits them one at a time, writing each value straight into the setup record in force.
 * setupFieldPlace maps a field number to its place, type, picture and help window, setupFieldValue
 * and setSetupFieldValue map it to a record member, and setupFieldAccepted decides whether the
 * loop may leave the field. editSetup keeps the key that ended each edit in the module's state,
 * and runSetupScreen reads that key to decide whether to run the form again. Leaving the form
 * applies the options and writes SETUP.DAT; a failed write is reported and kept in writeFailed.
 */
#include "app/setupscreen.h"

#include <algorithm>
#include <array>

#include "app/entryform.h"
#include "app/mainprogram.h"
#include "catalog/setuprecord.h"
#include "platform/keycodes.h"
#include "platform/suspend.h"
#include "reports/reportrun.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/text.h"

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

namespace keys = platform::keys;

namespace {

constexpr std::string_view kWriteFailed = "SETUP.DAT could not be written - the setup holds for this session only";

// Fields 1 to 6 in order: column, row, type, picture and help window.
constexpr std::array<SetupFieldPlace, 6> kOptionPlaces = {{
    {35, 1, 'C', "U", 1},
    {61, 3, 'C', "U", 2},
    {46, 5, 'C', "U", 3},
    {17, 7, 'C', "4X", 4},
    {64, 7, 'N', "##", 5},
    {35, 9, 'C', "U", 6},
}};
// The 20 category fields, five to a row over four rows.
constexpr std::array<int, 5> kCategoryColumns = {3, 18, 33, 48, 63};
constexpr std::array<int, 4> kCategoryRows = {12, 14, 16, 18};

// One edit state for the whole program, created on first use and reset by startSetupScreen.
SetupScreenState& state() {
  static SetupScreenState s;
  return s;
}

screen::TextWindow* formWindow() { return state().form.window(1); }

bool lastKeyIs(uint8_t code, bool extended) {
  const SetupScreenState& s = state();
  return s.lastKey == code && s.lastKeyExtended == extended;
}


// An empty value counts as a blank, so it fails the Y/N and N/T checks.
std::string firstChar(const std::string& v) { return v.empty() ? std::string(" ") : v.substr(0, 1); }

std::string asciiUpper(std::string v) {
  for (char& ch : v)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return v;
}

// The value is upper-cased, passed through padText and cut to four characters, so that it is
// compared with whole entries such as "PRN "; the list is split at each '|'.
bool portListed(const std::string& value) {
  const std::string v = support::padText(asciiUpper(value), 4, true).substr(0, 4);
  std::string_view list = kPortList;
  while (!list.empty()) {
    const size_t bar = list.find('|');
    const std::string_view entry = list.substr(0, bar);
    if (v == entry) return true;
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return false;
}

void displayField(int n) {
  const SetupFieldPlace p = setupFieldPlace(n);
  screen::DisplayField(p.column, p.row, setupFieldValue(n), p.type, p.picture, 0, 0, 0, formWindow());
}

void rememberKey(const screen::EditResult& r) {
  state().lastKey = r.key;
  state().lastKeyExtended = r.extended;
}

}  // namespace

SetupScreenState& setupScreenState() { return state(); }

void startSetupScreen() { state() = SetupScreenState{}; }

SetupFieldPlace setupFieldPlace(int n) {
  if (n >= 1 && n <= 6) return kOptionPlaces[static_cast<size_t>(n - 1)];
  // Numbers outside 7..26 are clamped to the nearest category field. Example: n = 13 gives c = 6,
  // so column 18 (6 % 5 = 1) and row 14 (6 / 5 = 1).
  const int c = std::clamp(n, 7, kSetupFieldCount) - 7;  // category 0..19
  return {kCategoryColumns[static_cast<size_t>(c % 5)], kCategoryRows[static_cast<size_t>(c / 5)], 'C', "10X", 7};
}

std::string setupFieldValue(int n) {
  const SetupRecord& r = setupState().record;
  switch (n) {
    case 1: return r.capitalisation;
    case 2: return r.tapeFormat;
    case 3: return r.pickList;
    case 4: return r.printerPort;
    case 5: return r.pageLength;
    case 6: return r.labelPause;
    default:
      if (n >= 7 && n <= kSetupFieldCount) return r.categories[static_cast<size_t>(n - 7)];
      return {};
  }
}

void setSetupFieldValue(int n, const std::string& value) {
  SetupRecord& r = setupState().record;
  switch (n) {
    // Each value is cut to its field's width, so an over-long edit cannot widen the record.
    case 1: r.capitalisation = value.substr(0, 1); break;
    case 2: r.tapeFormat = value.substr(0, 1); break;
    case 3: r.pickList = value.substr(0, 1); break;
    case 4: r.printerPort = value.substr(0, 4); break;
    case 5: r.pageLength = value.substr(0, 2); break;
    case 6: r.labelPause = value.substr(0, 1); break;
    default:
      if (n >= 7 && n <= kSetupFieldCount) {
        r.categories[static_cast<size_t>(n - 7)] = value.substr(0, setup_format::kCategoryLength);
      }
      break;
  }
}

bool setupFieldAccepted(int n, std::string& notice) {
  notice.clear();
  const std::string v = setupFieldValue(n);
  switch (n) {
    case 1:
    case 3:
    case 6:
      if (firstChar(v) == "Y" || firstChar(v) == "N") return true;
      notice = kEnterYOrN;
      return false;
    case 2:
      if (firstChar(v) == "N" || firstChar(v) == "T") return true;
      notice = kEnterNOrT;
      return false;
    // No notice is set here; editSetup answers a refused port by opening the list of ports.
    case 4: return portListed(v);
    case 5:
      if (support::textToInt(v) >= reports::kMinimumPageLength) return true;
      notice = kPageLengthTooShort;
      return false;
    default: return true;
  }
}

void drawSetup() {
  for (int n = 1; n <= kSetupFieldCount; ++n) displayField(n);
}

uint8_t editSetup() {
  SetupScreenState& s = state();
  screen::TextWindow* form = formWindow();
  FormHelpLine helpLine;
  bool skipMode = false;
  // skipMode is F10's pass: it checks each remaining field without editing it and leaves when all
  // have passed.
  int field = 1;
  s.lastKey = 0;
  s.lastKeyExtended = false;

  for (;;) {
    // Enter past field 26 wraps to field 1; only an F10 pass or Esc ends the loop.
    if (field > kSetupFieldCount) {
      if (skipMode) break;  // F10: every field checked
      field = 1;            // Enter past the last field: on at the first
    }
    field = std::max(field, 1);
    s.currentField = field;
    const SetupFieldPlace p = setupFieldPlace(field);
    int next = field + 1;
    if (!skipMode) {
      std::string value = setupFieldValue(field);
      const screen::EditResult edit = screen::EditField(p.column, p.row, value, p.type, p.picture, 0, 0, form);
      rememberKey(edit);
      if (lastKeyIs(keys::kEsc, false)) break;
      // The edit is stored before the F1 and Up checks, so neither key loses what was typed.
      setSetupFieldValue(field, value);
      if (lastKeyIs(keys::kF1, true)) {
        screen::ShowEditMenu(s.help.window(p.helpWindow));
        continue;
      }
      // Up moves back without checking the field being left.
      if (lastKeyIs(keys::kUp, true)) {
        screen::ShowNotice(nullptr, "");
        field = std::max(1, field - 1);
        continue;
      }
      next = edit.nextField(field);
      // F10 walks every following field in order, whatever nextField chose.
      if (lastKeyIs(keys::kF10, true)) {
        skipMode = true;
        next = field + 1;
      }
    }
    std::string notice;
    // A refused field ends the F10 pass, so the user edits it before going on.
    if (!setupFieldAccepted(field, notice)) {
      skipMode = false;
      if (field == 4) {
        const screen::ChooseResult chosen = screen::Choose(kPortList, "");
        // An empty choice from the list leaves the value as it was, and the field is checked
        // again.
        if (!chosen.value.empty()) setSetupFieldValue(4, chosen.value);
      } else {
        support::beep(support::Beep::Error);
        screen::ShowNotice(form, notice);
      }
      displayField(field);
      continue;  // the same field again
    }
    displayField(field);
    screen::ShowNotice(nullptr, "");
    field = next;
  }
  screen::ShowNotice(nullptr, "");
  applySetupOptions();
  {
    // The write runs inside the scope of a platform::FileOperation.
    platform::FileOperation writing;
    s.writeFailed = !writeSetup("");
  }
  if (s.writeFailed) screen::ReportError(kWriteFailed);
  // The last remembered key: Esc, or F10 from the field where the pass began.
  return s.lastKey;
}

void runSetupScreen() {
  SetupScreenState& s = state();
  const int formCode = loadScreenFile(s.form, kSetupScreenFile);
  const int helpCode = loadScreenFile(s.help, kSetupHelpFile);
  if (formCode != screen::kLoadOk) screen::ReportError(screenFileMessage(kSetupScreenFile, formCode));
  if (helpCode != screen::kLoadOk) screen::ReportError(screenFileMessage(kSetupHelpFile, helpCode));
  // The form runs only when both files loaded and the form's window 1 exists; either way the
  // definition windows are closed.
  if (formCode == screen::kLoadOk && helpCode == screen::kLoadOk && formWindow() != nullptr) {
    (void)readSetup("");
    showIndexStatus(IndexStatus::Close);
    screen::SetWindowVisible(true, formWindow());
    screen::BringToFront(formWindow());
    drawSetup();
    // The clock keeps running over the setup form, as over the entry form; it is
    // written afresh, since showing the form redrew the title bar without it.
    ScreenWaitingWork clock;
    // Clearing what was last drawn makes whileWaiting write the clock and locks afresh.
    mainState().shownClock.clear();
    mainState().shownLocks.clear();
    if (formScreen().whileWaiting) formScreen().whileWaiting();
    // Each return from editSetup whose last key is neither Esc nor F10 runs the form again.
    for (;;) {
      editSetup();
      if (lastKeyIs(keys::kEsc, false) || lastKeyIs(keys::kF10, true)) break;
    }
    screen::CloseDefinitionWindows(s.form);
    screen::CloseDefinitionWindows(s.help);
    showIndexStatus(IndexStatus::Open);
    return;
  }
  screen::CloseDefinitionWindows(s.form);
  screen::CloseDefinitionWindows(s.help);
}

}  // namespace app
