// Start-up of the dialog and field module, the parameter setup file, the data
// directory from the command line, and the settings block kept between runs.
//
// InitDialogModule puts every default of the field editor (FieldSettings), the dialogs
// (DialogColours, DialogState) and the file dialog (FileDialogState) back, installs
// the screen saver, reads "AFATTR.SET" from the current directory and takes the
// current directory as the data directory. Run it once at start-up, after the keyboard
// and video modules, before the first dialog.
//
// The parameter setup file is text, one setting a line: a key, "=" and a value, spaces
// anywhere ignored, letters in any case. AV, IV and EV take an attribute 1-255 (the
// field display attribute, the prompt fill, the edit attribute); SNOW takes a value
// starting with Y or N. A bad line is reported on the top rows of the screen, waits for
// a key and changes nothing.
//
// The settings block (the application byte and the screen-saver delay) lives in a file
// named after the program, e.g. "RMK.SET", in $XDG_CONFIG_HOME/reelmark/ (by default
// ~/.config/reelmark/). The file holds the 12-byte block below, found by its marker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace screen {

void InitDialogModule();

// Reads the parameter setup file from the current directory (the name matched
// case-insensitively). A file that cannot be opened leaves every setting as it is.
void LoadParameterFile(std::string_view fileName);
// The same for the text of such a file; fileName is only used in the error report.
void LoadParameterText(std::string_view text, std::string_view fileName);

// The first command-line argument names the data directory unless it is a switch
// ("-" and anything, or "/" followed by one of the switches LCD, CS, K, NOIDLE, in any
// case) or contains "AFGV" (the launcher argument). A data directory is expanded to a
// full path and stored in fileDialog().dataDirectory; the result tells whether it
// exists. Without one the result is true and the data directory stays.
[[nodiscard]] bool DataDirectoryFromCommandLine();

// The setup dialog for the screen-saver delay: 0 or 5..600 seconds; kept unless the
// prompt ends with Esc.
void AskScreenSaveDelay();

// ---- the settings block ----
//
//   offset size
//      0     1  marker length, 8
//      1     8  marker: the byte 0x94 and "AFPSKL_"
//      9     1  application byte
//     10     2  screen-saver delay in seconds, unsigned 16-bit little-endian
namespace settings_format {
inline constexpr size_t kBlockSize = 12;
inline constexpr size_t kMarkerLengthOffset = 0;
inline constexpr size_t kMarkerOffset = 1;
inline constexpr size_t kMarkerSize = 8;
inline constexpr size_t kApplicationOffset = 9;
inline constexpr size_t kDelayOffset = 10;
inline constexpr std::string_view kMarker{"\x94" "AFPSKL_", kMarkerSize};
inline constexpr uint16_t kShippedDelay = 150;
}  // namespace settings_format

struct SettingsBlock {
  uint8_t application = 0;
  uint16_t saverDelay = settings_format::kShippedDelay;
  bool operator==(const SettingsBlock&) const = default;
};

std::array<uint8_t, settings_format::kBlockSize> EncodeSettingsBlock(const SettingsBlock& block);
// The block found by its marker (the marker preceded by its length byte, followed by
// the application byte and the delay); none when the bytes hold no whole block.
std::optional<SettingsBlock> FindSettingsBlock(std::string_view bytes);

// The settings file of the named program ("RMK" -> ".../reelmark/RMK.SET"); empty when
// neither XDG_CONFIG_HOME nor HOME gives a place for it. An empty name means this
// program (its own file name, upper case).
std::string SettingsFilePath(std::string_view programName = {});

// The stored block, or the shipped one (application 0, delay 150) when there is no
// file, no block in it, or a delay the setup dialog would not accept.
SettingsBlock ReadSettingsBlock(std::string_view programName = {});

// Writes the block over the one in the settings file, creating the directory and the
// file when missing (a file without a block gets a fresh one). False when it cannot be
// written; the program goes on either way.
bool SaveSettingsInProgram(const SettingsBlock& block, std::string_view programName = {});

}  // namespace screen
