/*
 * Runs the layout screen: it shows the program's layout as 36 fields, three per row, lets the user
 * edit them, and saves and loads layout files. placeOf maps a field number to its row, part,
 * screen place, type and picture. valueOf gives the stored string, so display and editing read and
 * write reportLayout() directly. editLayout walks the fields, checks each through checkField and
 * refreshes the total after every width edit. saveLayout asks for a name and writes through
 * layoutfile::save, and loadLayout picks a file, reads it and checks it before it replaces the
 * layout. LayoutScreenState keeps the last file name for the next save.
 */
#include "reports/layoutscreen.h"

#include <algorithm>

#include "platform/keycodes.h"
#include "reports/layoutfile.h"
#include "reports/layouts.h"
#include "reports/options.h"
#include "reports/reportscreen.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/filedialog.h"
#include "screen/windowfile.h"
#include "support/text.h"

namespace reports {

namespace {

namespace keys = platform::keys;
namespace fa = screen::file_attr;

constexpr uint8_t kListAttributes = fa::kReadOnly | fa::kDirectory | fa::kArchive;
// Hidden and system files and volume labels are kept out of the file list.
constexpr uint8_t kExcludedAttributes = fa::kHidden | fa::kSystem | fa::kVolume;
// The longest name: the save prompt's picture and typedNameOf both use it.
constexpr int kFileNameLength = 8;

LayoutScreenState& state() {
  static LayoutScreenState s;
  return s;
}

// Where field n (1..36) lies: layout row 1..12, part 0 name, 1 width, 2 wrap flag.
struct FieldPlace {
  int row;
  int part;
  int column;
  int screenRow;
  char type;
  std::string_view picture;
};

// Field 5 is row 2, part 1 (the width), on screen row kLayoutFirstRow + 1; field 36 is row 12,
// part 2.
FieldPlace placeOf(int n) {
  const int row = (n - 1) / 3 + 1;
  const int part = (n - 1) % 3;
  const int screenRow = kLayoutFirstRow + row - 1;
  switch (part) {
    case 0: return {row, part, kLayoutNameColumn, screenRow, 'C', "9U"};
    case 1: return {row, part, kLayoutWidthColumn, screenRow, 'N', "2#"};
    default: return {row, part, kLayoutWrapColumn, screenRow, 'C', "U"};
  }
}

LayoutRow& rowOf(int row) { return reportLayout().rows[static_cast<size_t>(row - 1)]; }

std::string& valueOf(LayoutRow& row, int part) {
  switch (part) {
    case 0: return row.fieldName;
    case 1: return row.width;
    default: return row.wrap;
  }
}

// Shows the stored value, so after Esc or a refused entry the screen matches the layout.
void displayPart(screen::TextWindow* window, const FieldPlace& p) {
  if (window == nullptr) return;
  screen::DisplayField(p.column, p.screenRow, valueOf(rowOf(p.row), p.part), p.type, p.picture, 0, 0, 0, window);
}

void displayStandardWidth(screen::TextWindow* window, int row) {
  if (window == nullptr) return;
  const int standard = standardWidthOf(rowOf(row).fieldName);
  // A name with no standard width shows two blanks, so an earlier hint does not stay on the
  // screen.
  const std::string text = standard > 0 ? support::intToText(standard, 2) : std::string(2, ' ');
  screen::DisplayField(kLayoutStandardColumn, kLayoutFirstRow + row - 1, text, 'C', "2X", 0, 0, 0, window);
}

void displayTotal(screen::TextWindow* window) {
  if (window == nullptr) return;
  screen::DisplayField(kLayoutTotalColumn, kLayoutTotalRow, support::intToText(reportLayout().totalWidth, 4), 'C', "4X",
                       0, 0, 0, window);
}

// Checks field p as it stands; a wrong entry is refused (a name replaced by the choice
// from the list). True when it stands. F10's check (skipping) lets a blank name end
// the layout.
bool checkField(const FieldPlace& p, bool skipping) {
  LayoutRow& row = rowOf(p.row);
  const int index = p.row - 1;
  const int used = usedRows(reportLayout());
  if (p.part == 0) {
    // Rows after the first ending row are not checked. The ending row itself is, so without F10
    // its blank name opens the choose list.
    if (index > used) return true;  // after the end of the layout
    if (support::isBlank(row.fieldName)) {
      if (skipping) return true;
    } else if (layoutNameAccepted(row.fieldName)) {
      return true;
    }
    int fieldNumber = 0;
    // The choice, padded to 9 characters, replaces the name, but the field is still refused so the
    // user edits it again; when nothing is chosen, the name stays as it was.
    const screen::ChooseResult chosen = screen::ChooseForField(kLayoutNameList, "", fieldNumber);
    if (!chosen.value.empty()) row.fieldName = support::padText(chosen.value, kLayoutNameWidth, true);
    return false;
  }
  if (p.part == 2) {
    if (wrapFlagAccepted(row.wrap, index < used)) return true;
    screen::ReportError(kWrapFlagMessage);
    return false;
  }
  // Any width stands, because rowWidth reads text that holds no number as 0.
  return true;
}

// Compares the end of the path with the extension, upper-casing only the path's letters, so
// "my.fs" matches ".FS".
bool hasExtension(std::string_view path, std::string_view extension) {
  if (path.size() < extension.size()) return false;
  for (size_t i = 0; i < extension.size(); ++i) {
    char a = path[path.size() - extension.size() + i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != extension[i]) return false;
  }
  return true;
}

// "DATA" gives "DATA/", "DATA/" is kept as it is, and "" stays "".
std::string directoryPrefix(const std::string& dir) {
  if (dir.empty()) return {};
  return dir.back() == '/' ? dir : dir + "/";
}

// The file name of a path, without its directory.
std::string fileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// NAME of a chosen file, when it would do as a typed name.
std::string typedNameOf(const std::string& path) {
  // The caller has made sure the name ends in the extension before it is cut off. "/X/mylist.fs"
  // gives "MYLIST"; a name that is too long, has a blank or is refused by safeReportName gives "",
  // so the save prompt starts empty.
  std::string name = fileNameOf(path);
  name.resize(name.size() - layoutfile::kExtension.size());
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (name.size() > static_cast<size_t>(kFileNameLength) || name.find(' ') != std::string::npos ||
      !safeReportName(name)) {
    return {};
  }
  return name;
}

}  // namespace

LayoutScreenState& layoutScreenState() { return state(); }

void startLayoutScreen() { state() = LayoutScreenState{}; }

void showLayout(screen::TextWindow* window) {
  if (window == nullptr) return;
  // Fields 1 to 36 in order, with the standard width after each name, then the total.
  for (int n = 1; n <= kLayoutFieldCount; ++n) {
    const FieldPlace p = placeOf(n);
    displayPart(window, p);
    if (p.part == 0) displayStandardWidth(window, p.row);
  }
  displayTotal(window);
}

LayoutEditEnd editLayout(screen::TextWindow* window, const screen::WindowDef* help) {
  if (window == nullptr) return LayoutEditEnd::Left;
  KeyHelpLine keyHelp;
  bool skipping = false;  // F10: the remaining fields are checked, not edited
  int field = 1;
  for (;;) {
    // Without F10 the fields wrap round to the first, so the loop ends only with Esc, or when an
    // F10 pass gets past field 36 with every field standing.
    if (field > kLayoutFieldCount) {
      if (skipping) return LayoutEditEnd::Accepted;
      field = 1;  // on past the last row: the first again
    }
    const FieldPlace p = placeOf(field);
    std::string& stored = valueOf(rowOf(p.row), p.part);
    if (!skipping) {
      // Edits a copy, which is stored unless Esc ended a width edit.
      std::string value = stored;
      const screen::EditResult r = screen::EditField(p.column, p.screenRow, value, p.type, p.picture, 0, 0, window);
      // A width left with Esc keeps its value (the numeric field would give 0).
      if (!(p.part == 1 && r.endedWith(keys::kEsc, false))) stored = value;
      // Every end of a width edit, Esc included, recomputes and shows the total.
      if (p.part == 1) {
        (void)layoutTotal();
        displayTotal(window);
      }
      // Esc leaves at once, without checking, after showing the stored values again.
      if (r.endedWith(keys::kEsc, false)) {
        displayPart(window, p);
        if (p.part == 0) displayStandardWidth(window, p.row);
        return LayoutEditEnd::Left;
      }
      if (r.endedWith(keys::kF1, true)) {
        // Help window 1, 2 or 3 for the name, width or flag; the same field is then edited again
        // with its new value already stored.
        screen::ShowHelp(help != nullptr ? help->window(p.part + 1) : nullptr);
        continue;
      }
      if (r.endedWith(keys::kUp, true)) {
        displayPart(window, p);
        if (p.part == 0) displayStandardWidth(window, p.row);
        // Up moves back one field, never before the first, without checking the field it leaves.
        field = std::max(1, field - 1);
        continue;
      }
      // From F10 on, this field and the fields after it are checked but not edited.
      if (r.endedWith(keys::kF10, true)) skipping = true;
    }
    const bool stands = checkField(p, skipping);
    displayPart(window, p);
    if (p.part == 0) displayStandardWidth(window, p.row);
    if (!stands) {
      // A refused field stops the F10 pass so that the user can edit it.
      skipping = false;
      continue;  // the same field again
    }
    ++field;
  }
}

std::string layoutFileNameFor(std::string_view typed) {
  if (!safeReportName(typed)) return {};
  // Blanks are removed: "MY LIST" gives "MYLIST.FS". A name that safeReportName refuses gives "".
  return support::removeBlanks(typed) + std::string(layoutfile::kExtension);
}

void saveLayout() {
  LayoutScreenState& s = state();
  // The prompt offers the last name used. It takes a blank name, or one that safeReportName
  // accepts.
  const screen::PromptResult typed = screen::Prompt(
      'C', kFileNameQuestion, s.fileName, std::to_string(kFileNameLength) + "U", kUnsafeFileName,
      [](const std::string& t) { return support::isBlank(t) || safeReportName(t); }, support::noAction,
      screen::EditStart::ReplaceOnType);
  if (typed.leftWithEsc()) return;
  const std::string name = layoutFileNameFor(typed.text);
  if (name.empty()) return;  // a blank name saves nothing
  // The file goes in the data directory. On an error the DOS error is shown and the remembered
  // name is kept.
  const int error = layoutfile::save(directoryPrefix(screen::fileDialog().dataDirectory) + name, reportLayout());
  if (error != 0) {
    screen::ReportDosError(error);
    return;
  }
  // Only a save that succeeds remembers the name.
  s.fileName = support::removeBlanks(typed.text);
}

bool loadLayout(screen::TextWindow* window) {
  screen::FileDialogState& dialog = screen::fileDialog();
  // The dialog moves the data directory to the chosen file's; the catalogue's stays.
  const std::string dataDirectory = dialog.dataDirectory;
  std::string chosen;
  screen::SelectFile(chosen, directoryPrefix(dataDirectory) + "*" + std::string(layoutfile::kExtension),
                     kListAttributes, kExcludedAttributes, 0, 0);
  // The cancel flag is read before the data directory is restored, which happens whatever the
  // outcome.
  const bool cancelled = dialog.cancelled;
  dialog.dataDirectory = dataDirectory;
  // A choice without the .FS extension is ignored.
  if (cancelled || chosen.empty() || !hasExtension(chosen, layoutfile::kExtension)) return false;
  ReportLayout loaded;
  if (const int error = layoutfile::load(chosen, loaded); error != 0) {
    screen::ReportDosError(error);
    return false;
  }
  // A file is checked as a typed layout is; a refused one leaves the layout as it was.
  if (const LayoutFault fault = firstLayoutFault(loaded); fault.row != 0) {
    const LayoutRow& row = loaded.rows[static_cast<size_t>(fault.row - 1)];
    // For example "MY.FS Row 3: FOO Is Not A Field Name - Layout Not Loaded".
    const std::string why = fault.badName ? support::trimRight(row.fieldName) + " Is Not A Field Name"
                                          : std::string(kWrapFlagMessage);
    screen::ReportError(fileNameOf(chosen) + " Row " + std::to_string(fault.row) + ": " + why +
                        " - Layout Not Loaded");
    return false;
  }
  reportLayout() = loaded;
  (void)layoutTotal();
  showLayout(window);
  // The file's name is offered at the next save, or nothing when it would not do as a typed name.
  state().fileName = typedNameOf(chosen);
  return true;
}

}  // namespace reports
