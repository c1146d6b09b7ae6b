// Text pieces of the data compiler's source format: UTF-8 to code page 437, the brace
// codes inside texts, attribute phrases, and the reverse of each for printing a binary
// file back as source.
//
// Every parse function reports a fault as a plain reason (no file or line: the caller
// adds them). See data/README.md for the source format these pieces make up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datac {

// A reason for refusing a piece of source; empty when there is none.
using Fault = std::string;

// Code page 437 bytes for UTF-8 source text. Refuses malformed UTF-8, control
// characters, characters that code page 437 lacks, and the no-break space (which would
// stand for byte 0xFF, the start of a cell code).
Fault utf8ToBytes(std::string_view utf8, std::string& out);

// A quoted string's contents ("" already made one quote): {{ is "{", {xHH} one byte.
// With `hotMarker`, "~" marks the next byte as the hot letter (1-based into the result,
// 0 when unmarked) and "~~" is one "~".
Fault decodeQuoted(std::string_view raw, std::string& out, int* hotMarker = nullptr);

// Attribute lookup by name (declared with "attr NAME = ..."); nullopt when unknown.
using AttrNames = std::function<std::optional<uint8_t>(const std::string&)>;

// An attribute expression: 0xHH, "keep", a declared name, or
// [blink] COLOUR [on COLOUR]. Consumes words from `pos`.
Fault parseAttr(const std::vector<std::string>& words, size_t& pos, const AttrNames& names,
                uint8_t& out);
// The same for a whole text (the words must all be used).
Fault parseAttrText(std::string_view text, const AttrNames& names, uint8_t& out);
// Whether a word is reserved by attribute phrases (colour names, keep, blink, on).
bool isAttrKeyword(const std::string& word);

// One piece of a drawn row or an item text: a run of bytes in one attribute.
struct Unit {
  std::optional<uint8_t> attr;  // nullopt: the text's own attribute (ink)
  std::string bytes;            // code page 437, repeat codes included
  int width = 0;                // cells the bytes occupy
  bool blank = false;           // a plain blank (a single space outside any run)
};

// Parses the contents of |...| into units: plain characters (one unit each, blank for a
// space), {N*C} repeats, {ATTR|TEXT} runs, {{ and {xHH}. With `allowFF` false, byte 0xFF
// is refused (drawn rows have no room for raw cell codes).
Fault parseCellText(std::string_view raw, const AttrNames& names, bool allowFF,
                    std::vector<Unit>& out);

// Cells a cell string fills when written: attribute codes take none, a repeat its count,
// other bytes one each; a code with fewer than three bytes after 0xFF stops the writing.
int writtenCells(std::string_view cells);

// --- printing back ---

// A colour phrase for an attribute ("yellow on blue", "blink white on red").
std::string attrPhrase(uint8_t attr);

// Code page 437 bytes as source text for a given context.
// quoted: "..." texts; hotQuoted: the shown text of a menu item (with ~ for the hot
// letter); cell: |...| texts; run: inside {ATTR|...}.
enum class TextContext { quoted, hotQuoted, cell, run };
std::string bytesToSource(std::string_view bytes, TextContext ctx);

}  // namespace datac
