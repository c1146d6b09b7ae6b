// Movies in and out of RMK's catalogues as CSV files (catalog/csvtransfer.h), and out as
// a web page (catalog/htmlpage.h), where the user reaches them:
//
// - On the command line, before the terminal is touched (runCsvCommandLine):
//     RMK --export CATALOGUE [FILE] [--spreadsheet]
//       every live movie of the catalogue in title order, to FILE, or to standard output
//       when FILE is "-" or missing. The catalogue is only read, with the usual locks
//       (one in use by another program is refused). A regular FILE is written under a
//       temporary name beside it and renamed at the end, so that a failed export leaves
//       an older FILE as it was; a link is followed and the file it leads to replaced;
//       a pipe, a device or a descriptor (/dev/stdout, /dev/fd/N) is written straight; a
//       directory is refused. --spreadsheet guards the cells a spreadsheet would take
//       for formulas (catalog/csvtransfer.h, CellGuard).
//     RMK --export-html CATALOGUE [FILE]
//       the catalogue's web page, written and refused as the CSV export writes and
//       refuses its file (the setup's categories and tape position format from
//       SETUP.DAT in the current directory).
//     RMK --import FILE CATALOGUE [--skip-bad]
//       the movies of FILE ("-": standard input; a pipe or a device is read into a
//       private temporary copy first) added to the catalogue, which is created when it
//       does not exist. The catalogue is opened as RMK opens it (opening.h: an
//       interrupted repair completed, the indexes of a catalogue that was not closed
//       rebuilt first) and held with its in-use mark until the import is done. Every row
//       is checked first; each problem is written to standard error as "FILE:LINE:
//       field: reason". Unless --skip-bad is given, nothing is imported when any row is
//       bad.
//   CATALOGUE is one argument: the catalogue's data file (DIR/NAME.TSC) or its directory
//   and name (DIR/NAME; NAME alone lies in the current directory); NAME follows the rule
//   of typed catalogue names (letters, digits, "-" and "_", at most 8) and is used in
//   upper case. A name ending in "/" is a directory and refused.
//   Standard error gets a progress bar when it is a terminal (and the CSV is not being
//   written to that terminal), a summary line at the end ("RMK: ...: N movies added,
//   M rows skipped"), and on failure one line naming the file and the cause. SIGXFSZ is
//   ignored: a file grown past the file-size limit is a failed write. The exit status
//   (platform/host.h): 0 done; 2 the command line is wrong; 3 the catalogue cannot be
//   used; 4 a fatal I/O error; 7 not enough memory; 8 FILE cannot be read or written;
//   9 the import refused: rows that cannot be stored, or a file that is no CSV of
//   movies.
//
// - From the Options menu, on the open catalogue: "Export to CSV..." (exportCsvCommand,
//   a file name prompt, NAME.CSV written in the data directory) and "Import from
//   CSV..." (importCsvCommand, the file dialog over the data directory's .CSV files, the
//   rows that cannot be stored listed with the choice to import the others), each under
//   a progress box; "Export as web page..." (exportWebPageCommand, NAME.HTML written in
//   the data directory as the CSV export writes its file).
//
// No program-wide state of its own: the command line works on CatalogueState
// (catalogue.h) like the rest of RMK, and puts the opening report back as it found it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::string_view kExportOption = "--export";
inline constexpr std::string_view kImportOption = "--import";
inline constexpr std::string_view kSkipBadOption = "--skip-bad";
inline constexpr std::string_view kSpreadsheetOption = "--spreadsheet";
inline constexpr std::string_view kFromOption = "--from";
inline constexpr std::string_view kFitOption = "--fit";
inline constexpr std::string_view kExportHtmlOption = "--export-html";

// The screens' texts.
inline constexpr std::string_view kCsvNamePrompt = "CSV File Name (do not add an extension)";
inline constexpr std::string_view kCsvNamePicture = "8U";
inline constexpr std::string_view kCsvNameRefused = "Use Letters, Digits, - and _ Only";
inline constexpr std::string_view kCsvExtension = ".CSV";
// The files the import offers: CSV files (RMK's, IMDb's, Letterboxd's), Tellico's .tc
// and its XML, GCstar's .gcs.
inline constexpr std::string_view kImportMasks = "*.CSV,*.TC,*.XML,*.GCS";
inline constexpr std::string_view kPageNamePrompt = "Web Page File Name (do not add an extension)";
inline constexpr std::string_view kPageExtension = ".HTML";

// The command line's CSV and web page modes: the exit status when the arguments ask for one of them
// (the work done, or the usage error said), none otherwise (RMK then starts as usual).
std::optional<int> runCsvCommandLine(const std::vector<std::string>& args);

// Where a CATALOGUE argument leads: the data directory ("" the current one) and the
// catalogue's name in upper case, or the reason it leads nowhere.
struct CatalogueArgument {
  std::string directory;
  std::string name;
  std::string error;
};
CatalogueArgument catalogueArgument(std::string_view argument);

// The Options menu's commands (commands.h: ExportToCsv, ImportFromCsv, ExportWebPage).
// Precondition: the catalogue's files are open.
void exportCsvCommand();
void importCsvCommand();
void exportWebPageCommand();

}  // namespace app
