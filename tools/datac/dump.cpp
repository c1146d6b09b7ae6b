// The printer half of datac: a binary file back to source.
//
// Window contents are printed as drawn rows wherever the rows compile back to the very
// same items; every item that does not (overlapping items, raw cell codes, blanks at the
// ends of a text) is printed as an explicit item line in its place, so that the order
// of the items, and with it the bytes, survive.
#include <algorithm>
#include <cstdio>
#include <map>

#include "reports/printer_format.h"
#include "screen/menufile_format.h"
#include "tools/datac/datac.h"
#include "tools/datac/text.h"

namespace datac {

using screen::windowfile::Header;
using screen::windowfile::Item;
using screen::windowfile::Record;

namespace {

// Wraps the escaped bytes in double quotes; in the quoted and hotQuoted contexts bytesToSource
// doubles any quote inside.
std::string quoted(std::string_view bytes, TextContext ctx = TextContext::quoted) {
  return "\"" + bytesToSource(bytes, ctx) + "\"";
}

// Names for the attributes of items, declared once at the top of the printed file.
class AttrTable {
 public:
  // Names each new non-zero attribute in first-seen order as a, b … z, then aa, ab and so on. For
  // n = 27, the loop puts 'b' in front, n becomes 1, the decrement in the condition leaves 0, and
  // 'a' goes in front, giving "ab". Attribute 0 prints as keep and is never named. A name that
  // parseAttr would read as a keyword or colour gets underscores until it no longer does.
  void note(uint8_t attr) {
    if (attr == 0 || names_.count(attr)) return;
    std::string name;
    size_t n = order_.size();
    do {
      name.insert(name.begin(), static_cast<char>('a' + n % 26));
      n = n / 26;
    } while (n-- > 0);
    while (isAttrKeyword(name)) name += "_";
    names_[attr] = name;
    order_.push_back(attr);
  }
  // The step past a code matches writtenCells: the loop's ++k plus 3 skips an FF 01 repeat, plus 2
  // skips FF 00 and FF 02, and plus 1 skips any other FF code. Fewer than three bytes after an
  // 0xFF ends the scan.
  void noteRecord(const Record& r) {
    for (const Item& i : r.items) {
      note(i.attr);
      // Attribute codes inside the text are printed as runs, by name.
      const std::string& t = i.text;
      for (size_t k = 0; k + 3 < t.size(); ++k) {
        if (static_cast<uint8_t>(t[k]) != 0xFF) continue;
        if (t[k + 1] == 0x02) note(static_cast<uint8_t>(t[k + 2]));
        k += t[k + 1] == 0x01 ? 3 : t[k + 1] == 0x02 || t[k + 1] == 0x00 ? 2 : 1;
      }
    }
  }
  // The name of an item attribute ("keep" for 0).
  std::string name(uint8_t attr) const {
    if (attr == 0) return "keep";
    auto it = names_.find(attr);
    // An attribute that was never noted is written as its full colour phrase instead of a name.
    return it != names_.end() ? it->second : attrPhrase(attr);
  }
  // A linear search over the declared names. parseAttr reaches it through lookup() only for words
  // that are not attribute keywords.
  std::optional<uint8_t> find(const std::string& name) const {
    for (const auto& [a, n] : names_) {
      if (n == name) return a;
    }
    return std::nullopt;
  }
  // The returned function holds a pointer to this table, so it must not be called after the table
  // is gone.
  AttrNames lookup() const {
    return [this](const std::string& n) { return find(n); };
  }
  // Declarations follow first-seen order, and the blank line is written only when something was
  // declared.
  void declare(std::string& out) const {
    for (uint8_t a : order_) out += "attr " + names_.at(a) + " = " + attrPhrase(a) + "\n";
    if (!order_.empty()) out += "\n";
  }

 private:
  std::map<uint8_t, std::string> names_;
  std::vector<uint8_t> order_;
};

// The character of a {N*C} repeat.
std::string repeatChar(uint8_t b) {
  std::string glyph = bytesToSource(std::string(1, static_cast<char>(b)), TextContext::cell);
  // A glyph starting with a brace (a doubled {{ or an {xHH} escape), or a closing brace, would
  // break the {N*C} markup. Such a byte is written as xHH, which parseRepeat reads after the star;
  // '{' gives x7B.
  if (glyph[0] != '{' && b != '}') return glyph;
  char buf[8];
  std::snprintf(buf, sizeof buf, "x%02X", b);
  return buf;
}

// Item text as markup: repeats as {N*C} and, with `allowSwitches`, attribute codes as
// runs switching from and back to `base`. Plain bytes are written for `ctx`. nullopt when
// the text holds a code this form cannot show.
std::optional<std::string> niceCells(const std::string& text, uint8_t base,
                                     const AttrTable& attrs, bool allowSwitches,
                                     TextContext ctx = TextContext::cell) {
  std::string out;
  // run is the attribute of the open {name|…} run; plain gathers bytes until a code forces them
  // out.
  std::optional<uint8_t> run;
  std::string plain;
  auto flush = [&] {
    // Inside a run the bytes use the run context, where '}' becomes {x7D} and cannot close the run
    // early.
    out += bytesToSource(plain, run ? TextContext::run : ctx);
    plain.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<uint8_t>(text[i]) != 0xFF) {
      plain += text[i++];
      continue;
    }
    // A code needs at least three bytes after the 0xFF, the same bound writtenCells uses; a
    // shorter tail has no markup form.
    if (i + 3 >= text.size()) return std::nullopt;
    auto code = static_cast<uint8_t>(text[i + 1]);
    // FF 01 N C is N copies of C, with N in decimal: FF 01 05 2D becomes {5*-}.
    if (code == 0x01) {
      flush();
      out += "{" + std::to_string(static_cast<uint8_t>(text[i + 2])) + "*" +
             repeatChar(static_cast<uint8_t>(text[i + 3])) + "}";
      i += 4;
    } else if (code == 0x02 && allowSwitches) {
      flush();
      auto a = static_cast<uint8_t>(text[i + 2]);
      if (run) out += "}";
      run.reset();
      if (a != base) {
        if (a == 0) return std::nullopt;
        out += "{" + attrs.name(a) + "|";
        run = a;
      }
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  flush();
  if (run) out += "}";
  return out;
}

// The exact-bytes form of an item text.
std::string rawCells(const std::string& text) { return bytesToSource(text, TextContext::cell); }

std::string itemCellsSource(const Item& item, const AttrTable& attrs) {
  // The markup form is kept only when it parses back with 0xFF allowed and cellStringFromUnits
  // gives exactly item.text for the item's attribute. Otherwise the exact-bytes form is used.
  if (auto nice = niceCells(item.text, item.attr, attrs, true)) {
    std::vector<Unit> units;
    if (parseCellText(*nice, attrs.lookup(), true, units).empty() &&
        cellStringFromUnits(units, item.attr) == item.text) {
      return *nice;
    }
  }
  return rawCells(item.text);
}

// A drawn row for items[first..last] (all on one row), padded to the width, or nullopt
// when the row would not compile back to exactly those items.
std::optional<std::string> drawRow(const std::vector<Item>& items, size_t first, size_t last,
                                   int width, uint8_t ink, const AttrTable& attrs) {
  std::string row;
  int column = 1;
  for (size_t k = first; k <= last; ++k) {
    const Item& it = items[k];
    // column is the next free 1-based cell. Items must rise in column without overlap; an item
    // starting inside the previous one cannot be drawn.
    if (it.column < column) return std::nullopt;
    row.append(static_cast<size_t>(it.column - column), ' ');
    column = it.column;
    // Items in the ink need no wrapping, and the others become {name|text} runs. allowSwitches is
    // false, so a text holding switch codes fails here and becomes an item line.
    if (it.attr == ink) {
      auto body = niceCells(it.text, 0, attrs, false, TextContext::cell);
      if (!body) return std::nullopt;
      row += *body;
    } else {
      auto body = niceCells(it.text, 0, attrs, false, TextContext::run);
      if (!body) return std::nullopt;
      row += "{" + attrs.name(it.attr) + "|" + *body + "}";
    }
    // Advances by the cells the text fills: a repeat counts N cells and a switch counts none.
    column += writtenCells(it.text);
  }
  // column - 1 is the number of cells used; a row wider than the window is refused.
  if (column - 1 > width) return std::nullopt;
  // The row is parsed with 0xFF refused and rebuilt into items. It is kept only if itemsFromRow
  // returns exactly items[first..last].
  std::vector<Unit> units;
  if (!parseCellText(row, attrs.lookup(), false, units).empty()) return std::nullopt;
  std::vector<Item> back;
  if (!itemsFromRow(units, items[first].row, ink, back).empty()) return std::nullopt;
  if (back.size() != last - first + 1 ||
      !std::equal(back.begin(), back.end(), items.begin() + static_cast<std::ptrdiff_t>(first))) {
    return std::nullopt;
  }
  // Width 10 with "ab" at column 3 and "x" at 7 gives two blanks, ab, two blanks, x, then 10 - 7 =
  // 3 blanks.
  row.append(static_cast<size_t>(width - (column - 1)), ' ');
  return row;
}

// On a tie the earliest item's attribute wins, since only a strictly higher count replaces best.
// Items 0x1E, 0x07, 0x07, 0x1E give 0x1E. An empty record gives 0.
uint8_t commonestAttr(const Record& r) {
  std::map<uint8_t, int> count;
  for (const Item& i : r.items) ++count[i.attr];
  uint8_t best = 0;
  int bestCount = 0;
  for (const Item& i : r.items) {
    if (count[i.attr] > bestCount) {
      best = i.attr;
      bestCount = count[i.attr];
    }
  }
  return best;
}

// Lines for defaults are left out. The frame line is dropped for the style named none,
// frame-colour appears only when it differs from the fill, shadow only when non-zero, and title
// only with text or a position other than top-centre.
void printHeader(const Header& h, const std::string& indent, std::string& out) {
  out += indent + "at " + std::to_string(h.x) + " " + std::to_string(h.y) + "\n";
  out += indent + "size " + std::to_string(h.width) + " " + std::to_string(h.height) + "\n";
  out += indent + "fill " + attrPhrase(h.fillAttr) + "\n";
  std::string frame;
  // A later match in kFrameStyles replaces an earlier one. A frame matching no style is written as
  // its quoted characters.
  for (const FrameStyle& style : kFrameStyles) {
    if (style.chars == h.frame) frame = style.name;
  }
  if (frame.empty()) {
    frame = quoted(std::string(h.frame.begin(), h.frame.end()));
  }
  if (frame != "none") out += indent + "frame " + frame + "\n";
  if (h.frameAttr != h.fillAttr) out += indent + "frame-colour " + attrPhrase(h.frameAttr) + "\n";
  if (h.shadowAttr != 0) out += indent + "shadow " + attrPhrase(h.shadowAttr) + "\n";
  if (!h.title.empty() || h.titlePos != screen::windowfile::kTitleTopCentre) {
    out += indent + "title " + quoted(h.title) + " " + std::string(kTitlePositionNames[h.titlePos]) + "\n";
  }
}

// The body of a window block (without its opening and end lines).
void printWindowBody(const Record& r, const AttrTable& attrs, const std::string& indent,
                     std::string& out) {
  printHeader(r.header, indent, out);
  uint8_t ink = commonestAttr(r);
  if (ink != 0) out += indent + "ink " + attrs.name(ink) + "\n";
  const std::vector<Item>& items = r.items;
  const int width = r.header.width, height = r.header.height;
  // nextRow is the first row not yet printed. An item above it, below the height or left of column
  // 1 cannot be drawn and goes out as an item line.
  int nextRow = 1;
  size_t i = 0;
  while (i < items.size()) {
    const Item& it = items[i];
    bool drawn = false;
    if (it.row >= nextRow && it.row <= height && it.column >= 1) {
      // The longest span of consecutive items on this row is tried first, dropping one item at a
      // time until a span draws. Items after it on the same row then meet row < nextRow and become
      // item lines.
      size_t last = i;
      while (last + 1 < items.size() && items[last + 1].row == it.row) ++last;
      for (size_t end = last + 1; end-- > i;) {
        if (auto row = drawRow(items, i, end, width, ink, attrs)) {
          // Skipped rows are printed blank, so each drawn row's position gives its row number.
          for (; nextRow < it.row; ++nextRow) {
            out += indent + "|" + std::string(static_cast<size_t>(width), ' ') + "|\n";
          }
          out += indent + "|" + *row + "|\n";
          nextRow = it.row + 1;
          i = end + 1;
          drawn = true;
          break;
        }
      }
    }
    // Printed in place, so the item order is kept.
    if (!drawn) {
      out += indent + "item " + std::to_string(it.column) + " " + std::to_string(it.row) + " " +
             attrs.name(it.attr) + " |" + itemCellsSource(it, attrs) + "|\n";
      ++i;
    }
  }
}

void printWindowBlock(const std::string& opening, const Record& r, const AttrTable& attrs,
                      const std::string& indent, std::string& out) {
  out += indent + opening + "\n";
  printWindowBody(r, attrs, indent + "  ", out);
  out += indent + "end\n";
}

std::string numbered(const char* word, uint8_t number) {
  return number == 0 ? std::string(word) : std::string(word) + " " + std::to_string(number);
}

// Unless always is set, a placement equal to a default-constructed Placement prints nothing;
// option appears only when non-zero.
void printPlacement(const char* name, const screen::windowfile::Placement& p, bool always,
                    std::string& out) {
  if (!always && p == screen::windowfile::Placement{}) return;
  out += std::string("status ") + name + " " + std::to_string(p.column) + " " +
         std::to_string(p.row);
  if (p.option != 0) out += " option " + std::to_string(p.option);
  out += "\n";
}

std::string dumpWindowFile(const screen::windowfile::File& f) {
  const auto& h = f.header;
  AttrTable attrs;
  // The background is noted before the windows, so names follow file order and are declared ahead
  // of every block. The four status lines and extra-sections appear only when placements exist,
  // and then all four are written even at their defaults.
  if (h.background) attrs.noteRecord(*h.background);
  for (const Record& r : f.windows) attrs.noteRecord(r);
  std::string out = "format window-file\n";
  out += "lines " + std::to_string(h.lines) + "\n";
  out += "desktop " + quoted(std::string(1, static_cast<char>(h.fillChar))) + " " +
         attrPhrase(h.fillAttr) + "\n\n";
  attrs.declare(out);
  if (h.background) {
    printWindowBlock(numbered("background", h.background->header.number), *h.background, attrs,
                     "", out);
    out += "\n";
  }
  if (h.placements) {
    printPlacement("date", h.placements->date, true, out);
    printPlacement("time", h.placements->time, true, out);
    printPlacement("lock-keys", h.placements->lockKeys, true, out);
    printPlacement("data-path", h.placements->dataPath, true, out);
    if (h.extraSections) out += "extra-sections " + std::to_string(h.extraSections) + "\n";
    out += "\n";
  }
  for (const Record& r : f.windows) {
    printWindowBlock("window " + std::to_string(r.header.number), r, attrs, "", out);
    out += "\n";
  }
  return out;
}

std::string dumpMenuFile(const screen::menufile::File& f) {
  namespace mf = screen::menufile;
  const mf::Preamble& p = f.preamble;
  // A single declaration list serves the whole file, so names are collected from the title, status
  // and every help window before anything is printed.
  AttrTable attrs;
  if (p.titleWindow) attrs.noteRecord(*p.titleWindow);
  if (p.statusWindow) attrs.noteRecord(*p.statusWindow);
  for (const mf::Menu& m : f.menus) {
    for (const mf::Item& it : m.items) {
      if (it.help) attrs.noteRecord(it.help->record);
    }
  }
  std::string out = "format menu-file\n";
  if (p.hasVersionMark) out += "version " + std::to_string(p.version) + "\n";
  out += "lines " + std::to_string(p.lines) + "\n";
  out += "desktop " + quoted(std::string(1, static_cast<char>(p.fillChar))) + " " +
         attrPhrase(p.fillAttr) + "\n";
  printPlacement("data-path", p.placements.dataPath, false, out);
  printPlacement("date", p.placements.date, false, out);
  printPlacement("time", p.placements.time, false, out);
  printPlacement("lock-keys", p.placements.lockKeys, false, out);
  out += "\n";
  attrs.declare(out);
  if (p.titleWindow) {
    printWindowBlock(numbered("title-window", p.titleWindow->header.number), *p.titleWindow, attrs,
                     "", out);
    out += "\n";
  }
  if (p.statusWindow) {
    printWindowBlock(numbered("status-window", p.statusWindow->header.number), *p.statusWindow,
                     attrs, "", out);
    out += "\n";
  }
  for (const mf::Menu& m : f.menus) {
    out += "menu " + std::to_string(m.window.number) + "\n";
    printHeader(m.window, "  ", out);
    if (m.horizontal) out += "  bar\n";
    out += "  item-colour " + attrPhrase(m.itemAttr) + "\n";
    out += "  disabled-colour " + attrPhrase(m.disabledAttr) + "\n";
    out += "  hot-colour " + attrPhrase(m.hotAttr) + "\n";
    out += "  highlight-colour " + attrPhrase(m.highlightAttr) + "\n";
    if (m.reserved != 0) out += "  reserved " + std::to_string(m.reserved) + "\n";
    const mf::Item* prev = nullptr;
    for (const mf::Item& it : m.items) {
      std::string line = "  item ";
      line += bytesToSource(std::string(1, static_cast<char>(it.type)), TextContext::cell);
      // The target is written bare only for submenu and command items whose target targetNumber
      // reads as a number, and for submenus only within 1..255. Any other target goes to a quoted
      // target clause.
      bool numberForm = (it.type == mf::kTypeSubmenu || it.type == mf::kTypeCommand) &&
                        mf::targetNumber(it.target) &&
                        (it.type != mf::kTypeSubmenu ||
                         (*mf::targetNumber(it.target) >= 1 && *mf::targetNumber(it.target) <= 255));
      if (numberForm) line += " " + it.target;
      // A "~" as the hot letter itself would read as an escaped tilde: give its position.
      bool marked = it.hotPosition >= 1 && it.hotPosition <= it.text.size() &&
                    it.text[it.hotPosition - 1] != '~';
      // hotPosition 1 in "Open" gives "~Open". A position outside the text, or on a tilde, falls
      // to the hot N clause.
      if (marked) {
        std::string before = it.text.substr(0, it.hotPosition - 1);
        std::string after = it.text.substr(it.hotPosition - 1);
        line += " \"" + bytesToSource(before, TextContext::hotQuoted) + "~" +
                bytesToSource(after, TextContext::hotQuoted) + "\"";
      } else {
        line += " " + quoted(it.text, TextContext::hotQuoted);
      }
      // The place an item gets when none is given.
      int autoColumn = 2, autoRow = 1;
      // In a bar the next item defaults to two cells after the previous text: Open at column 2
      // puts the next at 8. A vertical menu goes down one row at column 2. Only a place that
      // differs gets an at clause.
      if (prev) {
        if (m.horizontal) {
          autoRow = prev->row;
          autoColumn = prev->column + static_cast<int>(prev->text.size()) + 2;
        } else {
          autoRow = prev->row + 1;
        }
      }
      if (it.column != autoColumn || it.row != autoRow) {
        line += " at " + std::to_string(it.column) + " " + std::to_string(it.row);
      }
      if (it.level) line += " level " + std::to_string(it.level);
      if (it.level2) line += " level2 " + std::to_string(it.level2);
      if (it.hotPosition && !marked) line += " hot " + std::to_string(it.hotPosition);
      // An empty target on a submenu or command is still written as target ""; for other types it
      // is left out.
      if (!numberForm && !it.target.empty()) line += " target " + quoted(it.target);
      if (!numberForm && it.target.empty() &&
          (it.type == mf::kTypeSubmenu || it.type == mf::kTypeCommand)) {
        line += " target \"\"";
      }
      if (!it.firstText.empty()) line += " first " + quoted(it.firstText);
      if (!it.secondText.empty()) line += " second " + quoted(it.secondText);
      if (it.option) line += " option " + std::to_string(it.option);
      // Trailing zero bytes are dropped, so an all-zero shortcut prints nothing.
      size_t sc = it.shortcut.size();
      while (sc > 0 && it.shortcut[sc - 1] == 0) --sc;
      if (sc > 0) {
        line += " shortcut " + quoted(std::string(it.shortcut.begin(), it.shortcut.begin() + static_cast<std::ptrdiff_t>(sc)));
      }
      out += line + "\n";
      if (it.help) {
        printWindowBlock(numbered("help", it.help->record.header.number), it.help->record, attrs,
                         "    ", out);
      }
      prev = &it;
    }
    out += "end\n\n";
  }
  return out;
}

// Printable ASCII runs become quoted strings, control bytes their ASCII names, 0x7F DEL, and bytes
// from 0x80 decimal numbers. Bytes 1B 45 21 become ESC "E!".
std::string sequenceSource(const std::string& seq) {
  static const char* names[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  if (seq.empty()) return "\"\"";
  std::string out;
  std::string text;
  auto flush = [&] {
    if (text.empty()) return;
    if (!out.empty()) out += " ";
    out += "\"" + bytesToSource(text, TextContext::quoted) + "\"";
    text.clear();
  };
  for (char ch : seq) {
    auto b = static_cast<uint8_t>(ch);
    if (b >= 0x20 && b < 0x7F) {
      text += ch;
      continue;
    }
    flush();
    if (!out.empty()) out += " ";
    if (b < 0x20) {
      out += names[b];
    } else if (b == 0x7F) {
      out += "DEL";
    } else {
      out += std::to_string(b);
    }
  }
  flush();
  return out;
}

std::string dumpPrinterConfig(const std::vector<reports::printerfile::Record>& records) {
  std::string out = "format printer-config\n";
  for (const auto& r : records) {
    std::string letter = r.code;
    // Bare only for one visible ASCII character other than the quote, bar, equals and hash signs.
    bool bare = letter.size() == 1 && static_cast<uint8_t>(letter[0]) > 0x20 &&
                static_cast<uint8_t>(letter[0]) < 0x7F && letter[0] != '"' && letter[0] != '|' &&
                letter[0] != '=' && letter[0] != '#';
    out += "code " + (bare ? letter : quoted(letter)) + " on " + sequenceSource(r.on) + " off " +
           sequenceSource(r.off) + "\n";
  }
  return out;
}

std::string describe(uint64_t offset, const std::string& reason) {
  return "at byte " + std::to_string(offset) + ": " + reason;
}

}  // namespace

std::string dump(std::span<const uint8_t> bytes, Kind kind, std::string& source) {
  // Cleared first, so source stays empty when decoding fails. An empty return means success.
  source.clear();
  switch (kind) {
    case Kind::windowFile: {
      screen::windowfile::File f;
      auto r = screen::windowfile::decodeFile(bytes, f);
      if (!r) return describe(r.offset, r.reason);
      source = dumpWindowFile(f);
      return {};
    }
    case Kind::menuFile: {
      screen::menufile::File f;
      auto r = screen::menufile::decodeFile(bytes, f);
      if (!r) return describe(r.offset, r.reason);
      source = dumpMenuFile(f);
      return {};
    }
    case Kind::printerConfig: {
      std::vector<reports::printerfile::Record> records;
      auto r = reports::printerfile::decodeFile(bytes, records);
      if (!r) return describe(r.offset, r.reason);
      source = dumpPrinterConfig(records);
      return {};
    }
  }
  return "unknown kind";
}

}  // namespace datac
