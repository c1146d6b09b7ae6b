// Text and number functions, case folding and text search, file tests.
//
// Text is code page 437 bytes. The report layouts depend on the exact blank handling
// here: a blank is the space character and nothing else. Texts these functions build
// are at most 255 characters long, like every text of the system; a text that is
// already longer than a requested width is handed back unchanged.
//
// Numbers are written and read with the decimal separator of the country settings
// (support/datetime.h). Reading never fails: a text that is not a number reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

constexpr int kMaxTextLength = 255;

// n copies of c; empty when n <= 0.
std::string fillText(int n, char c);
// t without any blank.
std::string removeBlanks(std::string_view t);
// t without trailing / leading blanks.
std::string trimRight(std::string_view t);
std::string trimLeft(std::string_view t);
// t padded with blanks to n characters: on the right when left is true (t stays
// left-aligned), on the left otherwise.
std::string padText(std::string_view t, int n, bool left);
// t centred in n characters: (n - length) / 2 blanks before it, the rest after.
std::string centerText(std::string_view t, int n);
// True when t holds nothing but blanks (or nothing at all).
bool isBlank(std::string_view t);

// v right-aligned in n characters.
std::string intToText(int64_t v, int n);
// x right-aligned in n characters with d decimals, written with the decimal separator.
std::string realToText(double x, int n, int d);
// v with the thousands separator between groups of three digits ("12,345", "-1,000").
std::string groupedNumber(int64_t v);
// Blanks removed, the decimal separator read as "."; 0 when empty or not a number.
double textToReal(std::string_view t);
// Blanks removed; 0 when empty, not a whole number or beyond 32 bits.
int32_t textToInt(std::string_view t);

// c inserted before the first non-blank character of t (at the end of a blank t).
std::string insertBeforeText(std::string_view c, std::string_view t);

int32_t maxLong(int32_t a, int32_t b);
int32_t minLong(int32_t a, int32_t b);

// Clears screen row r (1-based) from column 1 to its end in the console's text
// attribute and leaves the cursor at its start. Rows off the screen are ignored.
void clearScreenLine(int r);

// Answer checks and the empty help procedure for prompts.
bool acceptAny(const std::string& answer);
// True when the answer's first character is "Y" or "N".
bool acceptYesNo(const std::string& answer);
void noAction();

// The fixed upper-case folding of the text search: a-z and the accented small letters
// of code page 437 (0x87 folds to 0x80, never to a plain "C"). Not the keyboard's
// country-dependent upper-case table.
uint8_t foldUpper(uint8_t c);
// Offset of the first occurrence of pattern in the buffer, compared through
// foldUpper; -1 when the pattern is empty, longer than the buffer or absent.
long findFolded(const char* buffer, size_t length, std::string_view pattern);
long findFolded(std::string_view buffer, std::string_view pattern);

// True when path names an existing directory ("" is the current directory). Names are
// matched case-insensitively, as every open of an existing file is.
bool directoryExists(const std::string& path);
// Judges the part before the first ".": every character printable ASCII (33-126) and
// none of  " * + , . / : ; < = > ? [ \ ] ^ |
bool validFileName(std::string_view name);
// The rule for a name the user types for a file of the programs (a catalogue, a saved
// query, a report file, a custom layout): a name, never a path. At most 8 characters,
// each an ASCII letter, a digit, "-" or "_"; so no "/", no ".", no "..". An empty name
// passes: what nothing typed means is the prompt's own business.
bool validPlainName(std::string_view name);
// False for a blank name; otherwise true when a file of that name exists (no search
// path; the name matched case-insensitively).
bool fileFound(const std::string& name);

}  // namespace support
