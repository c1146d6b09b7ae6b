/*
 * Turns compact field pictures into expanded ones, counts their data positions, and merges stored
 * values with the picture literals to give display text. ExpandPicture feeds every other routine:
 * data length, numeric shape and formatting all work on its output. FormatField chains the whole
 * path, expanding the picture, checking the length, formatting and cutting. It formats even when
 * the check fails. The length check and numeric formatting read shared field settings and the
 * country's decimal separator, and a failed check sets the shared mismatch flag.
 */
#include "screen/picture.h"

#include <algorithm>
#include <string>

#include "platform/host.h"
#include "screen/fieldeditor.h"
#include "screen/video.h"
#include "support/datetime.h"
#include "support/text.h"

namespace screen {

namespace {

constexpr int kMaxExpanded = 255;   // the capacity of every text of the system
constexpr uint8_t kMismatchAttr = 0x8C;
constexpr int kMismatchPauseMs = 2000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Screen line 1, straight onto the screen, cut to the screen's width.
void writeLineOne(const std::string& text) {
  WriteText(text.substr(0, static_cast<size_t>(Columns())), kMismatchAttr, 1, 1, nullptr);
}

// Without a host clock the pause is skipped, and the report lines follow each other at once.
void pause(int ms) {
  if (platform::hostInstalled() && platform::host().clock) platform::host().clock->sleepMs(ms);
}

}  // namespace

bool IsPlaceholder(char c) {
  switch (c) {
    case '#': case 'A': case 'B': case 'L': case 'S': case 'U': case 'X': case 'Z':
      return true;
    default:
      return false;
  }
}

// A separator of 0 means the country settings give none.
char DecimalSeparator() {
  char sep = support::countrySettings().decimalSeparator;
  return sep != 0 ? sep : '.';
}

bool IsNumericType(char type) { return type == 'N' || type == 'n'; }

// Example: "3#.2#" expands to "###.##"; "2X3" expands to "XX", because the trailing count has
// nothing to repeat.
std::string ExpandPicture(std::string_view picture) {
  picture = picture.substr(0, std::min<size_t>(picture.size(), kMaxPictureLength));
  std::string out;
  int count = -1;  // -1: no count pending
  for (char c : picture) {
    if (isDigit(c)) {
      // Anything from 256 on is refused; stop growing long before overflow.
      count = std::min((count < 0 ? 0 : count) * 10 + (c - '0'), 1000);
      continue;
    }
    if (count < 0) {
      out.push_back(c);
    } else {
      // A count of 0 is refused only when a character follows it; a run of digits is one count, so
      // "012A" is twelve A.
      if (count == 0 || count >= 256) return std::string(kBadPicture);
      out.append(static_cast<size_t>(count), c);
      count = -1;
    }
  }
  // A trailing count is otherwise dropped, but a trailing 0 or an oversized count still gives BAD
  // PIC.
  if (count == 0 || count >= 256) return std::string(kBadPicture);
  // Counts up to 255 each can add up to more than 255 across the picture; the excess is cut here.
  if (out.size() > kMaxExpanded) out.resize(kMaxExpanded);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

int ExpandedDataLength(std::string_view expandedPicture, char type) {
  // Example: "###.##" has five placeholders; for type 'N' the separator adds one, giving 6, the
  // stored length with the decimal point.
  int n = static_cast<int>(std::count_if(expandedPicture.begin(), expandedPicture.end(), IsPlaceholder));
  if (IsNumericType(type) && expandedPicture.find(DecimalSeparator()) != std::string_view::npos) ++n;
  return n;
}

int PictureDataLength(std::string_view picture, char type) {
  return ExpandedDataLength(ExpandPicture(picture), type);
}

NumericShape NumericPictureShape(std::string_view expandedPicture) {
  NumericShape shape;
  shape.width = static_cast<int>(expandedPicture.size());
  size_t sep = expandedPicture.find(DecimalSeparator());
  // Example: "###.##" gives width 6 and 2 decimals; with no separator decimals stays 0.
  if (sep != std::string_view::npos) shape.decimals = static_cast<int>(expandedPicture.size() - sep - 1);
  return shape;
}

std::string NumericFieldValue(double value, std::string_view expandedPicture) {
  NumericShape shape = NumericPictureShape(expandedPicture);
  return support::realToText(value, shape.width, shape.decimals);
}

bool CheckFieldPicture(std::string_view value, std::string_view expandedPicture, char type) {
  // With the check off, nothing is reported and the mismatch flag is left as it is.
  if (!fieldSettings().lengthCheck) return true;
  const int count = ExpandedDataLength(expandedPicture, type);
  const int length = static_cast<int>(value.size());
  // A picture with no placeholders fails even for an empty value, since both counts are 0.
  if (length == count && count != 0) return true;

  writeLineOne("Field / Picture MISMATCH.  Field Len = " + std::to_string(length) +
               "  Picture Indicates Len = " + std::to_string(count));
  pause(kMismatchPauseMs);
  support::clearScreenLine(1);
  // A long picture shows only the value, up to 80 characters; a short one shows value and picture,
  // each cut to 38, in quotes.
  if (count > 37) {
    writeLineOne(std::string(value.substr(0, 80)));
  } else {
    writeLineOne("\"" + std::string(value.substr(0, 38)) + "\",\"" +
                 std::string(expandedPicture.substr(0, 38)) + "\"");
  }
  pause(kMismatchPauseMs);
  support::clearScreenLine(1);
  // The flag is only ever set here; nothing in this file clears it.
  fieldSettings().mismatch = true;
  return false;
}

std::string FormatExpandedField(std::string_view value, char type, std::string_view expanded,
                                bool sound) {
  const int length = static_cast<int>(expanded.size());
  if (IsNumericType(type)) {
    double number = support::textToReal(value);
    std::string text = NumericFieldValue(number, expanded);
    // The value must be exactly what NumericFieldValue would produce for its own number, so a
    // value with the wrong width or decimals gives ERR.
    if (text != value) {
      if (sound) support::tone(1000, 0.1);
      return support::padText("ERR", length, true);
    }
    // A Z anywhere in the picture blanks a zero value over the whole width.
    if (expanded.find('Z') != std::string_view::npos && number == 0) return std::string(static_cast<size_t>(length), ' ');
    return text;
  }
  // An all-blank character value shows as blanks, and literals in the picture are hidden too.
  if (fieldSettings().blankEmpty && support::isBlank(value)) return std::string(static_cast<size_t>(length), ' ');
  std::string out;
  out.reserve(expanded.size());
  size_t next = 0;
  // Placeholders take value characters in order, and literals are copied. Example: value "1234"
  // under "##-##" gives "12-34"; a shorter value leaves blanks.
  for (char p : expanded) {
    if (IsPlaceholder(p)) {
      out.push_back(next < value.size() ? value[next] : ' ');
      ++next;
    } else {
      out.push_back(p);
    }
  }
  return out;
}

std::string CutField(std::string_view text, int first, int count) {
  if (count <= 0) return std::string(text);
  if (first < 1) first = 1;
  // A first below 1 counts as 1; a start past the end gives an empty text. Example: ("ABCDEF", 2,
  // 3) gives "BCD".
  if (static_cast<size_t>(first) > text.size()) return {};
  return std::string(text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(count)));
}

std::string FormatField(std::string_view value, char type, int first, int count,
                        std::string_view picture) {
  std::string expanded = ExpandPicture(picture);
  // A failed length check is reported; the value is formatted all the same.
  CheckFieldPicture(value, expanded, type);
  return CutField(FormatExpandedField(value, type, expanded, true), first, count);
}

}  // namespace screen
