// The compiler half of datac: source lines to the file structs, then to bytes.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "reports/printer_format.h"
#include "screen/menufile_format.h"
#include "tools/datac/datac.h"
#include "tools/datac/text.h"

namespace datac {

using screen::windowfile::Header;
using screen::windowfile::Item;
using screen::windowfile::Record;

namespace {

// Thrown inside the compiler only; compile() turns it into "file:line: reason".
struct Refusal {
  int line;
  std::string reason;
};

// Marked noreturn so that functions ending in a refusal, such as titlePosition and parseBody, need
// no return after the call. Every error path in the compiler leaves through here and unwinds to
// compile().
[[noreturn]] void refuse(int line, std::string reason) { throw Refusal{line, std::move(reason)}; }

// word is a run of characters up to a blank, quote, bar or '='. quoted is the inside of "...".
// cell is the rest of the line between the first and last bar. equals is a lone '='.
struct Token {
  enum Kind { word, quoted, cell, equals } kind;
  std::string text;  // quoted: contents with "" made one quote; cell: between the bars
};

// number is the physical line, counted from 1. splitLines keeps only lines with at least one
// token, which is why callers read tokens[0] without a size check.
struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

// '\r' counts as blank, so a CRLF line end leaves no stray character in the last token.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits one line into tokens from left to right. A '#' outside quotes and bars ends the line, but
// a '#' inside a word is kept, since word scanning stops only at blanks, quotes, bars and '='.
// Example: `attr warn = red on white # note` gives the words attr and warn, an equals, then the
// words red, on and white.
std::vector<Token> tokenize(std::string_view text, int lineNo) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (isBlank(c)) {
      ++i;
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      std::string s;
      ++i;
      // Inside quotes a doubled "" stands for one quote and the scan goes on; a single " closes
      // the text. Reaching the end of the line first is refused.
      for (;;) {
        if (i >= text.size()) refuse(lineNo, "a quoted text is not closed with \"");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            s += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        s += text[i++];
      }
      out.push_back({Token::quoted, std::move(s)});
      continue;
    }
    if (c == '|') {
      // A bar text runs to the last bar on the line, so inner bars stay as content: `|a|b|` yields
      // the cell a|b. Only blanks may follow, so the cell is always the final token.
      size_t last = text.rfind('|');
      if (last == i) refuse(lineNo, "a text between bars needs its closing |");
      for (size_t k = last + 1; k < text.size(); ++k) {
        if (!isBlank(text[k])) refuse(lineNo, "nothing may follow the closing | of a text");
      }
      out.push_back({Token::cell, std::string(text.substr(i + 1, last - i - 1))});
      break;
    }
    if (c == '=') {
      out.push_back({Token::equals, "="});
      ++i;
      continue;
    }
    // Any other character starts a word, which may hold '#', '-' and digits. So `size 40 10` is
    // three words, and `a=b` splits into word, equals, word.
    size_t start = i;
    while (i < text.size() && !isBlank(text[i]) && text[i] != '"' && text[i] != '|' &&
           text[i] != '=') {
      ++i;
    }
    out.push_back({Token::word, std::string(text.substr(start, i - start))});
  }
  return out;
}

// Physical lines are numbered from 1 even when they are dropped, so refusals point at the real
// source line. Because the loop runs while pos <= size, a trailing newline yields one last empty
// line, which gives no tokens and is dropped.
std::vector<Line> splitLines(std::string_view source) {
  std::vector<Line> lines;
  int number = 0;
  size_t pos = 0;
  while (pos <= source.size()) {
    size_t nl = source.find('\n', pos);
    std::string_view text =
        source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++number;
    auto tokens = tokenize(text, number);
    if (!tokens.empty()) lines.push_back({number, std::move(tokens)});
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// --- numbers ---

long parseInteger(const Line& l, size_t idx, const char* what, long lo, long hi) {
  // Reads token idx as a decimal or 0x-hexadecimal integer with an optional sign, and refuses
  // anything outside lo..hi. what names the value in every refusal. Example: "-0x1F" sets neg,
  // skips the prefix, reads 31, and returns -31.
  if (idx >= l.tokens.size() || l.tokens[idx].kind != Token::word) {
    refuse(l.number, std::string(what) + " is missing");
  }
  const std::string& w = l.tokens[idx].text;
  long v = 0;
  size_t i = 0;
  bool neg = false;
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) {
    neg = w[0] == '-';
    i = 1;
  }
  // Hex needs at least one digit after the prefix, so "0x" alone is read as decimal and refused at
  // the 'x'. A bare sign leaves i at the end and is refused on the next line.
  bool hex = w.size() > i + 2 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X');
  if (hex) i += 2;
  if (i >= w.size()) refuse(l.number, std::string(what) + " must be a number, not '" + w + "'");
  for (; i < w.size(); ++i) {
    int d = -1;
    char c = w[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) refuse(l.number, std::string(what) + " must be a number, not '" + w + "'");
    v = v * (hex ? 16 : 10) + d;
    // The magnitude is capped at 1000000 while digits accumulate, far below the limit of long.
    // Every range passed in this file lies inside that cap, so this only gives out-of-range values
    // an earlier message.
    if (v > 1000000) refuse(l.number, std::string(what) + " " + w + " is out of range");
  }
  if (neg) v = -v;
  if (v < lo || v > hi) {
    refuse(l.number, std::string(what) + " " + w + " is not in " + std::to_string(lo) + ".." +
                         std::to_string(hi));
  }
  return v;
}

// Refuses when any token remains at idx, quoting its text. Statements call it after their last
// argument, so extra words never pass unnoticed.
void expectEnd(const Line& l, size_t idx) {
  if (idx < l.tokens.size()) {
    refuse(l.number, "unexpected '" + l.tokens[idx].text + "' at the end of the line");
  }
}

// Requires a quoted token at idx and runs its contents through decodeQuoted, refusing with that
// function's message when it returns one. The "" pairs were already collapsed by tokenize.
std::string quotedArg(const Line& l, size_t idx, const char* what) {
  if (idx >= l.tokens.size() || l.tokens[idx].kind != Token::quoted) {
    refuse(l.number, std::string(what) + " must be a quoted text \"...\"");
  }
  std::string out;
  if (auto f = decodeQuoted(l.tokens[idx].text, out); !f.empty()) refuse(l.number, f);
  return out;
}

// Words from idx up to the first token that is no word.
std::vector<std::string> wordsFrom(const Line& l, size_t idx, size_t* end = nullptr) {
  std::vector<std::string> words;
  size_t i = idx;
  while (i < l.tokens.size() && l.tokens[i].kind == Token::word) words.push_back(l.tokens[i++].text);
  // end receives the index of the first non-word token, or the token count, so callers can tell
  // whether anything else follows the words.
  if (end) *end = i;
  return words;
}

// --- attributes by name ---

class AttrScope {
 public:
  // Scopes form a chain: a window or menu scope points at the file scope, and a help window's
  // scope at its menu's. A parent must outlive its children and is only read through parent_.
  explicit AttrScope(const AttrScope* parent = nullptr) : parent_(parent) {}
  // A name is checked for its shape, must not be a colour word, and may be declared once per
  // scope. A name already held by a parent may be declared again; it then hides the parent's value
  // here and in any child. Case matters, because names are stored as written.
  void declare(const Line& l, const std::string& name, uint8_t value) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) {
      refuse(l.number, "an attribute name starts with a letter");
    }
    for (char c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') {
        refuse(l.number, "an attribute name holds letters, digits, - and _ only");
      }
    }
    if (isAttrKeyword(name)) refuse(l.number, "'" + name + "' is a colour word, not a name");
    if (names_.count(name)) refuse(l.number, "attribute '" + name + "' is declared twice");
    names_[name] = value;
  }
  // Looks in this scope first, then up the chain, and gives nullopt when no scope holds the name.
  std::optional<uint8_t> find(const std::string& name) const {
    auto it = names_.find(name);
    if (it != names_.end()) return it->second;
    return parent_ ? parent_->find(name) : std::nullopt;
  }
  // The returned function captures this, so it is valid only while the scope exists. Every caller
  // here passes it straight into parseAttr or parseCellText.
  AttrNames lookup() const {
    return [this](const std::string& n) { return find(n); };
  }

 private:
  const AttrScope* parent_;
  std::map<std::string, uint8_t> names_;
};

// Parses an attribute from the run of words starting at idx; parseAttr moves pos over the words it
// uses. With end, the index after them is reported and the caller handles the rest. Without end,
// nothing may follow, which is checked both for unused words and for non-word tokens after the
// run.
uint8_t attrArg(const Line& l, size_t idx, const AttrScope& scope, size_t* end = nullptr) {
  size_t stop = 0;
  auto words = wordsFrom(l, idx, &stop);
  size_t pos = 0;
  uint8_t v = 0;
  if (auto f = parseAttr(words, pos, scope.lookup(), v); !f.empty()) refuse(l.number, f);
  if (end) {
    *end = idx + pos;
  } else if (pos != words.size() || stop != l.tokens.size()) {
    expectEnd(l, idx + pos);
  }
  return v;
}

void attrDeclaration(const Line& l, AttrScope& scope) {
  // attr NAME = ATTR
  if (l.tokens.size() < 4 || l.tokens[1].kind != Token::word || l.tokens[2].kind != Token::equals) {
    refuse(l.number, "write an attribute name as: attr NAME = yellow on blue");
  }
  // The value is parsed before the name is declared, so the right side cannot use the new name. It
  // can still use a same-named attribute from a parent scope, which this declaration then hides.
  uint8_t v = attrArg(l, 3, scope);
  scope.declare(l, l.tokens[1].text, v);
}

// --- frames and title positions ---

uint8_t titlePosition(const Line& l, size_t idx) {
  // Accepts a name from kTitlePositionNames, ignoring case and with the first "center" spelled
  // "centre", and returns its index. Otherwise it accepts a plain number 0..11. Example:
  // "Top-Center" becomes "top-centre" before the match.
  const std::string& w = l.tokens[idx].text;
  std::string n = lower(w);
  size_t p = n.find("center");
  if (p != std::string::npos) n.replace(p, 6, "centre");
  for (size_t i = 0; i < kTitlePositionNames.size(); ++i) {
    if (n == kTitlePositionNames[i]) return static_cast<uint8_t>(i);
  }
  if (!n.empty() && std::all_of(n.begin(), n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return static_cast<uint8_t>(parseInteger(l, idx, "title position", 0, 11));
  }
  refuse(l.number, "unknown title position '" + w +
                       "' (top-left, top-centre, top-right, bottom-..., left-top, left-centre, "
                       "left-bottom, right-...)");
}

// --- windows ---

struct Content {
  int line = 0;
  bool drawn = true;  // a drawn row; otherwise an explicit item
  std::vector<Unit> units;
  // Total cells of a drawn row, the sum of its unit widths. Explicit items leave this 0; their
  // size is measured later from their encoded text.
  int width = 0;
  // Explicit items take both values from their statement. Drawn rows get only row, counting 1, 2,
  // ... in the order they appear.
  int column = 0, row = 0;
  // An item's own attribute; when unset, finishWindow uses the window's ink.
  std::optional<uint8_t> attr;
};

// Collects a window's statements before its size is known; finishWindow turns it into a Record. An
// unset width or height means the size comes from the drawn rows. An unset at means the window is
// centred, and an unset frameAttr means the frame takes the fill attribute.
struct WindowDraft {
  int line = 0;
  Header h;
  std::set<std::string> given;  // settings already made, to refuse repeats
  std::optional<int> width, height;
  // The line blamed when the height does not fit the screen: the size statement, or the window's
  // first line when the size was derived.
  int sizeLine = 0;
  std::optional<std::pair<int, int>> at;
  std::optional<uint8_t> frameAttr;
  // Attribute for drawn text and for items that carry none; it stays 0 unless ink sets it.
  uint8_t ink = 0;
  std::vector<Content> content;
  // Count of drawn rows so far, which is also the row number of the latest one.
  int rows = 0;
};

// Records key in given and refuses its second use within the same draft. Menus pass their own keys
// too, such as orientation, sharing the one set.
void once(WindowDraft& w, const Line& l, const std::string& key) {
  if (!w.given.insert(key).second) refuse(l.number, "'" + key + "' is given twice");
}

// A setting of the window header; false when the statement is something else.
bool headerStatement(WindowDraft& w, const Line& l, const AttrScope& scope) {
  // Handles at, size, fill, frame, frame-colour, shadow and title, each at most once per window.
  // Both spellings of frame-colour are recorded under one key, so using both counts as a repeat.
  const std::string key = lower(l.tokens[0].text);
  if (key == "at") {
    once(w, l, key);
    // "at centre" marks at as given but leaves w.at unset, and finishWindow reads an unset at as
    // centring.
    if (l.tokens.size() == 2 && l.tokens[1].kind == Token::word &&
        (lower(l.tokens[1].text) == "centre" || lower(l.tokens[1].text) == "center")) {
      return true;
    }
    int x = static_cast<int>(parseInteger(l, 1, "column", -32768, 32767));
    int y = static_cast<int>(parseInteger(l, 2, "row", -32768, 32767));
    expectEnd(l, 3);
    w.at = std::pair{x, y};
  } else if (key == "size") {
    once(w, l, key);
    // Width is limited to 80, matching the 80-column screen that finishWindow centres on. The
    // height is checked against the screen lines later.
    w.width = static_cast<int>(parseInteger(l, 1, "width", 1, 80));
    w.height = static_cast<int>(parseInteger(l, 2, "height", 1, 255));
    w.sizeLine = l.number;
    expectEnd(l, 3);
  } else if (key == "fill") {
    once(w, l, key);
    w.h.fillAttr = attrArg(l, 1, scope);
  } else if (key == "frame") {
    once(w, l, key);
    if (l.tokens.size() < 2) refuse(l.number, "frame needs a style or 8 characters");
    if (l.tokens[1].kind == Token::quoted) {
      std::string chars = quotedArg(l, 1, "frame");
      if (chars.size() != 8) {
        refuse(l.number, "frame characters are 8: top, top-right, right, bottom-right, bottom, "
                         "bottom-left, left, top-left (" + std::to_string(chars.size()) + " given)");
      }
      // The eight bytes are copied in the order listed in the refusal above.
      std::copy(chars.begin(), chars.end(), w.h.frame.begin());
    } else {
      const std::string name = lower(l.tokens[1].text);
      const auto it = std::find_if(kFrameStyles.begin(), kFrameStyles.end(),
                                   [&](const FrameStyle& style) { return style.name == name; });
      if (it == kFrameStyles.end()) {
        refuse(l.number, "unknown frame style '" + l.tokens[1].text +
                             "' (none, single, double, double-horizontal, double-vertical, "
                             "block, or 8 characters in quotes)");
      }
      w.h.frame = it->chars;
    }
    expectEnd(l, 2);
  } else if (key == "frame-colour" || key == "frame-color") {
    once(w, l, "frame-colour");
    w.frameAttr = attrArg(l, 1, scope);
  } else if (key == "shadow") {
    once(w, l, key);
    // "shadow none" stores 0; any other argument must be a complete attribute ending the line.
    if (l.tokens.size() == 2 && lower(l.tokens[1].text) == "none") {
      w.h.shadowAttr = 0;
    } else {
      w.h.shadowAttr = attrArg(l, 1, scope);
    }
  } else if (key == "title") {
    once(w, l, key);
    w.h.title = quotedArg(l, 1, "the title");
    if (w.h.title.size() > screen::windowfile::kTitleCapacity) {
      refuse(l.number, "the title is " + std::to_string(w.h.title.size()) +
                           " characters long; at most 40 fit");
    }
    // An optional third token is the title position; without it, titlePos keeps the Header's
    // default.
    if (l.tokens.size() > 2) w.h.titlePos = titlePosition(l, 2);
    expectEnd(l, 3);
  } else {
    return false;
  }
  return true;
}

// Reads the statements of a window block up to its "end" and returns the index of that
// line. `what` names the block in refusals ("a window", "a help window", ...).
size_t parseBody(const std::vector<Line>& lines, size_t i, WindowDraft& w, AttrScope& scope,
                 const std::string& what) {
  // Starts at i, the first line after the block's opening. It handles drawn rows, header settings,
  // attr, ink and item until end, putting declared attributes into the window's own scope. It
  // returns the index of the end line, so the caller's loop steps past it.
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const Token& t = l.tokens[0];
    if (t.kind == Token::cell) {
      Content c;
      c.line = l.number;
      if (auto f = parseCellText(t.text, scope.lookup(), false, c.units); !f.empty()) {
        refuse(l.number, f);
      }
      for (const Unit& u : c.units) c.width += u.width;
      // Drawn rows are numbered 1, 2, ... in source order, however many items lie between them.
      c.row = ++w.rows;
      w.content.push_back(std::move(c));
      continue;
    }
    if (t.kind != Token::word) refuse(l.number, "a statement starts with a word");
    const std::string key = lower(t.text);
    if (key == "end") {
      expectEnd(l, 1);
      return i;
    }
    if (headerStatement(w, l, scope)) continue;
    if (key == "attr") {
      attrDeclaration(l, scope);
      continue;
    }
    if (key == "ink") {
      once(w, l, key);
      w.ink = attrArg(l, 1, scope);
      continue;
    }
    if (key == "item") {
      // item COLUMN ROW [ATTR] |TEXT|
      Content c;
      c.line = l.number;
      c.drawn = false;
      c.column = static_cast<int>(parseInteger(l, 1, "item column", 1, 255));
      c.row = static_cast<int>(parseInteger(l, 2, "item row", 1, 255));
      size_t next = 3;
      // A word after the row is read as the item's attribute; attrArg reports where it stopped,
      // and the token there must be the bar text.
      if (next < l.tokens.size() && l.tokens[next].kind == Token::word) {
        c.attr = attrArg(l, next, scope, &next);
      }
      if (next >= l.tokens.size() || l.tokens[next].kind != Token::cell) {
        refuse(l.number, "an item's text is written between bars: item 3 2 |Text|");
      }
      if (auto f = parseCellText(l.tokens[next].text, scope.lookup(), true, c.units); !f.empty()) {
        refuse(l.number, f);
      }
      w.content.push_back(std::move(c));
      continue;
    }
    refuse(l.number, "unknown statement '" + t.text + "' in " + what);
  }
  // Reached only when the lines run out before end. The refusal points at the last source line and
  // names the line where the block began.
  refuse(lines.empty() ? 1 : lines.back().number,
         what + " that starts on line " + std::to_string(w.line) + " is not closed with end");
}

// Fixes the geometry and builds the record. `screenLines` is what the file needs.
Record finishWindow(WindowDraft& w, int screenLines) {
  // Without a size statement, the window takes the width of its widest drawn row and one row per
  // drawn row. For example, rows of 12, 30 and 18 cells give a 30 x 3 window. The height must then
  // fit screenLines, and the drawn rows must fit the height.
  Record r;
  int drawnWidth = 0;
  for (const Content& c : w.content) {
    if (c.drawn) drawnWidth = std::max(drawnWidth, c.width);
  }
  if (!w.width) {
    if (w.rows == 0) refuse(w.line, "the window needs its size (size WIDTH HEIGHT) or drawn rows");
    if (drawnWidth == 0) refuse(w.line, "the drawn rows are all empty; give the size");
    if (drawnWidth > 80) refuse(w.line, "the drawn rows are " + std::to_string(drawnWidth) +
                                            " cells wide; at most 80 fit");
    w.width = drawnWidth;
    w.height = w.rows;
    w.sizeLine = w.line;
  }
  if (*w.height > screenLines) {
    refuse(w.sizeLine, "the window is " + std::to_string(*w.height) + " rows high; the file asks for " +
                           std::to_string(screenLines) + " screen lines");
  }
  if (w.rows > *w.height) {
    refuse(w.line, std::to_string(w.rows) + " drawn rows; the window is " +
                       std::to_string(*w.height) + " rows high");
  }
  Header h = w.h;
  h.width = static_cast<uint8_t>(*w.width);
  h.height = static_cast<uint8_t>(*w.height);
  if (w.at) {
    h.x = static_cast<int16_t>(w.at->first);
    h.y = static_cast<int16_t>(w.at->second);
  } else {
    // Windows without at are centred on an 80-column screen, with columns and rows counted from 1.
    // A 30 x 10 window on 25 lines gets x = (80-30)/2+1 = 26 and y = (25-10)/2+1 = 8.
    h.x = static_cast<int16_t>((80 - *w.width) / 2 + 1);
    h.y = static_cast<int16_t>((screenLines - *w.height) / 2 + 1);
  }
  // Without frame-colour, the frame takes the fill attribute.
  h.frameAttr = w.frameAttr.value_or(h.fillAttr);
  r.header = h;
  for (const Content& c : w.content) {
    if (c.drawn) {
      if (c.width > *w.width) {
        refuse(c.line, "the row is " + std::to_string(c.width) + " cells wide; the window is " +
                           std::to_string(*w.width));
      }
      std::vector<Item> items;
      // One drawn row may become several items; refusals from itemsFromRow point at the row's
      // line.
      if (auto f = itemsFromRow(c.units, c.row, w.ink, items); !f.empty()) refuse(c.line, f);
      r.items.insert(r.items.end(), items.begin(), items.end());
    } else {
      Item item;
      item.attr = c.attr.value_or(w.ink);
      item.column = static_cast<uint8_t>(c.column);
      item.row = static_cast<uint8_t>(c.row);
      // The text is encoded with attribute markers, with the item's attribute as the base for
      // units that have none.
      item.text = cellStringFromUnits(c.units, item.attr);
      if (item.text.size() > 255) {
        refuse(c.line, "the item text is " + std::to_string(item.text.size()) +
                           " bytes long; at most 255 fit");
      }
      if (c.column > *w.width || c.row > *w.height) {
        refuse(c.line, "the item lies outside the window (" + std::to_string(*w.width) + " x " +
                           std::to_string(*w.height) + ")");
      }
      // writtenCells measures the encoded text in screen cells. An item at column 5 covering 10
      // cells ends at column 14, which must not pass the width.
      int end = c.column + writtenCells(item.text) - 1;
      if (end > *w.width) {
        refuse(c.line, "the item runs past the right edge of the window (to column " +
                           std::to_string(end) + " of " + std::to_string(*w.width) + ")");
      }
      r.items.push_back(std::move(item));
    }
  }
  return r;
}

// --- status placements ---

void statusStatement(const Line& l, screen::windowfile::StatusPlacements& p) {
  // status NAME COLUMN ROW [option N]
  if (l.tokens.size() < 2) refuse(l.number, "status needs a display: date, time, lock-keys or data-path");
  // Display names match in any case. Column and row are 0..255. An option number follows only when
  // the fifth token reads "option" in any case. A later status line for the same display
  // overwrites the values.
  std::string which = lower(l.tokens[1].text);
  screen::windowfile::Placement* target = nullptr;
  if (which == "date") target = &p.date;
  else if (which == "time") target = &p.time;
  else if (which == "lock-keys") target = &p.lockKeys;
  else if (which == "data-path") target = &p.dataPath;
  else refuse(l.number, "unknown status display '" + l.tokens[1].text +
                            "' (date, time, lock-keys, data-path)");
  target->column = static_cast<uint8_t>(parseInteger(l, 2, "column", 0, 255));
  target->row = static_cast<uint8_t>(parseInteger(l, 3, "row", 0, 255));
  size_t next = 4;
  if (next < l.tokens.size() && lower(l.tokens[next].text) == "option") {
    target->option = static_cast<uint8_t>(parseInteger(l, next + 1, "option", 0, 255));
    next += 2;
  }
  expectEnd(l, next);
}

// --- the file kinds ---

struct Common {
  // effectiveLines turns this into the screen height that windows are checked against.
  int lines = 25;  // the value as written
  // Without a desktop statement, the fill is a blank with attribute 0x07.
  uint8_t fillChar = ' ';
  uint8_t fillAttr = 0x07;
  // Settings made so far, so that lines and desktop each come once per file.
  std::set<std::string> given;
};

// lines, desktop; false when the statement is something else.
bool commonStatement(Common& c, const Line& l, const std::string& key, const AttrScope& scope) {
  if (key == "lines") {
    if (!c.given.insert(key).second) refuse(l.number, "'lines' is given twice");
    c.lines = static_cast<int>(parseInteger(l, 1, "lines", 1, 255));
    expectEnd(l, 2);
  } else if (key == "desktop") {
    if (!c.given.insert(key).second) refuse(l.number, "'desktop' is given twice");
    // The fill character must decode to exactly one byte, and the attribute after it must end the
    // line.
    std::string ch = quotedArg(l, 1, "the desktop fill character");
    if (ch.size() != 1) refuse(l.number, "the desktop fill is one character");
    c.fillChar = static_cast<uint8_t>(ch[0]);
    c.fillAttr = attrArg(l, 2, scope);
  } else {
    return false;
  }
  return true;
}

int effectiveLines(const Common& c) { return screen::windowfile::effectiveLines(static_cast<uint8_t>(c.lines)); }

// Returns 0 when the line holds only its keyword; otherwise one number in lo..255 must end the
// line.
uint8_t optionalNumber(const Line& l, const char* what, int lo) {
  if (l.tokens.size() < 2) return 0;
  uint8_t n = static_cast<uint8_t>(parseInteger(l, 1, what, lo, 255));
  expectEnd(l, 2);
  return n;
}

// Reads the statements after the format line in order. Each window is parsed where it appears,
// with its own scope under the file scope, so a file attribute must be declared before the windows
// that use it. The drafts are finished only after the whole file is read, because lines may be set
// anywhere and fixes the screen height.
std::vector<uint8_t> compileWindowFile(const std::vector<Line>& lines, size_t i) {
  namespace wf = screen::windowfile;
  Common common;
  AttrScope fileScope;
  std::optional<WindowDraft> background;
  std::vector<WindowDraft> windows;
  // Maps each window number to the line that defined it, for the duplicate refusal.
  std::map<int, int> numberLines;
  std::optional<wf::StatusPlacements> placements;
  // The first status line, blamed when the status checks after the loop refuse.
  int statusLine = 0;
  std::optional<int> extra;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.tokens[0].kind != Token::word) refuse(l.number, "drawn rows belong inside a window");
    std::string key = lower(l.tokens[0].text);
    if (commonStatement(common, l, key, fileScope)) continue;
    if (key == "attr") {
      attrDeclaration(l, fileScope);
    } else if (key == "window" || key == "background") {
      WindowDraft w;
      w.line = l.number;
      if (key == "window") {
        int n = static_cast<int>(parseInteger(l, 1, "window number", 1, 255));
        expectEnd(l, 2);
        if (auto it = numberLines.find(n); it != numberLines.end()) {
          refuse(l.number, "window " + std::to_string(n) + " is already defined on line " +
                               std::to_string(it->second));
        }
        numberLines[n] = l.number;
        w.h.number = static_cast<uint8_t>(n);
      } else {
        if (background) refuse(l.number, "a file has one background window");
        w.h.number = optionalNumber(l, "window number", 0);
      }
      AttrScope scope(&fileScope);
      // parseBody returns the index of end, and the for loop's ++i then resumes after it.
      i = parseBody(lines, i + 1, w, scope,
                    key == "window" ? "a window" : "the background window");
      if (key == "window") windows.push_back(std::move(w));
      else background = std::move(w);
    } else if (key == "status") {
      if (!placements) placements.emplace();
      if (!statusLine) statusLine = l.number;
      statusStatement(l, *placements);
    } else if (key == "extra-sections") {
      if (extra) refuse(l.number, "'extra-sections' is given twice");
      extra = static_cast<int>(parseInteger(l, 1, "extra sections", 0, 255));
      expectEnd(l, 2);
    } else {
      refuse(l.number, "unknown statement '" + l.tokens[0].text + "' in a window file");
    }
  }
  if (placements && !background) {
    refuse(statusLine, "status displays need a background window (the file keeps them after it)");
  }
  if (extra && *extra > 0 && !placements) {
    refuse(statusLine, "extra sections follow the status displays");
  }
  wf::File f;
  f.header.lines = static_cast<uint8_t>(common.lines);
  f.header.fillChar = common.fillChar;
  f.header.fillAttr = common.fillAttr;
  int screenLines = effectiveLines(common);
  // The background is finished first, then the numbered windows in source order. checkFile judges
  // the whole file, and its refusal points at the last line.
  if (background) f.header.background = finishWindow(*background, screenLines);
  f.header.placements = placements;
  f.header.extraSections = static_cast<uint8_t>(extra.value_or(0));
  for (WindowDraft& w : windows) f.windows.push_back(finishWindow(w, screenLines));
  if (auto e = wf::checkFile(f); !e.empty()) refuse(lines.back().number, e);
  return wf::encodeFile(f);
}

// haveAt tells whether at placed the item; otherwise the menu lays it out after the item before
// it. help holds the help block that followed the item.
struct ItemDraft {
  int line = 0;
  screen::menufile::Item item;
  bool haveAt = false;
  std::optional<WindowDraft> help;
};

// The colour settings stay unset until given; compileMenuFile then fills them from the window's
// fill attribute.
struct MenuDraft {
  WindowDraft win;
  bool horizontal = false;
  std::optional<uint8_t> itemAttr, disabledAttr, hotAttr, highlightAttr;
  uint8_t reserved = 0;
  std::vector<ItemDraft> items;
};

// Reads item TYPE [NUMBER] "TEXT" [options]; version decides whether level2 is allowed. Example:
// item P 7 "~Add a movie" level 2 sets type 'P', target "7", the decoded text with the hot
// position from decodeQuoted, and level 2.
ItemDraft parseItem(const Line& l, int version) {
  namespace mf = screen::menufile;
  ItemDraft s;
  s.line = l.number;
  mf::Item& it = s.item;
  if (l.tokens.size() < 2 || l.tokens[1].kind != Token::word) {
    refuse(l.number, "item needs its type letter: item P 7 \"~Add a movie\"");
  }
  std::string type;
  if (auto f = utf8ToBytes(l.tokens[1].text, type); !f.empty()) refuse(l.number, f);
  if (type.size() != 1) refuse(l.number, "the item type is one letter (M, P, Q, J, I, ...)");
  // Only lower-case letters are refused here, so any other single byte passes as a type.
  if (std::islower(static_cast<unsigned char>(type[0]))) {
    refuse(l.number, "item type letters are upper case (M, P, Q, J, I, ...)");
  }
  it.type = static_cast<uint8_t>(type[0]);
  size_t next = 2;
  bool numbered = false;
  // A word before the text must be all digits, at most 5 of them, and is kept as text in target.
  // For an M item it must also lie in 1..255; parseInteger checks that and its value is dropped.
  if (next < l.tokens.size() && l.tokens[next].kind == Token::word) {
    const std::string& w = l.tokens[next].text;
    if (!std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      refuse(l.number, "expected the item's number or its text, not '" + w + "'");
    }
    if (w.size() > 5) refuse(l.number, "the item's number has more than 5 digits");
    if (it.type == mf::kTypeSubmenu) parseInteger(l, next, "sub-menu number", 1, 255);
    it.target = w;
    numbered = true;
    ++next;
  }
  if (next >= l.tokens.size() || l.tokens[next].kind != Token::quoted) {
    refuse(l.number, "the item's text is missing: item P 7 \"~Add a movie\"");
  }
  int hot = 0;
  if (auto f = decodeQuoted(l.tokens[next].text, it.text, &hot); !f.empty()) refuse(l.number, f);
  it.hotPosition = static_cast<uint8_t>(hot);
  ++next;
  std::set<std::string> given;
  bool targetOption = false;
  while (next < l.tokens.size()) {
    const Token& t = l.tokens[next];
    if (t.kind != Token::word) refuse(l.number, "unexpected text '" + t.text + "' in the item");
    std::string opt = lower(t.text);
    // Options are compared lower-cased and may each appear once per item.
    if (!given.insert(opt).second) refuse(l.number, "'" + opt + "' is given twice");
    if (opt == "at") {
      // The column starts at 2, the same column that automatic layout uses.
      it.column = static_cast<uint8_t>(parseInteger(l, next + 1, "item column", 2, 255));
      it.row = static_cast<uint8_t>(parseInteger(l, next + 2, "item row", 1, 255));
      s.haveAt = true;
      next += 3;
    } else if (opt == "level" || opt == "level2" || opt == "hot" || opt == "option") {
      uint8_t v = static_cast<uint8_t>(parseInteger(l, next + 1, opt.c_str(), 0, 255));
      if (opt == "level") it.level = v;
      if (opt == "level2") {
        if (!mf::hasLevel2(static_cast<uint8_t>(version))) {
          refuse(l.number, "level2 needs a file of version 2 or later (version 2)");
        }
        it.level2 = v;
      }
      if (opt == "hot") {
        // hot and ~ exclude each other: when decodeQuoted reported a hot position other than 0, a
        // hot option is refused.
        if (hot != 0) refuse(l.number, "the hot letter is marked with ~ already");
        it.hotPosition = v;
      }
      if (opt == "option") it.option = v;
      next += 2;
    } else if (opt == "target" || opt == "first" || opt == "second" || opt == "shortcut") {
      std::string v = quotedArg(l, next + 1, opt.c_str());
      if (opt == "target") {
        if (numbered) refuse(l.number, "the item has its number already");
        it.target = v;
        targetOption = true;
      }
      if (opt == "first") it.firstText = v;
      if (opt == "second") it.secondText = v;
      if (opt == "shortcut") {
        if (v.size() > mf::kShortcutSize) refuse(l.number, "the shortcut holds at most 3 characters");
        // A shorter shortcut fills only the front of the fixed array; the remaining bytes keep
        // what Item holds by default.
        std::copy(v.begin(), v.end(), it.shortcut.begin());
      }
      next += 2;
    } else {
      refuse(l.number, "unknown item option '" + t.text +
                           "' (at, level, level2, hot, target, first, second, option, shortcut)");
    }
  }
  // M and P items need either a number before the text or a target option.
  if ((it.type == mf::kTypeSubmenu || it.type == mf::kTypeCommand) && !numbered && !targetOption) {
    refuse(l.number, it.type == mf::kTypeSubmenu ? "an M item needs the number of its sub-menu"
                                                  : "a P item needs its command number");
  }
  for (const std::string* t : {&it.firstText, &it.target, &it.secondText, &it.text}) {
    if (t->size() > 255) refuse(l.number, "a text of the item is longer than 255 characters");
  }
  // A hotPosition equal to the text size passes; only a larger one is refused.
  if (it.hotPosition > it.text.size()) {
    refuse(l.number, "hot letter position " + std::to_string(it.hotPosition) +
                         " is past the end of the text");
  }
  return s;
}

// Follows the same file-level pattern as window files, adding version, status placements written
// straight into the preamble, at most one title and one status window, and numbered menu blocks.
// version must come before any menu, because each item is checked against it as it is parsed.
// Without a version, menus assume 1.
std::vector<uint8_t> compileMenuFile(const std::vector<Line>& lines, size_t i) {
  namespace mf = screen::menufile;
  Common common;
  AttrScope fileScope;
  mf::File f;
  std::optional<int> version;
  std::optional<WindowDraft> titleWin, statusWin;
  std::vector<MenuDraft> menus;
  std::map<int, int> numberLines;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.tokens[0].kind != Token::word) refuse(l.number, "drawn rows belong inside a window");
    std::string key = lower(l.tokens[0].text);
    if (commonStatement(common, l, key, fileScope)) continue;
    if (key == "attr") {
      attrDeclaration(l, fileScope);
    } else if (key == "version") {
      if (version) refuse(l.number, "'version' is given twice");
      if (!menus.empty()) refuse(l.number, "the version comes before the menus");
      version = static_cast<int>(parseInteger(l, 1, "version", 0, 99));
      expectEnd(l, 2);
    } else if (key == "status") {
      statusStatement(l, f.preamble.placements);
    } else if (key == "title-window" || key == "status-window") {
      // slot refers to whichever optional matches the keyword, so one code path fills either
      // window.
      auto& slot = key == "title-window" ? titleWin : statusWin;
      if (slot) refuse(l.number, "the file has one " + key);
      WindowDraft w;
      w.line = l.number;
      w.h.number = optionalNumber(l, "window number", 0);
      AttrScope scope(&fileScope);
      i = parseBody(lines, i + 1, w, scope,
                    key == "title-window" ? "the title window" : "the status window");
      slot = std::move(w);
    } else if (key == "menu") {
      int n = static_cast<int>(parseInteger(l, 1, "menu number", 1, 255));
      expectEnd(l, 2);
      if (auto it = numberLines.find(n); it != numberLines.end()) {
        refuse(l.number, "menu " + std::to_string(n) + " is already defined on line " +
                             std::to_string(it->second));
      }
      numberLines[n] = l.number;
      MenuDraft m;
      m.win.line = l.number;
      m.win.h.number = static_cast<uint8_t>(n);
      AttrScope scope(&fileScope);
      int v = version.value_or(1);
      size_t j = i + 1;
      // Handles the statements only menus have. The lambda captures j by reference, so a help
      // block parsed inside it moves the menu loop past the help window's end.
      auto extra = [&](const Line& ml, const std::string& mk) -> bool {
        if (mk == "bar" || mk == "vertical") {
          once(m.win, ml, "orientation");
          m.horizontal = mk == "bar";
          expectEnd(ml, 1);
        } else if (mk == "item-colour" || mk == "item-color") {
          once(m.win, ml, "item-colour");
          m.itemAttr = attrArg(ml, 1, scope);
        } else if (mk == "disabled-colour" || mk == "disabled-color") {
          once(m.win, ml, "disabled-colour");
          m.disabledAttr = attrArg(ml, 1, scope);
        } else if (mk == "hot-colour" || mk == "hot-color") {
          once(m.win, ml, "hot-colour");
          m.hotAttr = attrArg(ml, 1, scope);
        } else if (mk == "highlight-colour" || mk == "highlight-color") {
          once(m.win, ml, "highlight-colour");
          m.highlightAttr = attrArg(ml, 1, scope);
        } else if (mk == "reserved") {
          once(m.win, ml, mk);
          m.reserved = static_cast<uint8_t>(parseInteger(ml, 1, "reserved byte", 0, 255));
          expectEnd(ml, 2);
        } else if (mk == "item") {
          if (m.items.size() == mf::kMaxItems) refuse(ml.number, "a menu holds at most 255 items");
          m.items.push_back(parseItem(ml, v));
        } else if (mk == "help") {
          if (m.items.empty()) refuse(ml.number, "help belongs to the item before it; there is none");
          ItemDraft& last = m.items.back();
          if (last.help) refuse(ml.number, "the item has its help window already");
          WindowDraft hw;
          hw.line = ml.number;
          hw.h.number = optionalNumber(ml, "window number", 0);
          AttrScope helpScope(&scope);
          // Help windows get a scope under the menu's, so they see menu and file attributes.
          // parseBody starts on the line after help.
          j = parseBody(lines, j + 1, hw, helpScope, "a help window");
          last.help = std::move(hw);
        } else {
          return false;
        }
        return true;
      };
      // The menu's own statements; a help block moves j past its end by itself.
      for (; j < lines.size(); ++j) {
        const Line& ml = lines[j];
        // An end here closes the menu; an end inside a help block has already been consumed by
        // parseBody.
        if (ml.tokens[0].kind == Token::word && lower(ml.tokens[0].text) == "end") {
          expectEnd(ml, 1);
          break;
        }
        if (ml.tokens[0].kind == Token::cell) refuse(ml.number, "a menu has no drawn rows; its items are written by item");
        std::string mk = lower(ml.tokens[0].text);
        if (headerStatement(m.win, ml, scope)) continue;
        if (mk == "attr") {
          attrDeclaration(ml, scope);
          continue;
        }
        if (extra(ml, mk)) continue;
        refuse(ml.number, "unknown statement '" + ml.tokens[0].text + "' in a menu");
      }
      if (j >= lines.size()) {
        refuse(lines.back().number, "the menu that starts on line " + std::to_string(l.number) +
                                        " is not closed with end");
      }
      // i lands on the menu's end line, and the outer ++i goes on from there.
      i = j;
      menus.push_back(std::move(m));
    } else {
      refuse(l.number, "unknown statement '" + l.tokens[0].text + "' in a menu file");
    }
  }
  int screenLines = effectiveLines(common);
  f.preamble.hasVersionMark = version.has_value();
  f.preamble.version = static_cast<uint8_t>(version.value_or(1));
  f.preamble.lines = static_cast<uint8_t>(common.lines);
  f.preamble.fillChar = common.fillChar;
  f.preamble.fillAttr = common.fillAttr;
  if (titleWin) f.preamble.titleWindow = finishWindow(*titleWin, screenLines);
  if (statusWin) f.preamble.statusWindow = finishWindow(*statusWin, screenLines);
  for (MenuDraft& m : menus) {
    mf::Menu menu;
    // Items without a place follow the one before them: down a vertical menu, along a bar.
    const mf::Item* prev = nullptr;
    int maxWidth = 0, maxRow = 0;
    for (ItemDraft& s : m.items) {
      mf::Item& it = s.item;
      if (!s.haveAt) {
        if (m.horizontal) {
          // On a bar, an item without at stays on the previous item's row and starts two columns
          // after its text. "File" at column 2 puts the next item at 2 + 4 + 2 = 8. The first item
          // starts at column 2, row 1.
          it.row = prev ? prev->row : 1;
          int col = prev ? prev->column + static_cast<int>(prev->text.size()) + 2 : 2;
          if (col > 255) refuse(s.line, "the item does not fit along the bar; give its place with at");
          it.column = static_cast<uint8_t>(col);
        } else {
          // Down a vertical menu, every unplaced item sits at column 2, one row below the previous
          // item, whether or not that item was placed by at.
          it.column = 2;
          int row = prev ? prev->row + 1 : 1;
          if (row > 255) refuse(s.line, "the item does not fit; give its place with at");
          it.row = static_cast<uint8_t>(row);
        }
      }
      // Width is column plus text bytes, so "File" at column 2 gives 6; height is the largest row
      // used.
      maxWidth = std::max(maxWidth, it.column + static_cast<int>(it.text.size()));
      maxRow = std::max(maxRow, static_cast<int>(it.row));
      prev = &it;
    }
    WindowDraft& w = m.win;
    if (!w.width) {
      if (m.items.empty()) refuse(w.line, "a menu without items needs its size");
      if (maxWidth > 80) refuse(w.line, "the items need a menu " + std::to_string(maxWidth) +
                                            " cells wide; at most 80 fit");
      w.width = maxWidth;
      w.height = maxRow;
      w.sizeLine = w.line;
    }
    // Only the header is kept. A menu has no drawn rows or window items, so finishWindow adds no
    // items; it still places or centres the menu and checks its height against the screen.
    menu.window = finishWindow(w, screenLines).header;
    for (ItemDraft& s : m.items) {
      if (s.item.column > *w.width || s.item.row > *w.height) {
        refuse(s.line, "the item lies outside the menu window (" + std::to_string(*w.width) +
                           " x " + std::to_string(*w.height) + ")");
      }
      // Uses the decoded text's byte count as its width in cells.
      if (s.item.column + static_cast<int>(s.item.text.size()) - 1 > *w.width) {
        refuse(s.line, "the item text runs past the right edge of the menu window");
      }
      // Each help window is finished on its own and stored with 0 as its second field.
      if (s.help) s.item.help = mf::HelpWindow{finishWindow(*s.help, screenLines), 0};
      menu.items.push_back(s.item);
    }
    uint8_t fill = menu.window.fillAttr;
    menu.itemAttr = m.itemAttr.value_or(fill);
    menu.disabledAttr = m.disabledAttr.value_or(fill);
    menu.hotAttr = m.hotAttr.value_or(fill);
    // The highlight defaults to reverseAttribute of the fill; the other colours default to the
    // fill itself.
    menu.highlightAttr = m.highlightAttr.value_or(reverseAttribute(fill));
    menu.reserved = m.reserved;
    menu.horizontal = m.horizontal;
    f.menus.push_back(std::move(menu));
  }
  if (auto e = mf::checkFile(f); !e.empty()) refuse(lines.back().number, e);
  return mf::encodeFile(f);
}

// Maps the 32 control names to 0..31 by their place in the list, plus SP and DEL, and is built
// once on the first call. Keys are upper case, so callers upper-case a word before the lookup.
const std::map<std::string, uint8_t>& controlNames() {
  static const std::map<std::string, uint8_t> names = [] {
    const char* list[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::map<std::string, uint8_t> m;
    for (int k = 0; k < 32; ++k) m[list[k]] = static_cast<uint8_t>(k);
    m["SP"] = 0x20;
    m["DEL"] = 0x7F;
    return m;
  }();
  return names;
}

// Each line is code LETTER [on SEQ] [off SEQ], in either order and each at most once. A sequence
// mixes quoted texts, control names and numbers 0..255, written in decimal or 0x. It ends at the
// next on or off word or at the end of the line. Example: code B on ESC "E" off ESC "F" gives on =
// 27 then 'E', and off = 27 then 'F'.
std::vector<uint8_t> compilePrinterConfig(const std::vector<Line>& lines, size_t i) {
  namespace pf = reports::printerfile;
  std::vector<pf::Record> records;
  for (; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.tokens[0].kind != Token::word || lower(l.tokens[0].text) != "code") {
      refuse(l.number, "a printer configuration holds code lines: code B on ESC \"E\" off ESC \"F\"");
    }
    pf::Record r;
    if (l.tokens.size() < 2) refuse(l.number, "code needs its letter");
    if (l.tokens[1].kind == Token::quoted) {
      r.code = quotedArg(l, 1, "the code letter");
    } else if (l.tokens[1].kind == Token::word) {
      // An unquoted letter is converted from UTF-8, and the result must be one byte.
      if (auto f = utf8ToBytes(l.tokens[1].text, r.code); !f.empty()) refuse(l.number, f);
    } else {
      refuse(l.number, "code needs its letter");
    }
    if (r.code.size() != 1) refuse(l.number, "the code letter is one character");
    std::set<std::string> given;
    size_t k = 2;
    while (k < l.tokens.size()) {
      std::string which = lower(l.tokens[k].text);
      if (l.tokens[k].kind != Token::word || (which != "on" && which != "off")) {
        refuse(l.number, "expected on or off, not '" + l.tokens[k].text + "'");
      }
      if (!given.insert(which).second) refuse(l.number, "'" + which + "' is given twice");
      std::string& seq = which == "on" ? r.on : r.off;
      ++k;
      while (k < l.tokens.size()) {
        const Token& t = l.tokens[k];
        if (t.kind == Token::quoted) {
          std::string part;
          if (auto f = decodeQuoted(t.text, part); !f.empty()) refuse(l.number, f);
          seq += part;
        } else if (t.kind == Token::word) {
          std::string up = t.text;
          for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          // A word on or off ends the sequence without being consumed; the outer loop reads it
          // next.
          if (up == "ON" || up == "OFF") break;
          if (auto it = controlNames().find(up); it != controlNames().end()) {
            seq += static_cast<char>(it->second);
          } else if (std::isdigit(static_cast<unsigned char>(t.text[0]))) {
            seq += static_cast<char>(parseInteger(l, k, "byte", 0, 255));
          } else {
            refuse(l.number, "'" + t.text + "' is no byte: write text in quotes, a number, " +
                                 "0xHH or a control name such as ESC");
          }
        } else {
          refuse(l.number, "unexpected '" + t.text + "' in a sequence");
        }
        ++k;
      }
    }
    if (auto e = pf::checkRecord(r); !e.empty()) refuse(l.number, e);
    // Each code letter is compared with every earlier record on the way.
    for (const pf::Record& prev : records) {
      if (prev.code == r.code) {
        refuse(l.number, "code letter '" + r.code + "' is defined twice (only the first is used)");
      }
    }
    records.push_back(std::move(r));
  }
  return pf::encodeFile(records);
}

}  // namespace

// Swaps the low three bits of the two nibbles, keeps bits 0x88, then flips bit 0x08. Example: 0x1E
// becomes 0x69, then 0x61.
uint8_t reverseAttribute(uint8_t a) {
  uint8_t r = static_cast<uint8_t>(((a >> 4) & 0x07) | ((a & 0x07) << 4) | (a & 0x88));
  return static_cast<uint8_t>(r ^ 0x08);
}

// Splits a drawn row into items, grouping consecutive units that share an attribute. Columns start
// at 1 and advance by each unit's width. The result is empty on success, else the first refusal,
// with out holding the items added until then.
std::string itemsFromRow(const std::vector<Unit>& units, int row, uint8_t ink,
                         std::vector<Item>& out) {
  out.clear();
  int column = 1;
  size_t i = 0;
  auto add = [&](std::optional<uint8_t> attr, int col, std::string text) -> std::string {
    // Column and row are stored as uint8_t, so a start past 255 is refused before the cast.
    if (col > 255) return "an item starts beyond column 255";
    if (text.size() > 255) return "an item of the row is longer than 255 bytes";
    out.push_back(Item{attr.value_or(ink), static_cast<uint8_t>(col), static_cast<uint8_t>(row),
                       std::move(text)});
    return {};
  };
  while (i < units.size()) {
    std::optional<uint8_t> attr = units[i].attr;
    size_t j = i;
    while (j < units.size() && units[j].attr == attr) ++j;
    if (attr) {
      // A run: one item, blanks and all.
      std::string text;
      int start = column;
      for (size_t k = i; k < j; ++k) {
        text += units[k].bytes;
        column += units[k].width;
      }
      if (auto f = add(attr, start, std::move(text)); !f.empty()) return f;
    } else {
      // Plain text: split at two or more blanks, trimmed.
      std::string text;
      // With one-cell units, "Name:  Bob" gives "Name:" at column 1 and "Bob" at column 8. A
      // single blank stays inside the text, and leading or trailing blanks are dropped.
      int start = 0, blanks = 0;
      for (size_t k = i; k < j; ++k) {
        const Unit& u = units[k];
        if (u.blank) {
          ++blanks;
        } else {
          if (!text.empty() && blanks >= 2) {
            if (auto f = add(std::nullopt, start, std::move(text)); !f.empty()) return f;
            text.clear();
          }
          if (text.empty()) {
            start = column;
          } else {
            text.append(static_cast<size_t>(blanks), ' ');
          }
          blanks = 0;
          text += u.bytes;
        }
        column += u.width;
      }
      if (!text.empty()) {
        if (auto f = add(std::nullopt, start, std::move(text)); !f.empty()) return f;
      }
    }
    i = j;
  }
  return {};
}

// Writes the units' bytes, putting three bytes, 0xFF, 0x02 and an attribute, before each change of
// attribute; a unit without one uses base. current starts unset, so leading plain units get no
// marker. Example: plain "ab" then "c" with 0x4F gives a, b, FF, 02, 4F, c.
std::string cellStringFromUnits(const std::vector<Unit>& units, uint8_t base) {
  std::string out;
  std::optional<uint8_t> current;
  for (const Unit& u : units) {
    if (u.attr != current) {
      out += '\xFF';
      out += '\x02';
      out += static_cast<char>(u.attr.value_or(base));
      current = u.attr;
    }
    out += u.bytes;
  }
  return out;
}

// Chooses the kind from the text after the last dot, in any case. "MAIN.MEN" is a menu file, while
// a name without a dot or with another extension gives nullopt.
std::optional<Kind> kindForFileName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext = lower(name.substr(dot + 1));
  if (ext == "dsw" || ext == "dsh" || ext == "afw" || ext == "afh") return Kind::windowFile;
  if (ext == "men") return Kind::menuFile;
  if (ext == "cfg" || ext == "def") return Kind::printerConfig;
  return std::nullopt;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::windowFile: return "window-file";
    case Kind::menuFile: return "menu-file";
    case Kind::printerConfig: return "printer-config";
  }
  // Reached only for a value outside the enum.
  return "";
}

// Splits the source, requires its first non-empty line to be exactly format and a kind, and hands
// the remaining lines to that kind's compiler. On success, out holds the kind, the format line and
// the bytes, and the result is empty. A refusal returns "file:line: reason", and out.kind and
// out.formatLine may already be set by then.
std::string compile(std::string_view source, const std::string& fileName, Compiled& out) {
  try {
    std::vector<Line> lines = splitLines(source);
    // A source holding only blanks and comments also counts as empty.
    if (lines.empty()) refuse(1, "the source is empty; it starts with: format window-file");
    const Line& first = lines[0];
    if (first.tokens[0].kind != Token::word || lower(first.tokens[0].text) != "format" ||
        first.tokens.size() != 2) {
      refuse(first.number, "a source starts with its format: format window-file, format "
                           "menu-file or format printer-config");
    }
    std::string kind = lower(first.tokens[1].text);
    out.formatLine = first.number;
    if (kind == "window-file") {
      out.kind = Kind::windowFile;
      out.bytes = compileWindowFile(lines, 1);
    } else if (kind == "menu-file") {
      out.kind = Kind::menuFile;
      out.bytes = compileMenuFile(lines, 1);
    } else if (kind == "printer-config") {
      out.kind = Kind::printerConfig;
      out.bytes = compilePrinterConfig(lines, 1);
    } else {
      refuse(first.number, "unknown format '" + first.tokens[1].text +
                               "' (window-file, menu-file, printer-config)");
    }
  } catch (const Refusal& r) {
    return fileName + ":" + std::to_string(r.line) + ": " + r.reason;
  }
  return {};
}

}  // namespace datac
