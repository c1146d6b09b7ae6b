// The setup options: the SETUP.DAT record, its defaults, reading and writing it, and the
// flags derived from it.
//
// SETUP.DAT holds exactly one record of 236 bytes; every field is a length-prefixed
// string (one length byte, then the capacity):
//
//   offset  size  capacity  option                  default
//   0       2     1         capitalisation          "N"   (Y or N)
//   2       2     1         tape position format    "N"   (N counter, T time)
//   4       2     1         pick-list option        "Y"
//   6       5     4         printer port            "LPT1"
//   11      3     2         page length             "66"
//   14      2     1         label pause option      "N"
//   16      220   20 x 10   category names 1-20, 11 bytes each, padded to 10
//
// The record is decoded field by field from its bytes; a length byte larger than the
// field's capacity (a damaged file) is cut to the capacity. Bytes after a value's
// length are written as 0.
//
// Program-wide state: SetupState (the record and its derived flags), reset by
// startSetupOptions().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace catalog {

namespace setup_format {
inline constexpr int kRecordSize = 236;
inline constexpr int kCapitalisationOffset = 0;
inline constexpr int kTapeFormatOffset = 2;
inline constexpr int kPickListOffset = 4;
inline constexpr int kPrinterPortOffset = 6;
inline constexpr int kPageLengthOffset = 11;
inline constexpr int kLabelPauseOffset = 14;
inline constexpr int kCategoriesOffset = 16;
inline constexpr int kCategoryCount = 20;
inline constexpr int kCategoryLength = 10;
inline constexpr int kCategorySize = kCategoryLength + 1;
static_assert(kCategoriesOffset + kCategoryCount * kCategorySize == kRecordSize);
}  // namespace setup_format

inline constexpr std::string_view kSetupFileName = "SETUP.DAT";

struct SetupRecord {
  std::string capitalisation = "N";
  std::string tapeFormat = "N";
  std::string pickList = "Y";
  std::string printerPort = "LPT1";
  std::string pageLength = "66";
  std::string labelPause = "N";
  std::array<std::string, setup_format::kCategoryCount> categories;  // 10 characters each

  bool operator==(const SetupRecord&) const = default;
};

// The record as shipped: the options above and the 20 default categories ("ACTION",
// "ADVENTURE", ... "VARIETY"), each padded with spaces to 10 characters.
SetupRecord defaultSetup();

void encodeSetup(const SetupRecord& record, uint8_t* out);  // 236 bytes
SetupRecord decodeSetup(const uint8_t* in);                 // 236 bytes

// The flags derived from the record (exact comparisons: "y" is not "Y").
struct SetupFlags {
  bool timePictures = false;    // tape position format is not "N"
  bool labelPause = false;      // label pause option is not "N"
  bool capitalisation = false;  // capitalisation is "Y"
};
SetupFlags deriveSetupFlags(const SetupRecord& record);

// The CAT value list: the 20 category names joined with "|".
std::string categoryList(const SetupRecord& record);

// Reads the record from path through the platform's file system (the name looked up
// case-insensitively). False, with `record` untouched, when the file is missing,
// unreadable or shorter than 236 bytes.
bool readSetupFile(const std::string& path, SetupRecord& record);
// Creates or truncates the file and writes the record. False when it could not be
// written completely.
[[nodiscard]] bool writeSetupFile(const std::string& path, const SetupRecord& record);

// The path of SETUP.DAT in a directory ("" is the current directory).
std::string setupFilePath(const std::string& directory);

struct SetupState {
  SetupRecord record = defaultSetup();
  SetupFlags flags = deriveSetupFlags(defaultSetup());
};
SetupState& setupState();
// The module's start-up: the defaults.
void startSetupOptions();

// Recomputes the derived flags from the record in force and switches the field table's
// pictures to match (applyPictureOptions).
void applySetupOptions();

// readSetup: the record in force from SETUP.DAT in `directory`, or the defaults when the
// file is missing, unreadable or too short (the file is not created here); then the
// derived flags and the pictures. True when the file was read.
bool readSetup(const std::string& directory = "");

// Writes the record in force to SETUP.DAT in `directory`.
[[nodiscard]] bool writeSetup(const std::string& directory = "");

}  // namespace catalog
