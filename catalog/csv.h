// CSV files as the catalogue's export writes them and its import reads them (RFC 4180),
// and their text converted between UTF-8 and the catalogue's code page 437.
//
// Writing: fields separated by ",", every record ended by CR LF. A field is put in
// double quotes when it holds a comma, a double quote, a CR or an LF, or begins or ends
// with a space (so that no reader trims it); a double quote inside is written twice.
//
// Reading (CsvReader): records from a byte source read in blocks, so that a file of any
// size takes little memory. A field in double quotes may hold commas, doubled quotes
// and line breaks; a record ends at CR LF, LF or a lone CR outside quotes. A UTF-8
// byte-order mark at the very start is skipped, and so are empty lines. Lenient where
// no data can be lost: a double quote inside a field that does not start with one is
// an ordinary character. Anything else that breaks the format is reported with the
// record, never guessed at: text after the closing quote of a field (the field is
// marked), and a quoted field still open at the end of the input (the reader stops).
//
// Code page: inside the programs text is code page 437 (platform/cp437.h). Export
// writes every byte as the Unicode character its glyph shows; import first brings the
// text to its composed normal form (NFC, with utf8proc: "e" followed by a combining
// acute accent, as some systems write it, is "é"), then takes a UTF-8 character only
// when it is the glyph of exactly one code page byte that gives the same character
// back, so that what is stored is exactly what the file says (a tab, a control
// character or a letter the code page lacks is refused, never replaced).
//
// No program-wide state; the conversion tables are built once and only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace catalog::csv {

// ---- writing ----

// Appends one field (UTF-8 text), quoted when it needs to be.
void appendField(std::string& out, std::string_view text);
// The record end: CR LF.
inline constexpr std::string_view kRecordEnd = "\r\n";

// ---- code page 437 <-> UTF-8 ----

// Appends the UTF-8 form of code page 437 text: every byte the character its glyph
// shows (byte 0 shows as a space).
void appendUtf8(std::string& out, std::string_view cp437);

// Why a UTF-8 text cannot be stored in code page 437.
struct CodePageRefusal {
  enum class Kind {
    kNone,
    kMalformed,      // not UTF-8 at all (a stray byte, a sequence cut short, an overlong form)
    kNotInCodePage,  // a character the code page does not hold
  };
  Kind kind = Kind::kNone;
  char32_t character = 0;  // kNotInCodePage: the character
  bool refused() const { return kind != Kind::kNone; }
};

// UTF-8 text, in its composed normal form (NFC), to code page 437 (out is replaced):
// every character exactly, or the first one that cannot be (out then holds what came
// before it).
CodePageRefusal toCodePage(std::string_view utf8, std::string& out);

// A character the code page lacks, and what was stored in its place.
struct Replacement {
  char32_t character = 0;
  std::string stored;  // code page 437 text ("" for a character left out, such as a zero-width space)
};

// As toCodePage, but a character the code page lacks is replaced by its nearest ones:
// curly quotes by straight ones, dashes by "-", "…" by "...", a letter with an accent
// the code page lacks by the letter without it ("ő" by "o", "Á" by "A"), ligatures and
// other compatibility forms by their plain letters ("ﬁ" by "fi"), and a few letters by
// their usual spelling ("ł" by "l", "Œ" by "OE", "€" by "EUR"). Each replacement made is
// added to `replaced` (once per character). A character with nothing near it in the code
// page (a letter of another script, a control character) is refused as toCodePage
// refuses it.
CodePageRefusal toCodePageNearest(std::string_view utf8, std::string& out, std::vector<Replacement>& replaced);

// How a refused character is named in a message: the character itself in quotes and
// its code point ("\"ő\" (U+0151)"), or only the code point and a word for a control
// character ("U+0009 (tab)"). Without the glyph (for a screen that cannot show it) the
// code point alone: "U+0151".
std::string describeCharacter(char32_t c, bool withGlyph = true);

// ---- reading ----

class CsvReader {
 public:
  // Fills buffer with up to size bytes; returns how many (0 at the end of the input),
  // or -1 when the input cannot be read.
  using Source = std::function<int64_t(char* buffer, size_t size)>;

  explicit CsvReader(Source source, size_t blockSize = 1 << 20);

  // Reads the next record: false at the end of the input, or when the reader stopped
  // (error() says why).
  bool next();

  // The record read last: its fields (UTF-8 as in the file, quotes removed).
  size_t fieldCount() const { return count_; }
  const std::string& field(size_t i) const { return fields_[i]; }
  // The line (1-based) where the record starts.
  int64_t line() const { return line_; }
  // The first field (0-based) with text after its closing quote, or -1.
  int strayTextField() const { return strayText_; }

  enum class Error {
    kNone,
    kUnclosedQuote,  // a quoted field still open at the end of the input; line() is where it starts
    kRead,           // the source failed
  };
  Error error() const { return error_; }
  // The line where the quoted field that was never closed starts.
  int64_t unclosedQuoteLine() const { return unclosedLine_; }
  // Bytes taken from the source so far.
  int64_t bytesRead() const { return bytesRead_; }

 private:
  bool fill();
  std::string& newField();
  void addField();

  Source source_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0, end_ = 0;
  bool atEnd_ = false;
  bool started_ = false;  // the byte-order mark has been looked for
  std::vector<std::string> fields_;
  size_t count_ = 0;
  int64_t line_ = 0;
  int64_t nextLine_ = 1;
  bool afterCR_ = false;  // the byte before was a CR (an LF after it ends no further line)
  int strayText_ = -1;
  Error error_ = Error::kNone;
  int64_t unclosedLine_ = 0;
  int64_t bytesRead_ = 0;
};

}  // namespace catalog::csv
