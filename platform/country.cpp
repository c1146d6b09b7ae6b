#include "platform/country.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <optional>

#include "platform/cp437.h"

namespace platform {
namespace {

// One UTF-8 code point from text at i (advancing i); a malformed byte is taken as is.
char32_t decodeUtf8(std::string_view text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t b = byte(i);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return b;
  }
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    uint8_t c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// A separator given as a one-character UTF-8 text, when code page 437 has it.
std::optional<char> separatorOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  char32_t cp = decodeUtf8(text, i);
  if (i != text.size()) return std::nullopt;
  auto b = unicodeToCp437(cp);
  if (!b || *b < 0x20) return std::nullopt;
  return static_cast<char>(*b);
}

// Expands the composite conversions that stand for a whole date or time.
std::string expandFormat(std::string_view fmt) {
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size()) {
      char c = fmt[i + 1];
      const char* with = c == 'D' ? "%m/%d/%y" : c == 'F' ? "%Y-%m-%d" : c == 'T' ? "%H:%M:%S"
                       : c == 'R' ? "%H:%M" : c == 'r' ? "%I:%M:%S %p" : nullptr;
      if (with) {
        out += with;
        ++i;
        continue;
      }
      out += fmt[i];
      out += c;
      ++i;
      continue;
    }
    out += fmt[i];
  }
  return out;
}

struct ParsedFormat {
  std::string conversions;        // the conversion letters in order
  std::optional<char> separator;  // the first literal after the first of the fields
};

// fields: the conversion letters of the parts the separator stands between (day,
// month, year; or hours, minutes, seconds). A weekday name in front does not count.
ParsedFormat parseFormat(std::string_view raw, std::string_view fields) {
  std::string fmt = expandFormat(raw);
  ParsedFormat p;
  bool fieldSeen = false;
  bool separatorTried = false;
  size_t i = 0;
  while (i < fmt.size()) {
    if (fmt[i] == '%') {
      ++i;
      // Flags, field width and the E/O modifiers come before the conversion letter.
      while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '_' || fmt[i] == '0' ||
                                fmt[i] == '^' || fmt[i] == '#' || (fmt[i] >= '1' && fmt[i] <= '9') ||
                                fmt[i] == 'E' || fmt[i] == 'O'))
        ++i;
      if (i < fmt.size()) {
        if (fields.find(fmt[i]) != std::string_view::npos) fieldSeen = true;
        p.conversions += fmt[i++];
      }
      continue;
    }
    size_t start = i;
    char32_t cp = decodeUtf8(fmt, i);
    if (!fieldSeen || separatorTried || cp == ' ') continue;
    separatorTried = true;
    p.separator = separatorOf(std::string_view(fmt).substr(start, i - start));
  }
  return p;
}

int dateOrderOf(const std::string& conversions) {
  auto first = [&](std::string_view letters) {
    size_t at = conversions.find_first_of(letters);
    return at == std::string::npos ? conversions.size() + 1 : at;
  };
  size_t day = first("de");
  size_t month = first("mbBh");
  size_t year = first("yYCGg");
  if (year < day && year < month) return 2;
  if (day < month && month < conversions.size() + 1) return 1;
  return 0;
}

// The plain capital of an accented small letter of code page 437, used when the
// locale's own capital has no code page 437 form (a grave-accented "a" becomes "A").
uint8_t plainCapital(uint8_t b) {
  switch (b) {
    case 0x83: case 0x84: case 0x85: case 0x86: case 0xA0: return 'A';
    case 0x87: return 'C';
    case 0x82: case 0x88: case 0x89: case 0x8A: return 'E';
    case 0x8B: case 0x8C: case 0x8D: case 0xA1: return 'I';
    case 0xA4: return 'N';
    case 0x93: case 0x94: case 0x95: case 0xA2: return 'O';
    case 0x81: case 0x96: case 0x97: case 0xA3: return 'U';
    case 0x98: return 'Y';
    default: return b;
  }
}

// Owns a locale object built category by category from the environment (or a name).
class LocaleObject {
 public:
  explicit LocaleObject(const char* name) {
    loc_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    for (int mask : {LC_CTYPE_MASK, LC_NUMERIC_MASK, LC_TIME_MASK}) {
      if (!loc_) break;
      locale_t next = newlocale(mask, name, loc_);
      if (next) loc_ = next;  // on failure loc_ is left as it was
    }
  }
  ~LocaleObject() {
    if (loc_) freelocale(loc_);
  }
  LocaleObject(const LocaleObject&) = delete;
  LocaleObject& operator=(const LocaleObject&) = delete;
  locale_t get() const { return loc_; }

 private:
  locale_t loc_ = static_cast<locale_t>(0);
};

CountryInfo fromLocaleObject(locale_t loc) {
  if (!loc) return CountryInfo{};
  CountryInfo info = countryFromLocaleTexts(nl_langinfo_l(D_FMT, loc), nl_langinfo_l(T_FMT, loc),
                                            nl_langinfo_l(RADIXCHAR, loc),
                                            nl_langinfo_l(THOUSEP, loc));
  for (int i = 0; i < 128; ++i) {
    auto b = static_cast<uint8_t>(128 + i);
    char32_t cp = cp437ToUnicode(b);
    auto upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
    if (upper == cp) continue;
    info.caseMapFromLocale = true;
    auto mapped = unicodeToCp437(upper);
    info.caseMap[i] = mapped ? *mapped : plainCapital(b);
  }
  return info;
}

}  // namespace

CountryInfo::CountryInfo() {
  for (int i = 0; i < 128; ++i) caseMap[i] = static_cast<uint8_t>(128 + i);
}

CountryInfo countryFromLocaleTexts(std::string_view dateFormat, std::string_view timeFormat,
                                   std::string_view decimalPoint,
                                   std::string_view thousandsSeparator) {
  CountryInfo info;
  ParsedFormat date = parseFormat(dateFormat, "dembBhyYCGg");
  info.dateFormat = dateOrderOf(date.conversions);
  if (date.separator) info.dateSeparator = *date.separator;
  ParsedFormat time = parseFormat(timeFormat, "HIklMS");
  if (time.separator) info.timeSeparator = *time.separator;
  if (auto d = separatorOf(decimalPoint)) info.decimalSeparator = *d;
  if (auto t = separatorOf(thousandsSeparator)) {
    info.thousandsSeparator = *t;
  } else {
    // No grouping character, or one code page 437 lacks (a narrow no-break space):
    // a blank when the locale has one, otherwise the usual partner of the decimal sign.
    info.thousandsSeparator =
        !thousandsSeparator.empty() ? ' ' : info.decimalSeparator == ',' ? '.' : ',';
  }
  if (info.thousandsSeparator == info.decimalSeparator)
    info.thousandsSeparator = info.decimalSeparator == ',' ? '.' : ',';
  return info;
}

CountryInfo countryFromLocale() {
  LocaleObject loc("");
  return fromLocaleObject(loc.get());
}

CountryInfo countryFromLocale(const std::string& localeName) {
  LocaleObject loc(localeName.c_str());
  return fromLocaleObject(loc.get());
}

}  // namespace platform
