// The duplicate choice dialog.
#include "repair/duplicate_dialog.h"

#include <vector>

#include "platform/keycodes.h"
#include "repair/recovery_screen.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/text.h"

namespace repair {

namespace keys = platform::keys;

namespace {

// Starting at column 4, a 75-wide line ends at column 78, the window's width.
constexpr int kLineWidth = 75;
constexpr int kLineColumn = 4;
constexpr uint8_t kFill = 31;
constexpr uint8_t kRecordAttr = 78;

// Rebuilt from the record definition on every call; only fields of kind 'M' (memo) are skipped.
std::vector<catalog::MovieField> shownFields() {
  std::vector<catalog::MovieField> fields;
  for (const catalog::FieldDescriptor& d : catalog::recordDefinition().fields.fields) {
    if (d.kind != 'M') fields.push_back(d.field);
  }
  return fields;
}

void writeLine(screen::TextWindow* w, int column, int row, std::string_view text, uint8_t attr) {
  screen::WriteText(literalCells(text), attr, column, row, w);
}

}  // namespace

int duplicateFieldCount() { return static_cast<int>(shownFields().size()); }

std::string duplicateRecordLine(const catalog::MovieRecord& record, int pan) {
  const std::vector<catalog::MovieField> fields = shownFields();
  std::string line;
  // Stops adding fields once the line holds 75 bytes, and a pan past the last field leaves the
  // line empty, so it pads to 75 blanks.
  for (size_t i = static_cast<size_t>(pan); i < fields.size() && line.size() < kLineWidth; ++i) {
    line += " \xB3 ";
    line += record.get(fields[i]);
  }
  // The last field appended can run past the width; it is cut here before padding.
  if (line.size() > kLineWidth) line.resize(kLineWidth);
  return support::padText(line, kLineWidth, true);
}

DuplicateChoice chooseDuplicate(std::string_view key, const catalog::MovieRecord& processed,
                                const catalog::MovieRecord& indexed) {
  screen::TextWindow* w = openBox(2, 20, 78, 4, kFill);
  std::string keyLine = std::string(kKeyValue) + "\"" + std::string(key) + "\"";
  // The key line is cut to the line width, just as the record lines are.
  if (keyLine.size() > kLineWidth) keyLine.resize(kLineWidth);
  // With 10 shown fields, pan runs from 0 to 9, so the last field can be panned to alone; with
  // none, lastPan is -1 and Right never moves.
  const int lastPan = duplicateFieldCount() - 1;
  // 1 marks row 2 (the record being processed), 2 marks row 3 (the record already indexed).
  int choice = 1;
  int pan = 0;
  DuplicateChoice result = DuplicateChoice::kBoth;
  for (;;) {
    // Without a window nothing is drawn, but keys are still read and answered.
    if (w != nullptr) {
      writeLine(w, kLineColumn, 1, support::padText(keyLine, kLineWidth, true), kFill);
      writeLine(w, 1, 2, choice == 1 ? "-->" : "   ", kFill);
      writeLine(w, 1, 3, choice == 2 ? "-->" : "   ", kFill);
      writeLine(w, kLineColumn, 2, duplicateRecordLine(processed, pan), kRecordAttr);
      writeLine(w, kLineColumn, 3, duplicateRecordLine(indexed, pan), kRecordAttr);
      writeLine(w, 1, 4, support::padText(kChoiceKeys, 78, true), kFill);
    }
    const uint8_t k = support::readKey();
    const bool extended = screen::ExtendedKey();
    if (extended && (k == keys::kUp || k == keys::kDown)) {
      // 3 - choice flips between 1 and 2, so Up and Down both just swap the choice.
      choice = 3 - choice;
    } else if (extended && k == keys::kRight) {
      if (pan < lastPan) ++pan;
    } else if (extended && k == keys::kLeft) {
      if (pan > 0) --pan;
    } else if (!extended && k == keys::kEnter) {
      // Only Enter, Esc and F10 leave the loop; every other key redraws and waits again.
      result = choice == 1 ? DuplicateChoice::kKeepProcessed : DuplicateChoice::kKeepIndexed;
      break;
    } else if (!extended && k == keys::kEsc) {
      result = DuplicateChoice::kNeither;
      break;
    } else if (extended && k == keys::kF10) {
      result = DuplicateChoice::kBoth;
      break;
    }
  }
  screen::CloseWindow(w);
  return result;
}

}  // namespace repair
