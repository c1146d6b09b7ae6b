/*
 * Edits the five one-letter report options kept in reportOptions(). optionLetter maps a field
 * number to the option it reads and writes, optionLetters and optionNames give each field's
 * choices, and optionAccepted checks a letter against them. editReportOptions walks the fields in
 * turn with the field editor, opens the choose list for a letter outside the field's list, and
 * asks for a file name when the device field holds the disk letter. confirmOptionsForRun repeats
 * the letter check before a run, with Esc allowed. A KeyHelpLine keeps the key help window open
 * while the edit loop runs.
 */
#include "reports/reportscreen.h"

#include <algorithm>
#include <string>

#include "platform/keycodes.h"
#include "reports/options.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/video.h"
#include "screen/windowfile.h"
#include "support/text.h"

namespace reports {

namespace keys = platform::keys;

namespace {

// Field numbers run from 1 to this count and index kOptionColumns as field - 1, so the count must
// match that array's five entries.
constexpr int kFieldCount = 5;
constexpr uint8_t kKeyHelpAttr = 0x4F;

// Returns a reference, so callers assign through it. Any number outside 1 to 4, including 0 or 6,
// lands on spacing.
char& optionLetter(int field) {
  ReportOptions& o = reportOptions();
  switch (field) {
    case 1: return o.reportKind;
    case 2: return o.device;
    case 3: return o.reportQueryChoice;
    case 4: return o.sortOrder;
    default: return o.spacing;
  }
}

void displayOption(int field, screen::TextWindow* window) {
  if (window == nullptr) return;
  screen::DisplayField(kOptionColumns[field - 1], kOptionRow, std::string(1, optionLetter(field)), 'C', "U", 0, 0, 0,
                       window);
}

// Puts the cursor on field's place in the window, where its choose list opens beside
// it (as it does while the field is edited).
void cursorToOption(int field, screen::TextWindow* window) {
  if (window == nullptr) return;
  screen::CursorState cursor;
  screen::CaptureCursor(cursor);
  // Field positions count from 1 inside the window, hence the - 1: field 2 in a window whose x is
  // 5 puts the cursor at column 5 + 30 - 1 = 34.
  cursor.column = static_cast<int16_t>(window->x + kOptionColumns[field - 1] - 1);
  cursor.row = static_cast<int16_t>(window->y + kOptionRow - 1);
  screen::ApplyCursorPosition(cursor);
}

// The choose list of a field; the choice becomes its value. False when it was left
// with Esc (only possible while Esc is allowed).
bool chooseOption(int field) {
  const screen::ChooseResult chosen = screen::Choose(optionLetters(field), optionNames(field));
  // An empty value is how Choose reports that it was left with Esc; the option keeps its letter
  // then.
  if (chosen.value.empty()) return false;
  optionLetter(field) = chosen.value[0];
  return true;
}

}  // namespace

KeyHelpLine::KeyHelpLine() {
  const int width = static_cast<int>(kKeyHelpLine.size());
  // The 36-character line ends on the screen's last column and sits on its last row: with 80
  // columns the window starts at 80 - 36 + 1 = 45. If opening fails, window_ stays null and
  // nothing is written.
  if (!screen::OpenWindow(0, screen::Columns() - width + 1, screen::Rows(), width, 1, kKeyHelpAttr, kKeyHelpAttr, 0,
                          screen::kNoFrame, 0, "")) {
    return;
  }
  window_ = screen::TopWindow();
  screen::WriteText(kKeyHelpLine, kKeyHelpAttr, 1, 1, window_);
  screen::SetWindowVisible(true, window_);
}

KeyHelpLine::~KeyHelpLine() { screen::CloseWindow(window_); }

std::string_view optionLetters(int field) {
  switch (field) {
    case 1: return kKindLetters;
    case 2: return printerOrDiskOnly(reportOptions().reportKind) ? kWideDeviceLetters : kDeviceLetters;
    case 3: return kQueryChoiceLetters;
    case 4: return kOrderLetters;
    default: return kSpacingLetters;
  }
}

std::string_view optionNames(int field) {
  switch (field) {
    case 1: return kKindNames;
    case 2: return printerOrDiskOnly(reportOptions().reportKind) ? kWideDeviceNames : kDeviceNames;
    case 3: return kQueryChoiceNames;
    case 4: return kOrderNames;
    default: return kSpacingNames;
  }
}

bool optionAccepted(int field) {
  const char letter = optionLetter(field);
  const std::string_view letters = optionLetters(field);
  // Only characters at even positions are compared, so a letters list is expected to hold its
  // letters at every other position.
  for (size_t i = 0; i < letters.size(); i += 2)
    if (letters[i] == letter) return true;
  return false;
}

void resetReportOptions(screen::TextWindow* window) {
  resetOptionLetters();
  drawReportOptions(window);
}

void drawReportOptions(screen::TextWindow* window) {
  for (int f = 1; f <= kFieldCount; ++f) displayOption(f, window);
}

screen::EditResult editReportOptions(screen::TextWindow* window, const screen::WindowDef* help) {
  KeyHelpLine keyHelp;
  screen::EditResult end;
  bool skipMode = false;  // F10: the remaining fields are checked, not edited
  int field = 1;
  for (;;) {
    // Past the last field the loop ends only in skip mode; otherwise it wraps to field 1, so only
    // Esc, F10 or a failed file name ends the screen.
    if (field > kFieldCount) {
      if (skipMode) break;
      field = 1;
    }
    int next = field + 1;
    if (!skipMode) {
      std::string value(1, optionLetter(field));
      end = screen::EditField(kOptionColumns[field - 1], kOptionRow, value, 'C', "U", 0, 0, window);
      // Esc leaves before the typed value is stored, so the option keeps its previous letter.
      if (end.endedWith(keys::kEsc, false)) break;
      // An emptied field becomes a blank, which the check below sends to the choose list unless a
      // blank is among the field's letters.
      optionLetter(field) = value.empty() ? ' ' : value[0];
      // Help re-edits the same field without checking its letter.
      if (end.endedWith(keys::kF1, true)) {
        screen::ShowHelp(help != nullptr ? help->window(field) : nullptr);
        continue;
      }
      // Up stores the letter unchecked and moves back one field, staying on field 1.
      if (end.endedWith(keys::kUp, true)) {
        displayOption(field, window);
        field = std::max(1, field - 1);
        continue;
      }
      if (end.endedWith(keys::kF10, true)) skipMode = true;
    }
    // A letter outside the list ends skip mode, so editing resumes here. The choose result is not
    // used: the loop returns to this field and checks the letter again.
    if (!optionAccepted(field)) {
      skipMode = false;
      (void)chooseOption(field);
      displayOption(field, window);
      continue;  // the same field again
    }
    displayOption(field, window);
    // In skip mode no name is asked here; confirmOptionsForRun asks later if the name is still
    // empty.
    if (field == 2 && !skipMode && optionLetter(2) == device::kDisk) {
      if (!askReportFileName()) {
        // Builds an Esc result, so the caller sees the same end as Esc pressed in a field.
        end = screen::EditResult{};
        end.key = keys::kEsc;
        break;
      }
      continue;  // back on the device field
    }
    field = next;
  }
  return end;
}

bool askReportFileName() {
  ReportOptions& o = reportOptions();
  std::string current = o.reportFileName;
  // The prompt shows the name without ".TXT": "MOVIES.TXT" is offered as "MOVIES". The answer is
  // stored through reportFileNameFor.
  if (current.size() > 4 && current.substr(current.size() - 4) == ".TXT") current.resize(current.size() - 4);
  const screen::PromptResult answer =
      screen::Prompt('C', kFileNameQuestion, current, "8U", kUnsafeFileName,
                     [](const std::string& a) { return safeReportName(a); }, support::noAction,
                     screen::EditStart::ReplaceOnType);
  if (answer.leftWithEsc()) return false;
  o.reportFileName = reportFileNameFor(answer.text);
  return true;
}

bool confirmOptionsForRun(screen::TextWindow* window) {
  for (int field = 1; field <= kFieldCount; ++field) {
    if (optionAccepted(field)) continue;
    // The scope sits inside the loop, so Esc is allowed only while each choose list is open.
    screen::EscAllowedScope escAllowed;
    cursorToOption(field, window);
    const bool chosen = chooseOption(field);
    displayOption(field, window);
    if (!chosen) return false;
  }
  ReportOptions& o = reportOptions();
  // A disk name that is already set is kept without asking.
  if (o.device == device::kDisk && o.reportFileName.empty()) return askReportFileName();
  return true;
}

}  // namespace reports
