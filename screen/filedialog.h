// The file dialog: picks a file from a directory listing in a four-column grid, with
// the sub-directories and the parent directory below the files; and the texts of the
// DOS error numbers the programs keep as their codes.
//
// Paths are built with "/". Names are matched against the patterns case-insensitively
// and shown as they are on disk, cut to 14 characters (the full name is what the
// dialog returns). Directory entries are shown with a "\" after the name, the parent
// as "[PARENT DIR]"; the root "/" has no parent entry. There are no drive letters:
// Ctrl+letter reports the invalid-drive error and keeps the listing. The dialog never
// changes the process's current directory.
//
// Program-wide state: FileDialogState, owned by this module and reset by
// InitDialogModule (screen/params.h). It holds the flags shared with the callers and
// the program's data directory, which other modules read and set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace screen {

struct FileDialogState {
  bool dataFileMode = false;      // set by the caller: "Select A Data File", F2 offered
  bool createRequested = false;   // the dialog ended with F2
  bool cancelled = false;         // the dialog ended with Esc
  // The program's data directory: a full path without a final "/" (the root is "/").
  std::string dataDirectory;
};
FileDialogState& fileDialog();

// DOS file attribute bits as the dialog's list and exclude masks use them.
namespace file_attr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;   // names starting with "."
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolume = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;  // every regular file
}  // namespace file_attr

// The file dialog. mask: an optional directory (ending at the last "/" or "\")
// followed by one or more comma-separated name patterns ("*" and "?" wildcards, "*.*"
// matches every name). listAttrs: attributes of the files to list (the directory bit
// is ignored for files); excludedAttrs: attributes that hide a file (the directory bit
// also hides the directories). colour 0 keeps the choose colours; helpFrameColour 0
// keeps the help window's frame. On a chosen file: result is its full path and the
// data directory becomes its directory. On F2 (data-file mode only): the same with the
// file under the cursor (or the directory alone) and createRequested set. On Esc:
// cancelled set, result empty.
void SelectFile(std::string& result, std::string_view mask, uint8_t listAttrs, uint8_t excludedAttrs,
                uint8_t colour, uint8_t helpFrameColour);

// True when name matches pattern ("*", "?"; letters compared case-insensitively;
// "*.*" matches every name).
bool MatchesFilePattern(std::string_view pattern, std::string_view name);

// The upper-case text of a DOS error number ("ERROR UNRECOGNIZED ??" for unknown ones).
std::string_view DosErrorText(int code);
// Nothing for 0; otherwise ReportError with "DOS Error No." and the code in two
// positions, " - " and the text.
void ReportDosError(int code);

}  // namespace screen
