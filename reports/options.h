// The report options: which report, which device, all or selected movies, which order,
// which spacing, the report file name and the report title, as the report screen sets
// them and every run reads them.
//
// Each option is one letter standing for an entry of its list ("A" the first). The
// options are program-wide state (ReportOptions), reset to "A" when the report menu is
// entered; they live as long as the program otherwise.
#pragma once

#include <string>
#include <string_view>

namespace reports {

// reportKind letters.
namespace kind {
inline constexpr char kSmall = 'A';
inline constexpr char kLarge = 'B';
inline constexpr char kLabelsRegular = 'C';
inline constexpr char kVhsSpine = 'D';
inline constexpr char kVhsTop = 'E';
inline constexpr char kIndexCards = 'F';
inline constexpr char kStars = 'G';
inline constexpr char kCustom = 'H';
inline constexpr char kCatalogMemo = 'I';
inline constexpr char kCatalog = 'J';
inline constexpr char kTapes = 'K';  // the room on the tapes, a row per tape
}  // namespace kind

// Device letters.
namespace device {
inline constexpr char kScreen = 'A';
inline constexpr char kPrinter = 'B';
inline constexpr char kDisk = 'C';
}  // namespace device

// The option lists as the choose lists show them, and their letters.
inline constexpr std::string_view kKindNames =
    "SMALL          |LARGE          |LABELS-REGULAR |VHS-SPINE      |VHS TOP        |INDEX CARDS    "
    "|STARS          |CUSTOM         |CATALOG/MEMO   |CATALOG        |TAPES          ";
inline constexpr std::string_view kKindLetters = "A|B|C|D|E|F|G|H|I|J|K";
inline constexpr std::string_view kDeviceNames = "SCREEN |PRINTER|DISK   ";
inline constexpr std::string_view kDeviceLetters = "A|B|C";
inline constexpr std::string_view kWideDeviceNames = "PRINTER|DISK   ";
inline constexpr std::string_view kWideDeviceLetters = "B|C";
inline constexpr std::string_view kQueryChoiceNames = "YES|NO ";
inline constexpr std::string_view kQueryChoiceLetters = "A|B";
inline constexpr std::string_view kOrderNames = "TITLE   |STAR    |CoSTAR  |DIRECTOR|CATEGORY|TAPE #  |MOVIE # ";
inline constexpr std::string_view kOrderLetters = "A|B|C|D|E|F|G";
inline constexpr std::string_view kSpacingNames = "SINGLE|DOUBLE";
inline constexpr std::string_view kSpacingLetters = "A|B";

struct ReportOptions {
  char reportKind = kind::kSmall;
  char device = device::kScreen;
  char reportQueryChoice = 'A';  // A all movies, B the movies a query selects
  char sortOrder = 'A';          // A..G: key 1..7
  char spacing = 'A';            // A single, B double
  // The report file of a DISK run: NAME.TXT in the current directory; empty until a
  // name was given.
  std::string reportFileName;
  std::string reportTitle;
};
ReportOptions& reportOptions();
// The module's start-up: every option as at the program's start.
void startReportOptions();

// The five option letters back to "A" (the file name and the title stay).
void resetOptionLetters();

// Kinds that print labels (LABELS-REGULAR, VHS-SPINE, VHS TOP, INDEX CARDS).
bool isLabelKind(char k);
// The label kinds that go tape by tape (LABELS-REGULAR, VHS-SPINE, VHS TOP).
bool isTapeLabelKind(char k);
// Kinds too wide for the screen: LARGE, CATALOG/MEMO and CATALOG.
bool printerOrDiskOnly(char k);

// The title prefix of a kind ("Reelmark Small Report - "...), empty for the label kinds.
std::string_view titlePrefix(char k);

// The report file name for a typed name: its blanks removed, then ".TXT". Empty when
// nothing is left.
std::string reportFileNameFor(std::string_view typed);
// A typed name is safe when, its blanks removed, something is left and it passes the
// rule for typed file names (support::validPlainName: up to 8 letters, digits, "-" and
// "_").
bool safeReportName(std::string_view typed);

}  // namespace reports
