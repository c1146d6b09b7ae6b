/*
 * Reads the parameter setup text into the field and dialog settings, takes the data directory from
 * the first command-line argument, and keeps the settings block in a per-program file. Each text
 * line is stripped of blanks, upper-cased and matched against four fixed five-character key slots.
 * A bad line is painted straight onto the top screen rows, and the code waits for a key.
 * InitDialogModule resets the module's defaults before it reads the parameter file, so the file's
 * values override them. The settings block is found by its marker, both when reading it and when
 * overwriting it in place.
 */
#include "screen/params.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/files.h"
#include "platform/host.h"
#include "screen/dialogs.h"
#include "screen/fieldeditor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "support/keyentry.h"
#include "support/launcher.h"
#include "support/text.h"

namespace screen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kParameterFile = "AFATTR.SET";
constexpr size_t kMaxLineLength = 80;
constexpr size_t kMaxKeyLength = 5;
constexpr size_t kMaxValueLength = 10;
// Four slots of exactly kMaxKeyLength characters, each holding a key with its "=" and padded with
// blanks; slot i matches setting i + 1.
constexpr std::string_view kKeys = "AV=  IV=  EV=  SNOW=";
constexpr uint8_t kReportAttr = 15;
constexpr int kReportRows = 8;
constexpr char kEndOfText = 0x1A;  // a DOS editor's end-of-file mark

constexpr std::string_view kUnknownCommand = "Unknown Command In Line : ";
constexpr std::string_view kInvalidParameter = "Invalid Parameter : ";

constexpr std::string_view kDelayPrompt = "Delay Before Screen Save, 5..600 secs. [0 == Disable Screen Save]";

// The switches of the kit that may come first on the command line written with "/".
constexpr std::string_view kSlashSwitches[] = {"LCD", "CS", "K", "NOIDLE"};

// Only the letters a-z change; any other byte, including non-ASCII, is copied unchanged.
std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Writes text straight onto screen row `row` in the report attribute, cut at the edge.
void writeReportRow(int row, std::string_view text) {
  // Bypasses the window stack and writes console cells directly, so the report covers whatever
  // windows are there.
  platform::Console& con = *platform::host().console;
  // MapAttribute passes the attribute through the video attribute map, so the report follows the
  // monochrome mapping when it is active.
  const uint8_t attr = MapAttribute(kReportAttr);
  const int columns = con.columns();
  for (int c = 1; c <= columns; ++c) {
    const size_t i = static_cast<size_t>(c - 1);
    // Columns past the text are filled with blanks, so every call repaints the whole row.
    con.at(c, row) = platform::Cell{i < text.size() ? static_cast<uint8_t>(text[i]) : static_cast<uint8_t>(' '), attr};
  }
}

void reportBadLine(std::string_view fileName, const std::string& complaint, const std::string& line) {
  // Blanks kReportRows rows first, so that nothing from an earlier report or the screen remains
  // under the three report lines.
  for (int r = 1; r <= kReportRows; ++r) writeReportRow(r, "");
  writeReportRow(1, "****** ERROR in Parameter Setup File " + std::string(fileName) + " ******");
  writeReportRow(2, complaint);
  writeReportRow(3, line);
  (void)support::readKey();
}

// One line of the file: spaces removed, upper case; reported when it is wrong.
void applyParameterLine(std::string_view raw, std::string_view fileName) {
  std::string line;
  // The line is cut to 80 characters before blanks are removed, so blanks count toward the limit.
  for (char c : raw.substr(0, kMaxLineLength))
    if (c != ' ' && c != '\t') line += c;
  line = asciiUpper(line);
  if (line.empty()) return;

  // The key keeps its "=": "EV=12" gives the key "EV=" and the value "12".
  const size_t equals = line.find('=');
  if (equals == std::string::npos) reportBadLine(fileName, std::string(kUnknownCommand), line);
  std::string key = equals == std::string::npos ? std::string() : line.substr(0, equals + 1);
  // Padding to five characters lets the key compare with a slot; a longer key such as "SNOWS=" is
  // cut to "SNOWS" and matches none.
  key = support::padText(key.substr(0, kMaxKeyLength), kMaxKeyLength, true);
  int setting = 0;
  // Example: " ev = 12 " becomes "EV=12", the key becomes "EV=" plus two blanks, it matches slot
  // 2, and setting is 3, the edit attribute.
  for (int i = 0; i < 4; ++i)
    if (kKeys.substr(static_cast<size_t>(i) * kMaxKeyLength, kMaxKeyLength) == key) setting = i + 1;
  if (setting == 0) {
    reportBadLine(fileName, std::string(kUnknownCommand), line);
    return;
  }

  // At most kMaxValueLength characters of the value are looked at; the rest of the line is
  // ignored.
  const std::string value = line.substr(equals + 1, kMaxValueLength);
  const std::string invalid = std::string(kInvalidParameter) + value + ", " + "In Line" + " : ";
  // SNOW reads only the first character of the value, so "YES" and "Y" both switch snow handling
  // on.
  if (setting == 4) {
    if (!value.empty() && value.front() == 'Y') {
      SetSnow(true);
    } else if (!value.empty() && value.front() == 'N') {
      SetSnow(false);
    } else {
      reportBadLine(fileName, invalid, line);
    }
    return;
  }
  // An attribute: 1..255. Anything else is reported and leaves the setting as it was.
  const int32_t number = support::textToInt(value);
  // Zero and numbers above 255 are rejected, so the cast below never truncates.
  if (number < 1 || number > 255) {
    reportBadLine(fileName, invalid, line);
    return;
  }
  const auto attr = static_cast<uint8_t>(number);
  switch (setting) {
    case 1: fieldSettings().displayAttr = attr; break;
    case 2: dialogColours().promptFill = attr; break;
    case 3: fieldSettings().editAttr = attr; break;
    default: break;
  }
}

// A directory as a full path without a final "/" (the root stays "/"). Only the path's
// text is worked on here (std::filesystem::path); the system is asked through the
// platform layer.
std::string expandDirectory(const std::string& path) {
  // An empty argument means the current directory itself.
  const std::string current = platform::currentDirectory();
  fs::path p = path.empty() ? fs::path(current) : fs::path(path);
  if (p.is_relative()) p = fs::path(current) / p;
  // Example: with current directory "/home/u", "data/../x/" becomes "/home/u/x/" and then
  // "/home/u/x" after the loop strips the trailing slash.
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return platform::resolveExisting(out);
}

bool readWholeFile(const std::string& path, std::string& bytes) { return platform::readWholeFile(path, bytes) == 0; }

// Writes bytes at offset of an existing file, or makes the file with only them
// (offset none); true when every byte was written.
bool writeFileBytes(const std::string& path, std::optional<size_t> offset, std::string_view bytes) {
  std::unique_ptr<platform::OpenFile> file;
  // With an offset the existing file is opened so that its other bytes stay; without one a new
  // file is made.
  const int opened = offset ? platform::fileSystem().open(path, file) : platform::fileSystem().create(path, file);
  if (opened != 0) return false;
  size_t moved = 0;
  // A seek to 0 is done in the create case too; a short write counts as failure.
  bool written = file->seek(static_cast<int64_t>(offset.value_or(0))) == 0 &&
                 file->write(bytes.data(), bytes.size(), moved) == 0 && moved == bytes.size();
  // Close is evaluated first, so the file is closed even when the seek or the write failed.
  written = file->close() == 0 && written;
  return written;
}

// Offset of the marker's length byte: the marker preceded by the byte 8. With whole,
// only a block with all its 12 bytes counts.
std::optional<size_t> findMarker(std::string_view bytes, bool whole) {
  using namespace settings_format;
  // A marker byte sequence without the length byte before it is skipped, and the search resumes
  // one byte past it.
  size_t from = 0;
  for (;;) {
    const size_t at = bytes.find(kMarker, from);
    if (at == std::string_view::npos) return std::nullopt;
    // Example: marker at offset 5 with the byte 8 at offset 4 gives 4; with whole, that also needs
    // at least 16 bytes in total.
    if (at >= kMarkerOffset && static_cast<uint8_t>(bytes[at - kMarkerOffset]) == kMarkerSize &&
        (!whole || at - kMarkerOffset + kBlockSize <= bytes.size())) {
      return at - kMarkerOffset;
    }
    from = at + 1;
  }
}

}  // namespace

// The fields and dialogs are reset before the parameter file is loaded, so values from the file
// replace the defaults rather than the reverse.
void InitDialogModule() {
  ResetFieldSettings();
  ResetDialogState();
  fileDialog() = FileDialogState{};
  InstallScreenSaver();
  // The saver colours are taken from the choose colours as they are before the parameter file is
  // read.
  SetScreenSaverColours(dialogColours().chooseFill, dialogColours().chooseFrame);
  LoadParameterFile(kParameterFile);
  // The field display attribute (AV) is fieldSettings().displayAttr itself: the editor's
  // default display attribute needs no copy.
  fileDialog().dataDirectory = platform::currentDirectory();
}

void LoadParameterFile(std::string_view fileName) {
  std::string bytes;
  // A missing or unreadable file is silent: no report, and no setting changes.
  if (!readWholeFile(std::string(fileName), bytes)) return;
  LoadParameterText(bytes, fileName);
}

void LoadParameterText(std::string_view text, std::string_view fileName) {
  // Everything from the first end-of-file mark on is dropped; with no mark, find gives npos and
  // the whole text stays.
  text = text.substr(0, text.find(kEndOfText));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Lines ending in CR LF lose the CR, so files with either line ending read the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    applyParameterLine(line, fileName);
    // A last line without a newline is still applied before the loop ends.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

bool DataDirectoryFromCommandLine() {
  const std::vector<std::string>& args = platform::commandLine();
  // With no arguments the placeholder "-" takes the switch path, so the result is true and the
  // data directory stays.
  const std::string arg = args.empty() ? std::string("-") : args.front();
  const std::string upper = asciiUpper(arg);
  // The order matters: an argument that contains AFGV is not a directory even if it starts with
  // "/".
  if (upper.find("AFGV") != std::string::npos) return true;
  if (!upper.empty() && upper.front() == '-') return true;
  // Only the four listed switches are matched; any other "/..." argument, such as "/tmp", is
  // treated as a directory path.
  if (!upper.empty() && upper.front() == '/') {
    const std::string_view name = std::string_view(upper).substr(1);
    for (std::string_view sw : kSlashSwitches)
      if (name == sw) return true;
  }
  // The expanded path is stored even when it does not exist; the return value is what tells the
  // caller.
  const std::string directory = expandDirectory(arg);
  fileDialog().dataDirectory = directory;
  return support::directoryExists(directory);
}

void AskScreenSaveDelay() {
  // The validator uses the same acceptance test as ReadSettingsBlock, so a delay saved from here
  // passes that check on the next read.
  const PromptResult answer =
      Prompt('N', kDelayPrompt, std::to_string(ScreenSaveDelay()), "3#", "",
             [](const std::string& value) { return ScreenSaveDelayAcceptable(support::textToInt(value)); },
             support::noAction);
  // Esc leaves the current delay untouched, even if the field was edited.
  if (answer.leftWithEsc()) return;
  SetScreenSaveDelay(support::textToInt(answer.text));
}

// ---- the settings block ----

std::array<uint8_t, settings_format::kBlockSize> EncodeSettingsBlock(const SettingsBlock& block) {
  using namespace settings_format;
  std::array<uint8_t, kBlockSize> out{};
  // Bytes 0..8 are the fixed length byte and marker, so every encoded block can be found again by
  // findMarker.
  out[kMarkerLengthOffset] = static_cast<uint8_t>(kMarkerSize);
  for (size_t i = 0; i < kMarkerSize; ++i) out[kMarkerOffset + i] = static_cast<uint8_t>(kMarker[i]);
  out[kApplicationOffset] = block.application;
  // Little-endian: 300 seconds is written as 0x2C then 0x01.
  out[kDelayOffset] = static_cast<uint8_t>(block.saverDelay & 0xFF);
  out[kDelayOffset + 1] = static_cast<uint8_t>(block.saverDelay >> 8);
  return out;
}

std::optional<SettingsBlock> FindSettingsBlock(std::string_view bytes) {
  using namespace settings_format;
  // whole is required here, so offsets 9 to 11 read by the lambda below are inside the bytes.
  const std::optional<size_t> at = findMarker(bytes, true);
  if (!at) return std::nullopt;
  auto byte = [&](size_t offset) { return static_cast<uint8_t>(bytes[*at + offset]); };
  SettingsBlock block;
  block.application = byte(kApplicationOffset);
  block.saverDelay = static_cast<uint16_t>(byte(kDelayOffset) | (byte(kDelayOffset + 1) << 8));
  return block;
}

std::string SettingsFilePath(std::string_view programName) {
  // Without a name, the program's own file name, upper-cased, names the file.
  std::string name = programName.empty() ? asciiUpper(support::programPath().name) : std::string(programName);
  if (name.empty()) return {};
  std::string base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored and the HOME fallback is used instead.
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') return {};
    base = std::string(home) + "/.config";
  }
  return base + "/reelmark/" + name + ".SET";
}

SettingsBlock ReadSettingsBlock(std::string_view programName) {
  const std::string path = SettingsFilePath(programName);
  std::string bytes;
  if (path.empty() || !readWholeFile(path, bytes)) return SettingsBlock{};
  std::optional<SettingsBlock> block = FindSettingsBlock(bytes);
  // A stored delay that the prompt would reject gives the shipped defaults, not just a corrected
  // delay.
  if (!block || !ScreenSaveDelayAcceptable(block->saverDelay)) return SettingsBlock{};
  return *block;
}

bool SaveSettingsInProgram(const SettingsBlock& block, std::string_view programName) {
  const std::string path = SettingsFilePath(programName);
  if (path.empty()) return false;
  // The directory is made before writing, because create does not make missing parents.
  if (platform::makeDirectories(fs::path(path).parent_path().string()) != 0) return false;

  const auto encoded = EncodeSettingsBlock(block);
  const std::string_view data(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  std::string bytes;
  std::optional<size_t> at;
  // whole is false here, so a block cut short at the end of the file is still written over in
  // place; a file without any marker is replaced by a new one that holds only the block.
  if (readWholeFile(path, bytes)) at = findMarker(bytes, false);
  return writeFileBytes(path, at, data);
}

}  // namespace screen
