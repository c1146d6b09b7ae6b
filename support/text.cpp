/*
 * Text and number helpers shared by the programs. Widths are capped at kMaxTextLength, and padding
 * never shortens a text. Numbers are written and read with the country settings' separators.
 * Malformed or out-of-range input to a conversion gives 0 rather than an error. Case-insensitive
 * search uses foldUpper, which also folds some codes above 0x7F through a table, and the name
 * checks ask the platform layer about the file system.
 */
#include "support/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/files.h"
#include "platform/host.h"
#include "support/datetime.h"

namespace support {
namespace {

int capped(int n) { return std::min(n, kMaxTextLength); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole text in the form  [+|-] digits [. digits] [e [+|-] digits]  (digits on at
// least one side of the point).
bool isDecimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  // A lone sign or lone point such as "-" or "." is refused; "5." and ".5" pass.
  if (intDigits + fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    // An 'e' needs digits after it: "1e" and "1e+" are refused, "1e5" passes.
    if (expDigits == 0) return false;
  }
  // Anything left over, as in "1.2.3" or "12a", refuses the whole text.
  return i == s.size();
}

// foldUpper for 0x80-0xFF; 0 where the code stays as it is.
constexpr uint8_t kFoldHigh[128] = {
    // 0x80
    0, 0x9A, 0x90, 'A', 0x8E, 'A', 0x8F, 0x80, 'E', 'E', 'E', 'I', 'I', 'I', 0, 0,
    // 0x90
    0, 0x92, 0, 'O', 0x99, 'O', 'U', 'U', 'Y', 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    'A', 'I', 'O', 'U', 0xA5, 0, 'A', 'O', 0, 0, 0, 0, 0, 0, 0, 0,
};

}  // namespace

std::string fillText(int n, char c) {
  if (n <= 0) return {};
  return std::string(static_cast<size_t>(capped(n)), c);
}

std::string removeBlanks(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (char c : t)
    if (c != ' ') out += c;
  return out;
}

std::string trimRight(std::string_view t) {
  size_t end = t.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(t.substr(0, end + 1));
}

std::string trimLeft(std::string_view t) {
  size_t start = t.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(t.substr(start));
}

std::string padText(std::string_view t, int n, bool left) {
  n = capped(n);
  if (n <= 0 || t.size() >= static_cast<size_t>(n)) return std::string(t);
  std::string blanks(static_cast<size_t>(n) - t.size(), ' ');
  return left ? std::string(t) + blanks : blanks + std::string(t);
}

std::string centerText(std::string_view t, int n) {
  n = capped(n);
  if (n <= 0 || t.size() >= static_cast<size_t>(n)) return std::string(t);
  size_t extra = static_cast<size_t>(n) - t.size();
  // The odd blank goes after: "ab" in width 5 gives extra 3, one blank before and two after.
  size_t before = extra / 2;
  return std::string(before, ' ') + std::string(t) + std::string(extra - before, ' ');
}

bool isBlank(std::string_view t) { return t.find_first_not_of(' ') == std::string_view::npos; }

std::string intToText(int64_t v, int n) {
  return padText(std::to_string(v), n, false);
}

std::string groupedNumber(int64_t v) {
  // The magnitude is taken as unsigned, so the smallest int64_t value does not overflow when
  // negated.
  const std::string digits = std::to_string(v < 0 ? -static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
  std::string out = v < 0 ? "-" : "";
  const char sep = countrySettings().thousandsSeparator;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit with a multiple of three digits after it: 1234567 gives
    // "1,234,567" when the separator is ','.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return out;
}

std::string realToText(double x, int n, int d) {
  d = std::clamp(d, 0, 30);
  if (!std::isfinite(x)) x = 0;
  // Halves round away from zero (2.5 gives "3"), as people round by hand.
  double scale = std::pow(10.0, d);
  // Only values whose scaled magnitude is below 1e15 are rounded here; larger ones are left to
  // snprintf as they are.
  if (std::fabs(x) * scale < 1e15) x = std::round(x * scale) / scale;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", d, x);
  std::string t = buf;
  // A value that rounds to zero is written without a minus sign.
  if (t[0] == '-' && t.find_first_of("123456789") == std::string::npos) t.erase(0, 1);
  std::replace(t.begin(), t.end(), '.', countrySettings().decimalSeparator);
  return padText(t, n, false);
}

double textToReal(std::string_view t) {
  std::string s = removeBlanks(t);
  // Blanks are already gone and the country's decimal separator becomes '.', so "1 234,5" reads as
  // 1234.5 when the separator is ','.
  std::replace(s.begin(), s.end(), countrySettings().decimalSeparator, '.');
  if (!isDecimalNumber(s)) return 0;
  // from_chars does not accept a leading '+', so it is skipped.
  size_t start = s[0] == '+' ? 1 : 0;
  double x = 0;
  auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + s.size(), x);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(x)) return 0;
  return x;
}

int32_t textToInt(std::string_view t) {
  std::string s = removeBlanks(t);
  size_t start = (!s.empty() && s[0] == '+') ? 1 : 0;
  // Without this check, "+-5" would reach from_chars as "-5" and be read as -5.
  if (start == 1 && s.size() > 1 && s[1] == '-') return 0;
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + s.size(), v);
  // Empty text, trailing characters ("12x") or a value beyond int32_t ("3000000000") all give 0.
  if (s.size() == start || ec != std::errc() || ptr != s.data() + s.size()) return 0;
  return v;
}

std::string insertBeforeText(std::string_view c, std::string_view t) {
  size_t at = t.find_first_not_of(' ');
  // For an all-blank text, c is appended at the end.
  if (at == std::string_view::npos) at = t.size();
  std::string out(t);
  out.insert(at, c);
  return out;
}

int32_t maxLong(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t minLong(int32_t a, int32_t b) { return a < b ? a : b; }

void clearScreenLine(int r) {
  if (!platform::hostInstalled() || !platform::host().console) return;
  platform::Console& con = *platform::host().console;
  // Rows and columns count from 1, and a row outside the console is ignored.
  if (r < 1 || r > con.rows()) return;
  for (int c = 1; c <= con.columns(); ++c) con.at(c, r) = platform::Cell{' ', con.textAttribute()};
  con.setCursorPosition(1, r);
}

bool acceptAny(const std::string&) { return true; }

bool acceptYesNo(const std::string& answer) {
  // Only the first character is checked, and only capitals count, so "yes" is refused.
  return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'N');
}

void noAction() {}

uint8_t foldUpper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  if (c >= 0x80) {
    uint8_t f = kFoldHigh[c - 0x80];
    // A 0 entry, which every unlisted code has, leaves the code unchanged.
    return f ? f : c;
  }
  return c;
}

long findFolded(const char* buffer, size_t length, std::string_view pattern) {
  // An empty pattern, or one longer than the buffer, is never found.
  if (pattern.empty() || pattern.size() > length || buffer == nullptr) return -1;
  auto fold = [](char c) { return foldUpper(static_cast<uint8_t>(c)); };
  for (size_t at = 0; at + pattern.size() <= length; ++at) {
    size_t k = 0;
    while (k < pattern.size() && fold(buffer[at + k]) == fold(pattern[k])) ++k;
    if (k == pattern.size()) return static_cast<long>(at);
  }
  return -1;
}

long findFolded(std::string_view buffer, std::string_view pattern) {
  return findFolded(buffer.data(), buffer.size(), pattern);
}

bool directoryExists(const std::string& path) {
  std::string p = path.empty() ? std::string(".") : platform::resolveExisting(path);
  return platform::examinePath(p).directory;
}

bool validFileName(std::string_view name) {
  // Only the part before the first '.' is checked, so the extension is not checked and an empty
  // name passes.
  std::string_view part = name.substr(0, name.find('.'));
  static constexpr std::string_view kRefused = "\"*+,./:;<=>?[\\]^|";
  for (char ch : part) {
    auto c = static_cast<uint8_t>(ch);
    if (c < 33 || c > 126 || kRefused.find(ch) != std::string_view::npos) return false;
  }
  return true;
}

bool validPlainName(std::string_view name) {
  constexpr size_t kMaxLength = 8;
  // Letters, digits, '-' and '_' only, at most 8 of them; an empty name passes.
  if (name.size() > kMaxLength) return false;
  for (char ch : name) {
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    const bool digit = ch >= '0' && ch <= '9';
    if (!letter && !digit && ch != '-' && ch != '_') return false;
  }
  return true;
}

bool fileFound(const std::string& name) {
  if (isBlank(name)) return false;
  const platform::PathInfo info = platform::examinePath(platform::resolveExisting(name));
  return info.exists && !info.directory;
}

}  // namespace support
