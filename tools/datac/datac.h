// The data compiler: readable sources of the window definition files, the menu file and
// the printer configurations, compiled into their binary layouts and printed back.
//
// compile() refuses a bad source with "file:line: reason". dump() prints a binary file
// as source such that compiling the printed source gives the same bytes again for every
// file this compiler writes (for files from elsewhere, bytes the layouts ignore, such as
// padding, come out as this compiler writes them). The source format is described in
// data/README.md.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/windowfile_format.h"

namespace datac {

enum class Kind { windowFile, menuFile, printerConfig };

// The kind a binary file name's extension stands for (.DSW .DSH .AFW .AFH, .MEN, .CFG
// .DEF; any case), or nullopt.
std::optional<Kind> kindForFileName(std::string_view name);
// The name used after "format" in a source.
const char* kindName(Kind kind);

struct Compiled {
  Kind kind = Kind::windowFile;
  std::vector<uint8_t> bytes;
  int formatLine = 0;  // line of the format statement
};

// Compiles a source; returns "" or "fileName:line: reason".
std::string compile(std::string_view source, const std::string& fileName, Compiled& out);

// Prints a binary file as source; returns "" or a reason the bytes cannot be decoded.
std::string dump(std::span<const uint8_t> bytes, Kind kind, std::string& source);

// --- shared by the compiler and the printer ---

struct Unit;

// The items a drawn row makes: plain text (the window's ink) split at runs of two or
// more blanks and trimmed; each attribute run one item in its attribute.
// Returns a fault when an item would not fit its fields.
std::string itemsFromRow(const std::vector<Unit>& units, int row, uint8_t ink,
                         std::vector<screen::windowfile::Item>& out);

// The cell string of an item text: attribute runs become attribute codes switching from
// and back to `base`.
std::string cellStringFromUnits(const std::vector<Unit>& units, uint8_t base);

// The highlight colour a menu gets by default: the selection-bar reverse of its fill.
uint8_t reverseAttribute(uint8_t attr);

}  // namespace datac
