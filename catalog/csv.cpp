// CSV files and their text in UTF-8.
#include "catalog/csv.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/cp437.h"

namespace catalog::csv {

namespace {

// The UTF-8 bytes of every code page byte's glyph.
struct Utf8Glyph {
  std::array<char, 4> bytes{};
  uint8_t length = 0;
};

const std::array<Utf8Glyph, 256>& glyphs() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::string s;
      platform::appendUtf8(s, platform::cp437ToUnicode(static_cast<uint8_t>(b)));
      t[static_cast<size_t>(b)].length = static_cast<uint8_t>(s.size());
      std::memcpy(t[static_cast<size_t>(b)].bytes.data(), s.data(), s.size());
    }
    return t;
  }();
  return table;
}

// Every character of the Basic Multilingual Plane to the code page byte whose glyph it
// is, 0 for none. Byte 0 also shows as a space; a space is always stored as 0x20.
const std::array<uint8_t, 0x10000>& codePageBytes() {
  static const std::unique_ptr<std::array<uint8_t, 0x10000>> table = [] {
    auto t = std::make_unique<std::array<uint8_t, 0x10000>>();
    t->fill(0);
    for (int b = 1; b < 256; ++b) {
      const char32_t c = platform::cp437ToUnicode(static_cast<uint8_t>(b));
      if (c < 0x10000) (*t)[c] = static_cast<uint8_t>(b);
    }
    return t;
  }();
  return *table;
}

// The bytes that end an unquoted field: a comma, a CR, an LF.
constexpr std::array<bool, 256> kEndsField = [] {
  std::array<bool, 256> t{};
  t[','] = t['\r'] = t['\n'] = true;
  return t;
}();

// Decodes one UTF-8 character at text[i]; its length in n, or 0 when the bytes there
// are no well-formed character (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a code point beyond U+10FFFF).
char32_t decodeUtf8(std::string_view text, size_t i, size_t& n) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  n = 0;
  int length;
  char32_t c;
  if (b0 < 0x80) {
    n = 1;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + static_cast<size_t>(length) > text.size()) return 0;
  for (int k = 1; k < length; ++k) {
    const auto b = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  n = static_cast<size_t>(length);
  return c;
}

}  // namespace

// ---- writing ----

void appendField(std::string& out, std::string_view text) {
  bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ');
  for (size_t i = 0; i < text.size() && !quote; ++i) {
    const char c = text[i];
    quote = c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  if (!quote) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// ---- code page ----

void appendUtf8(std::string& out, std::string_view cp437) {
  const std::array<Utf8Glyph, 256>& g = glyphs();
  for (const char ch : cp437) {
    const auto b = static_cast<uint8_t>(ch);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(ch);
    } else {
      const Utf8Glyph& u = g[b];
      out.append(u.bytes.data(), u.length);
    }
  }
}

namespace {

// Text in its composed normal form (NFC): a letter and its combining accents as one
// character where Unicode has one, as the code page holds its letters. False for text
// that is not UTF-8 (it is then left to the conversion to refuse).
bool composed(std::string_view utf8, std::string& out) {
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
                   &result, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) return false;
  out.assign(reinterpret_cast<const char*>(result), static_cast<size_t>(n));
  std::free(result);
  return true;
}

CodePageRefusal convertComposed(std::string_view utf8, std::string& out);

}  // namespace

CodePageRefusal toCodePage(std::string_view utf8, std::string& out) {
  // Text made of the code page's characters alone is in its composed form already: each
  // of them is, and none of them combines with the one before it (the code page has no
  // combining marks). Only text with another character is brought to its normal form.
  const CodePageRefusal direct = convertComposed(utf8, out);
  if (direct.kind != CodePageRefusal::Kind::kNotInCodePage) return direct;
  std::string normal;
  if (!composed(utf8, normal) || normal == utf8) return direct;
  return convertComposed(normal, out);
}

namespace {

CodePageRefusal convertComposed(std::string_view utf8, std::string& out) {
  out.clear();
  const std::array<uint8_t, 0x10000>& bytes = codePageBytes();
  CodePageRefusal refusal;
  size_t i = 0;
  while (i < utf8.size()) {
    // A run of printable ASCII goes across as it is.
    size_t j = i;
    while (j < utf8.size() && static_cast<uint8_t>(utf8[j]) - 0x20u < 0x5Fu) ++j;
    if (j > i) {
      out.append(utf8.data() + i, j - i);
      i = j;
      if (i == utf8.size()) break;
    }
    size_t n = 0;
    const char32_t c = decodeUtf8(utf8, i, n);
    if (n == 0) {
      refusal.kind = CodePageRefusal::Kind::kMalformed;
      return refusal;
    }
    const uint8_t stored = c < 0x10000 ? bytes[c] : 0;
    if (stored == 0) {
      refusal.kind = CodePageRefusal::Kind::kNotInCodePage;
      refusal.character = c;
      return refusal;
    }
    out.push_back(static_cast<char>(stored));
    i += n;
  }
  return refusal;
}

}  // namespace

namespace {

// Characters whose nearest form the Unicode data does not give, in UTF-8.
struct NearForm {
  char32_t character;
  std::string_view stored;
};
constexpr std::array<NearForm, 36> kNearForms = {{
    {0x2018, "'"},  {0x2019, "'"},   {0x201A, "'"},  {0x201B, "'"},   {0x2032, "'"},   {0x2035, "'"},
    {0x201C, "\""}, {0x201D, "\""},  {0x201E, "\""}, {0x201F, "\""},  {0x2033, "\""},  {0x2010, "-"},
    {0x2011, "-"},  {0x2012, "-"},   {0x2013, "-"},  {0x2014, "-"},   {0x2015, "-"},   {0x2212, "-"},
    {0x0141, "L"},  {0x0142, "l"},   {0x0110, "D"},  {0x0111, "d"},   {0x00D8, "O"},   {0x00F8, "o"},
    {0x0152, "OE"}, {0x0153, "oe"},  {0x00DE, "Th"}, {0x00FE, "th"},  {0x00D0, "D"},   {0x00F0, "d"},
    {0x0131, "i"},  {0x20AC, "EUR"}, {0x00A9, "(C)"}, {0x00AE, "(R)"}, {0x200B, ""},    {0x2026, "..."},
}};

// The code page text nearest to one character: false when there is none.
bool nearestForm(char32_t c, std::string& stored) {
  stored.clear();
  const std::array<uint8_t, 0x10000>& bytes = codePageBytes();
  for (const NearForm& f : kNearForms) {
    if (f.character != c) continue;
    stored = f.stored;
    return true;
  }
  // The compatibility decomposition, without the accents and other marks.
  utf8proc_int32_t parts[32];
  int lastBoundClass = 0;
  const utf8proc_ssize_t n =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), parts, 32,
                              static_cast<utf8proc_option_t>(UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE), &lastBoundClass);
  if (n <= 0 || n > 32) return false;
  for (utf8proc_ssize_t i = 0; i < n; ++i) {
    const utf8proc_category_t category = utf8proc_category(parts[i]);
    if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME) continue;
    const auto p = static_cast<char32_t>(parts[i]);
    if (p == ' ') {
      stored.push_back(' ');
      continue;
    }
    // Only printable characters of the code page: never a control character.
    if (p < 0x20 || p == 0x7F || p >= 0x10000 || bytes[p] == 0) return false;
    stored.push_back(static_cast<char>(bytes[p]));
  }
  return !stored.empty();
}

}  // namespace

CodePageRefusal toCodePageNearest(std::string_view utf8, std::string& out, std::vector<Replacement>& replaced) {
  CodePageRefusal refusal = toCodePage(utf8, out);
  if (refusal.kind != CodePageRefusal::Kind::kNotInCodePage) return refusal;
  std::string normal;
  if (!composed(utf8, normal)) normal = std::string(utf8);
  std::string_view rest = normal;
  std::string text, piece, stored;
  out.clear();
  for (;;) {
    refusal = convertComposed(rest, piece);
    text += piece;
    if (refusal.kind != CodePageRefusal::Kind::kNotInCodePage) break;
    const char32_t c = refusal.character;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || !nearestForm(c, stored)) break;
    text += stored;
    if (std::none_of(replaced.begin(), replaced.end(), [c](const Replacement& r) { return r.character == c; })) {
      replaced.push_back({c, stored});
    }
    // Past the character (its UTF-8 bytes) and on.
    std::string encoded;
    platform::appendUtf8(encoded, c);
    const size_t at = rest.find(encoded, 0);
    rest.remove_prefix(at + encoded.size());
  }
  out = std::move(text);
  return refusal;
}

std::string describeCharacter(char32_t c, bool withGlyph) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  if (c == '\t') return std::string(code) + " (tab)";
  if (c == '\r' || c == '\n') return std::string(code) + " (line break)";
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return std::string(code) + " (control character)";
  if (!withGlyph) return code;
  std::string text = "\"";
  platform::appendUtf8(text, c);
  return text + "\" (" + code + ")";
}

// ---- reading ----

// The buffer is left uninitialised: only the bytes read into it are ever looked at.
CsvReader::CsvReader(Source source, size_t blockSize)
    : source_(std::move(source)),
      capacity_(std::max<size_t>(blockSize, 4)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

bool CsvReader::fill() {
  if (atEnd_) return pos_ < end_;
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < capacity_) {
    const int64_t n = source_(buffer_.get() + end_, capacity_ - end_);
    if (n < 0) {
      error_ = Error::kRead;
      atEnd_ = true;
      break;
    }
    if (n == 0) {
      atEnd_ = true;
      break;
    }
    end_ += static_cast<size_t>(n);
    bytesRead_ += n;
    if (end_ - pos_ >= 3) break;  // enough to go on (and to see a byte-order mark)
  }
  return pos_ < end_;
}

void CsvReader::addField() { fields_.emplace_back(); }

inline std::string& CsvReader::newField() {
  if (count_ == fields_.size()) [[unlikely]]
    addField();
  std::string& f = fields_[count_++];
  f.clear();
  return f;
}

bool CsvReader::next() {
  count_ = 0;
  strayText_ = -1;
  if (error_ != Error::kNone) return false;
  auto peek = [this]() -> int {
    if (pos_ == end_ && !fill()) return -1;
    return static_cast<uint8_t>(buffer_[pos_]);
  };
  if (!started_) {
    started_ = true;
    fill();
    if (end_ - pos_ >= 3 && std::memcmp(buffer_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
  }
  // Empty lines are skipped. A CR LF ends one line, so does a lone CR or LF.
  for (;;) {
    const int c = peek();
    if (c < 0) return false;
    if (c == '\n') {
      ++pos_;
      if (!afterCR_) ++nextLine_;
      afterCR_ = false;
    } else if (c == '\r') {
      ++pos_;
      ++nextLine_;
      afterCR_ = true;
    } else {
      break;
    }
  }
  afterCR_ = false;
  line_ = nextLine_;
  for (;;) {
    std::string& f = newField();
    if (peek() == '"') {
      ++pos_;
      for (;;) {
        if (pos_ == end_ && !fill()) {
          if (error_ == Error::kNone) {
            error_ = Error::kUnclosedQuote;
            unclosedLine_ = line_;
          }
          count_ = 0;
          return false;
        }
        const char* p = buffer_.get() + pos_;
        const char* e = buffer_.get() + end_;
        const char* q = p;
        for (; q < e && *q != '"'; ++q) {
          if (*q == '\r') {
            ++nextLine_;
            afterCR_ = true;
          } else {
            if (*q == '\n' && !afterCR_) ++nextLine_;
            afterCR_ = false;
          }
        }
        f.append(p, static_cast<size_t>(q - p));
        pos_ = static_cast<size_t>(q - buffer_.get());
        if (q == e) continue;
        ++pos_;  // the quote
        afterCR_ = false;
        if (peek() == '"') {
          f.push_back('"');
          ++pos_;
          continue;
        }
        break;  // the closing quote
      }
      // Only a comma or the end of the record may follow a closing quote.
      for (;;) {
        const int d = peek();
        if (d < 0 || d == ',' || d == '\r' || d == '\n') break;
        if (strayText_ < 0) strayText_ = static_cast<int>(count_) - 1;
        f.push_back(static_cast<char>(d));
        ++pos_;
      }
    } else {
      for (;;) {
        if (pos_ == end_ && !fill()) break;
        const char* p = buffer_.get() + pos_;
        const char* e = buffer_.get() + end_;
        const char* q = p;
        while (q < e && !kEndsField[static_cast<uint8_t>(*q)]) ++q;
        f.append(p, static_cast<size_t>(q - p));
        pos_ = static_cast<size_t>(q - buffer_.get());
        if (q < e) break;
      }
    }
    const int d = peek();
    if (d < 0) break;  // the end of the input ends the record
    ++pos_;
    if (d == ',') continue;
    if (d == '\r') {
      ++nextLine_;
      afterCR_ = true;
    } else {
      ++nextLine_;
      afterCR_ = false;
    }
    break;
  }
  return error_ == Error::kNone;
}

}  // namespace catalog::csv
