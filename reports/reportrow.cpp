/*
 * Builds the printed rows of a report field by field and writes them out. A ReportRow holds a
 * first line and continuation lines. addField appends each field at a fixed width to every line,
 * and wrapped text goes onto the lines below. formatField, helped by formatNumeric, turns a value
 * and its picture into text. flushRow writes the row through writeReportText, calling the line
 * hook before each line, and then clearRow readies the row for reuse. One static RowState holds
 * what these share: rowEmpty, the line hook, the continuation rule and the continuation narrowing.
 */
#include "reports/reportrow.h"

#include <algorithm>

#include "catalog/memochain.h"
#include "reports/printer.h"
#include "screen/picture.h"
#include "support/text.h"

namespace reports {

namespace {

RowState& state() {
  static RowState s;
  return s;
}

// False for an empty or all-blank text.
bool hasText(std::string_view t) { return t.find_first_not_of(' ') != std::string_view::npos; }

// Called before every line written, so the hook can start a page first.
void runLineHook() {
  if (state().lineHook) state().lineHook();
}

// Cuts or pads to exactly width characters; a negative width gives "".
std::string pad(std::string_view t, int width) {
  std::string s(t.substr(0, static_cast<size_t>(std::max(0, width))));
  s.resize(static_cast<size_t>(std::max(0, width)), ' ');
  return s;
}

// ---- the numeric side of formatField ----

std::string formatNumeric(std::string pic, std::string value) {
  // '*' fills leading blanks with asterisks and '@' fills them with zeros. '$' is taken out here
  // and put in front of the result at the end.
  const bool asterisk = pic.find('*') != std::string::npos;
  const bool zero = pic.find('@') != std::string::npos;
  const size_t dollar = pic.find('$');
  const bool currency = dollar != std::string::npos;
  if (currency) pic.erase(dollar, 1);

  bool leadingSign = false, trailingSign = false, alwaysSign = false;
  // A sign at either end of the picture gives the sign a place of its own, and '+' shows it even
  // for positive values.
  if (!pic.empty() && (pic.front() == '+' || pic.front() == '-')) {
    leadingSign = true;
    alwaysSign = pic.front() == '+';
    pic.erase(0, 1);
  }
  if (!pic.empty() && (pic.back() == '+' || pic.back() == '-')) {
    trailingSign = true;
    alwaysSign = alwaysSign || pic.back() == '+';
    pic.pop_back();
  }

  const size_t minus = value.find('-');
  const bool negative = minus != std::string::npos;
  // The minus sign is blanked only when the picture places the sign; otherwise it stays among the
  // digits.
  if (negative && (leadingSign || trailingSign)) value[minus] = ' ';

  // Only blanks before the first other character are filled: "  12" with '*' gives "**12".
  if (asterisk || zero) {
    for (char& c : value) {
      if (c != ' ') break;
      c = asterisk ? '*' : '0';
    }
  }

  std::string out;
  size_t next = 0;
  bool digitsStarted = false;
  // Commas appear only when the value is shorter than the picture, and before the first digit they
  // become blanks unless there is fill. For "#,###", "1234" gives "1,234" and "  12" gives "
  // 12".
  const bool shorter = value.size() < pic.size();
  for (char p : pic) {
    if (p == '#' || p == '*' || p == '.' || p == '@') {
      const char c = next < value.size() ? value[next] : ' ';
      ++next;
      if (c != ' ') digitsStarted = true;
      out += c;
    } else if (p == ',' && shorter) {
      out += (digitsStarted || asterisk || zero) ? ',' : ' ';
    }
  }
  // Characters beyond the picture's digit places are appended, so nothing is lost.
  if (next < value.size()) out += value.substr(next);

  if (leadingSign) {
    if (alwaysSign || negative) {
      out = support::insertBeforeText(negative ? "-" : "+", out);
    } else {
      // Without a sign to show, a blank keeps the sign's place.
      out.insert(0, 1, ' ');
    }
  }
  if (trailingSign) out += (negative ? '-' : (alwaysSign ? '+' : ' '));
  if (currency) out = support::insertBeforeText("$", out);
  return out;
}

void writeLine(std::string_view line) { writeReportText(line, true); }

// n for a picture "nX" (1 <= n <= 255), else 0.
int simpleTextPicture(std::string_view picture) {
  // "12X" gives 12, while "X", "0X", "256X" and "1234X" give 0.
  if (picture.size() < 2 || picture.size() > 4 || picture.back() != 'X') return 0;
  int n = 0;
  for (size_t i = 0; i + 1 < picture.size(); ++i) {
    const char c = picture[i];
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 255 ? n : 0;
}

}  // namespace

// Adds shift blanks, then keeps the first keep characters (all when keep is negative). It then
// drops one blank at the 1-based position dropBlankAt: "AB CD" with shift 2 and dropBlankAt 5
// gives "  ABCD".
std::string continuationLine(const std::string& line, const ContinuationRule& rule) {
  std::string out(static_cast<size_t>(std::max(0, rule.shift)), ' ');
  out.append(line, 0, rule.keep < 0 ? line.size() : std::min(line.size(), static_cast<size_t>(rule.keep)));
  const size_t at = static_cast<size_t>(rule.dropBlankAt);
  if (at > 0 && at <= out.size() && out[at - 1] == ' ') out.erase(at - 1, 1);
  return out;
}

RowState& rowState() { return state(); }

void startReportRows() { state() = RowState{}; }

std::string formatField(std::string_view value, std::string_view picture, int width, char align) {
  // The common picture of the reports, a count and "X" (or none at all), takes the
  // value's first n characters padded with blanks: no picture to expand.
  if (align != 'F') {
    // Without a picture, n is the clamped width. A picture other than "nX" gives 0 and takes the
    // full path below.
    const int n = picture.empty() ? std::clamp(width, 0, kMaxFieldWidth) : simpleTextPicture(picture);
    if (n > 0) {
      std::string text(value.substr(0, static_cast<size_t>(n)));
      text.resize(static_cast<size_t>(n), ' ');
      // When aligned left, or when n already fills the width, the text is only padded to width.
      if (align == 'L' || static_cast<int>(text.size()) >= width) {
        if (static_cast<int>(text.size()) < width) text.resize(static_cast<size_t>(width), ' ');
        return text;
      }
      return align == 'C' ? support::centerText(text, width)
                          : align == 'R' ? support::padText(text, width, false) : support::padText(text, width, true);
    }
  }

  // 1. The picture.
  std::string pic;
  if (picture.empty()) {
    // No picture means width places of 'X'.
    pic.assign(static_cast<size_t>(std::clamp(width, 0, kMaxFieldWidth)), 'X');
  } else {
    pic = screen::ExpandPicture(picture);
  }
  if (pic.empty()) pic = "X";

  // 2. "<" and ">".
  std::string v(value);
  // A leading '<' trims the value's left blanks first; a trailing '>' trims the result's right
  // blanks afterwards.
  if (pic.front() == '<') {
    v = support::trimLeft(v);
    pic.erase(0, 1);
  }
  bool trimAfter = false;
  if (!pic.empty() && pic.back() == '>') {
    pic.pop_back();
    trimAfter = true;
  }

  // 3.-4. Text or number.
  std::string text;
  // Any 'X' makes it a text picture, and other picture characters are copied as they stand:
  // "XX-XX" with "1234" gives "12-34".
  if (pic.find('X') != std::string::npos) {
    if (align == 'F') {
      text = v;
    } else {
      size_t next = 0;
      for (char p : pic) {
        if (p == 'X') {
          text += next < v.size() ? v[next] : ' ';
          ++next;
        } else {
          text += p;
        }
      }
    }
  } else {
    text = formatNumeric(pic, v);
  }

  // 5.
  if (trimAfter) text = support::trimRight(text);

  // 6. Justify.
  switch (align) {
    case 'C': return support::centerText(text, width);
    case 'R': return support::padText(text, width, false);
    case 'F': {
      // Fill repeats the first character of the text: "=" with width 5 gives "=====".
      const char c = text.empty() ? ' ' : text[0];
      return std::string(static_cast<size_t>(std::clamp(width, 0, kMaxFieldWidth)), c);
    }
    default: return support::padText(text, width, true);
  }
}

std::vector<std::string> wrapPieces(std::string_view text, int width, int restWidth) {
  // Right blanks are trimmed first. The first piece may take width characters and later ones
  // restWidth, with each later piece's leading blanks skipped.
  const std::string t = support::trimRight(text);
  std::vector<std::string> pieces;
  width = std::max(1, width);
  restWidth = std::max(1, restWidth);
  size_t pos = 0;
  const size_t n = t.size();
  // Text that fits gives a single piece, which may be empty.
  if (n <= static_cast<size_t>(width)) return {t};
  while (pos < n) {
    if (!pieces.empty()) {
      while (pos < n && t[pos] == ' ') ++pos;
      if (pos >= n) break;
    }
    const size_t limit = static_cast<size_t>(pieces.empty() ? width : restWidth);
    if (n - pos <= limit) {
      pieces.push_back(t.substr(pos));
      break;
    }
    // The longest piece that ends before a blank or with a hyphen and fits.
    size_t end = 0;
    // Searches back from pos + limit, which lies inside t because more than limit characters
    // remain. "ABC DEF GHI" at width 5 gives "ABC", "DEF" and "GHI".
    for (size_t i = pos + limit; i > pos; --i) {
      if (t[i] == ' ') {
        end = i;  // the piece ends before the blank
        break;
      }
      // i - 1 > pos keeps a hyphen at the very start of a piece from ending it.
      if (t[i - 1] == '-' && i - 1 > pos) {
        end = i;  // the piece ends with the hyphen
        break;
      }
    }
    // Only blanks before the break point: nothing to keep there, take the rest.
    if (end > pos && !hasText(std::string_view(t).substr(pos, end - pos))) end = 0;
    // No break point was found, so the piece is cut at the limit.
    if (end == 0) end = pos + limit;  // one word longer than the line: cut hard
    pieces.push_back(t.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

void addField(ReportRow& row, std::string_view value, std::string_view picture, int width, char align, bool wrap,
              std::string_view modeLetters) {
  RowState& s = state();
  s.rowEmpty = false;
  // Most fields of a report: left-aligned through "nX" (or no picture), no print modes,
  // nothing to wrap. Their text goes straight into the row.
  if (align == 'L' && modeLetters.empty()) {
    // This path takes only "nX" or no picture, and with wrapping only when the used text fits.
    const int n = picture.empty() ? std::clamp(width, 0, kMaxFieldWidth) : simpleTextPicture(picture);
    const int capped = std::clamp(width, 0, wrap ? kMaxWrapWidth : kMaxFieldWidth);
    const std::string_view shown = value.substr(0, static_cast<size_t>(std::max(0, n)));
    // find_last_not_of gives npos for blank text, and npos + 1 wraps to 0.
    const size_t used = shown.find_last_not_of(' ') + 1;  // 0 for a blank text
    if (n > 0 && (!wrap || used <= static_cast<size_t>(capped))) {
      const auto w = static_cast<size_t>(capped);
      std::string& first = row.lines[0];
      const size_t taken = std::min(shown.size(), w);
      first.append(shown.data(), taken);
      first.append(w - taken, ' ');
      // The other lines get blanks of the same width so the columns stay aligned.
      for (size_t i = 1; i < row.lines.size(); ++i) row.lines[i].append(w, ' ');
      row.width += capped;
      return;
    }
  }
  const std::string text = formatField(value, picture, width, align);
  // Fill text is never wrapped.
  if (align == 'F') wrap = false;
  width = std::clamp(width, 0, wrap ? kMaxWrapWidth : kMaxFieldWidth);

  // Printer codes surround the field but are not counted in width or row.width.
  const std::string on = modeLetters.empty() ? std::string() : printerCodesOf(modeLetters, true);
  const std::string off = modeLetters.empty() ? std::string() : printerCodesOf(modeLetters, false);
  const auto w = static_cast<size_t>(width);
  if (wrap && text.size() > w) {
    // Continuation pieces are narrower by continuationNarrowing, but at least 1 character.
    const std::vector<std::string> pieces = wrapPieces(text, width, std::max(1, width - s.continuationNarrowing));
    while (row.lines.size() < pieces.size()) row.lines.emplace_back(static_cast<size_t>(row.width), ' ');
    row.lines[0] += on + pad(pieces[0], width) + off;
    for (size_t i = 1; i < row.lines.size(); ++i) {
      if (i < pieces.size() && hasText(pieces[i])) {
        row.lines[i] += on + pad(pieces[i], width) + off;
        // continued is set only when a later piece has text, so flushRow otherwise writes the
        // first line alone.
        row.continued = true;
      } else {
        row.lines[i].append(w, ' ');
      }
    }
  } else {
    std::string& first = row.lines[0];
    first += on;
    // Text longer than the width is cut there.
    first.append(text, 0, std::min(text.size(), w));
    if (text.size() < w) first.append(w - text.size(), ' ');
    first += off;
    for (size_t i = 1; i < row.lines.size(); ++i) row.lines[i].append(w, ' ');
  }
  row.width += width;
}

void clearRow(ReportRow& row) {
  // The lines keep their memory for the next row.
  row.lines.resize(3);
  for (std::string& line : row.lines) line.clear();
  row.width = 0;
  row.continued = false;
  state().rowEmpty = true;
}

void flushRow(ReportRow& row) {
  RowState& s = state();
  // Nothing is written for an empty row or an empty first line, but the row is cleared either way.
  if (!s.rowEmpty && !row.lines[0].empty()) {
    // The line hook may start a page, whose headings are built in rows of their own
    // (never in the row being printed).
    const std::vector<std::string>& lines = row.lines;
    const ContinuationRule& rule = s.continuation;
    const size_t count = row.continued ? lines.size() : 1;
    for (size_t i = 0; i < count; ++i) {
      // A continuation line that is all blank is skipped, along with its hook call.
      if (i > 0 && !hasText(lines[i])) continue;
      runLineHook();
      // The second line is always adjusted by the rule; later lines only when furtherLines is set.
      const bool adjusted = i == 1 || (i > 1 && rule.furtherLines);
      writeLine(adjusted ? continuationLine(lines[i], rule) : lines[i]);
    }
  }
  clearRow(row);
}

void blankLines(int n) {
  for (int i = 0; i < n; ++i) {
    runLineHook();
    writeLine("");
  }
}

void printTextBlock(std::string_view text, int sourceLineWidth, std::string_view picture, char align, int frameWidth,
                    std::string_view modeLetters, int margin) {
  const std::string on = printerCodesOf(modeLetters, true);
  if (!on.empty()) writeReportText(on, false);

  // The text is cut to the memo buffer size, and blank text prints only the printer codes.
  const std::string_view body = text.substr(0, std::min<size_t>(text.size(), catalog::kMemoBufferSize));
  const size_t last = body.find_last_not_of(' ');
  if (last != std::string_view::npos) {
    const std::string pic = screen::ExpandPicture(picture);
    const int width = std::max(1, static_cast<int>(pic.size()));
    int indent = 0;
    // For a 60-column frame and a 40-character picture, 'C' indents 10 and 'R' indents 20; a
    // negative indent becomes 0.
    if (align == 'C') indent = (frameWidth - width) / 2;
    if (align == 'R') indent = frameWidth - width;
    indent = std::max(0, indent);
    const std::string prefix(static_cast<size_t>(margin + indent), ' ');

    const std::string_view used = body.substr(0, last + 1);
    // Each sourceLineWidth-character slice is wrapped on its own, and with 0 the whole text forms
    // one slice.
    const size_t step = sourceLineWidth > 0 ? static_cast<size_t>(sourceLineWidth) : used.size();
    for (size_t start = 0; start < used.size(); start += step) {
      const std::string_view source = used.substr(start, step);
      for (const std::string& piece : wrapPieces(source, width, width)) {
        runLineHook();
        writeLine(prefix + pad(piece, width));
      }
    }
  }

  // The off codes are written even when no text was printed.
  const std::string off = printerCodesOf(modeLetters, false);
  if (!off.empty()) writeReportText(off, false);
}

}  // namespace reports
