/*
 * Turns the readable demo source into finished movie records and memo buffers, in two passes. The
 * first pass reads the text line by line and groups lines into blocks, one per movie, with blank
 * lines ending a block and '#' lines skipped. Each "NAME value" line is checked against its
 * field's layout: it must convert to code page 437, fit the capacity, be all digits for kind 'N',
 * and appear in the field's list where there is one. The second pass builds one record per block,
 * sets its movie number and wraps its MEMO paragraphs into the memo buffer. Every problem is
 * collected as "name:line: reason" and parsing carries on, so one run reports them all.
 */
#include <algorithm>
#include <map>
#include <optional>

#include "catalog/memochain.h"
#include "catalog/setuprecord.h"
#include "platform/cp437.h"
#include "support/text.h"
#include "tools/mkdemo/demo.h"

namespace mkdemo {

namespace {

using catalog::MovieField;

// The index in kFieldLayouts is cast to MovieField, so the enum must follow the table's order.
std::optional<MovieField> fieldByName(std::string_view name) {
  for (size_t i = 0; i < catalog::kFieldLayouts.size(); ++i)
    if (catalog::kFieldLayouts[i].name == name) return static_cast<MovieField>(i);
  return std::nullopt;
}

// The loop runs while start equals the size, so an empty entry after a trailing bar is still
// compared. For example, "A|B" with "B" first compares "A", then start becomes 2 and bar runs to
// the end, so "B" matches.
bool isListed(std::string_view list, std::string_view value) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string_view::npos) bar = list.size();
    if (list.substr(start, bar - start) == value) return true;
    start = bar + 1;
  }
  return false;
}

// The list a field's value must come from, or empty.
std::string listOf(MovieField f) {
  // Categories come from the default setup, not from any setup stored in a catalogue.
  switch (f) {
    case MovieField::Rating: return std::string(catalog::kRatingList);
    case MovieField::Critics: return std::string(catalog::kCriticsList);
    case MovieField::Speed: return std::string(catalog::kSpeedList);
    case MovieField::Cat: return catalog::categoryList(catalog::defaultSetup());
    default: return {};
  }
}

// Word-wraps one paragraph into lines of at most width characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end;
    // An empty word happens only when trailing spaces end the text.
    if (word.empty()) break;
    // With width 10, a 25-character word gives two 10-character lines and leaves 5 characters to
    // start the next line.
    while (word.size() > width) {  // a word longer than a line is cut
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      }
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ' + word;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  // An empty paragraph still yields one empty line, so a bare MEMO line uses up a memo line.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

struct Block {
  int line = 0;
  std::map<MovieField, std::string> values;  // code page 437
  std::vector<std::string> memoParagraphs;
};

}  // namespace

ParseResult parseDemoSource(std::string_view text, const std::string& sourceName) {
  ParseResult out;
  auto fail = [&](int line, const std::string& reason) {
    out.errors.push_back(sourceName + ":" + std::to_string(line) + ": " + reason);
  };

  std::vector<Block> blocks;
  std::optional<Block> current;
  int lineNo = 0;
  size_t pos = 0;
  // Using "<=" reads a last line that has no '\n'. Breaking when eol reaches the end stops a
  // further empty pass.
  while (pos <= text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string line(text.substr(pos, eol - pos));
    pos = eol + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = support::trimLeft(support::trimRight(line));
    if (trimmed.empty()) {
      // A blank line closes the open block, so consecutive blank lines create no empty movies.
      if (current) blocks.push_back(std::move(*current)), current.reset();
      if (eol == text.size()) break;
      continue;
    }
    if (trimmed[0] == '#') {
      if (eol == text.size()) break;
      continue;
    }
    if (line.find('\t') != std::string::npos) {
      fail(lineNo, "tab character (use spaces)");
      continue;
    }
    size_t nameEnd = trimmed.find(' ');
    const std::string name = trimmed.substr(0, nameEnd);
    std::string value =
        nameEnd == std::string::npos ? std::string() : support::trimLeft(trimmed.substr(nameEnd));
    const std::string cp = platform::utf8ToCp437(value);
    // A character outside code page 437 shows up as an extra '?' after conversion, while '?'
    // characters written in the source match on both sides.
    if (std::count(cp.begin(), cp.end(), '?') != std::count(value.begin(), value.end(), '?')) {
      fail(lineNo, "a character that code page 437 does not have");
      continue;
    }
    // A block's line is that of its first accepted line, and errors about the whole movie cite it.
    if (!current) current = Block{lineNo, {}, {}};
    if (name == "MEMO") {
      current->memoParagraphs.push_back(cp);
      continue;
    }
    const auto field = fieldByName(name);
    if (!field || *field == MovieField::Comment) {
      fail(lineNo, "unknown field \"" + name + "\"");
      continue;
    }
    if (current->values.count(*field)) {
      fail(lineNo, name + " given twice for one movie");
      continue;
    }
    const catalog::FieldLayout& layout = catalog::layoutOf(*field);
    // The capacity is checked on the converted text, so a multi-byte UTF-8 character counts as
    // one.
    if (static_cast<int>(cp.size()) > layout.capacity) {
      fail(lineNo, name + " is longer than " + std::to_string(layout.capacity) + " characters");
      continue;
    }
    if (layout.kind == 'N' && !std::all_of(cp.begin(), cp.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      fail(lineNo, name + " takes digits only");
      continue;
    }
    const std::string list = listOf(*field);
    // List entries are stored at full field width, so the value is padded to the capacity before
    // it is looked up.
    if (!list.empty() && !isListed(list, support::padText(cp, layout.capacity, true))) {
      fail(lineNo, name + " \"" + value + "\" is not one of its list's values");
      continue;
    }
    current->values[*field] = cp;
  }
  if (current) blocks.push_back(std::move(*current));

  // The records, numbered in order unless a movie gives its own number.
  const catalog::MemoGeometry& g = catalog::catalogueMemoGeometry();
  // Records the line of the movie that took each number, for the duplicate message.
  std::map<long, int> numbersUsed;
  long nextNumber = 1;
  for (const Block& b : blocks) {
    if (!b.values.count(MovieField::Title)) {
      fail(b.line, "movie without a TITLE");
      continue;
    }
    DemoMovie m;
    m.line = b.line;
    // These defaults are set before the block's values, so TAPENO or COLOR in the source replace
    // them.
    catalog::blankRecord(m.record);
    m.record.setStatus(catalog::kStatusInUse);
    m.record.set(MovieField::TapeNo, "000000");
    m.record.set(MovieField::Color, "C ");
    long number = nextNumber;
    for (const auto& [field, value] : b.values) {
      const catalog::FieldLayout& layout = catalog::layoutOf(field);
      // An empty MOVNO gives 0, which is refused below.
      if (field == MovieField::MovNo) number = value.empty() ? 0 : std::stol(value);
      if (layout.kind == 'N')
        m.record.set(field, support::intToText(value.empty() ? 0 : std::stol(value), layout.capacity));
      else
        m.record.set(field, support::padText(value, layout.capacity, true));
    }
    if (number < 1) {
      fail(b.line, "movie number 0");
      continue;
    }
    if (numbersUsed.count(number)) {
      fail(b.line, "movie number " + std::to_string(number) + " already used by the movie at line " +
                       std::to_string(numbersUsed[number]));
      continue;
    }
    numbersUsed[number] = b.line;
    m.record.set(MovieField::MovNo, support::intToText(number, 7));
    // Numbering continues after the highest number seen so far. For example, unnumbered, then 10,
    // then unnumbered gives 1, 10, 11, and a later explicit 5 leaves the next free number at 12.
    nextNumber = std::max(nextNumber, number + 1);

    m.memo = catalog::blankMemoBuffer();
    int memoLine = 0;
    bool tooLong = false;
    for (const std::string& paragraph : b.memoParagraphs) {
      for (const std::string& l : wrap(paragraph, static_cast<size_t>(g.width))) {
        if (memoLine >= g.lines) {
          tooLong = true;
          break;
        }
        // Memo line n starts at n times the width. Wrapped lines never exceed the width, so a line
        // cannot run into the next one.
        m.memo.replace(static_cast<size_t>(memoLine * g.width), l.size(), l);
        ++memoLine;
      }
    }
    // A movie that fails any check is left out, and the rest are still checked.
    if (tooLong) {
      fail(b.line, "memo longer than " + std::to_string(g.lines) + " lines");
      continue;
    }
    out.movies.push_back(std::move(m));
  }
  // When there are errors the movie list is partial, and callers must test ok().
  return out;
}

}  // namespace mkdemo
