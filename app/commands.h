// The command table of the catalogue program: what each command number does.
//
// The numbers are the contract with the menu file (AFPMENU.MEN): an item of type P names
// one of them, and the main loop runs the browse keys through commands 1, 2, 4 and 5.
// Numbers not listed here do nothing. runCommand (mainprogram.h) carries them out.
//
// Header only; no state.
#pragma once

#include <optional>

namespace app {

enum class Command : int {
  // Browsing and finding (lookup.h).
  NextMovie = 1,
  PreviousMovie = 2,
  FindByKey = 3,            // "Enter Key"
  FirstMovie = 4,
  LastMovie = 5,
  // Record commands on the entry form (entryform.h).
  EditMovie = 6,
  AddMovie = 7,
  CopyMovie = 8,            // add a copy of the current movie
  DeleteMovie = 9,
  // The query and report screens.
  OpenQueryScreen = 10,
  OpenReportScreen = 11,
  AskReportFile = 12,       // the report output-file prompt
  RunReport = 13,
  LeaveReportScreen = 14,
  SelectPrinter6 = 20,      // printer configuration 6
  EditQuery = 21,
  LoadQuery = 22,
  LeaveQueryScreen = 23,
  RunQuery = 24,
  SaveQuery = 25,
  // The custom layout screen.
  EditLayout = 30,          // then menu 7
  LoadLayout = 31,
  RunLayoutReport = 33,
  EditLoadedLayout = 34,    // the editor again, menu 7 already shown
  SaveLayout = 35,
  LeaveLayoutScreen = 36,
  // Printer configurations 1 to 5.
  SelectPrinter1 = 37,
  SelectPrinter2 = 38,
  SelectPrinter3 = 39,
  SelectPrinter4 = 40,
  SelectPrinter5 = 41,
  // Options.
  CountMovies = 42,
  ScreenSaverDelay = 43,
  OpenCatalogue = 44,
  // The index that orders browsing: keys 1 to 7.
  OrderByTitle = 45,
  OrderByStar = 46,
  OrderByCoStar = 47,
  OrderByDirector = 48,
  OrderByCategory = 49,
  OrderByTapeNumber = 50,
  OrderByMovieNumber = 51,
  Setup = 52,
  // Movies in and out as CSV files (csvcommands.h).
  ExportToCsv = 53,
  ImportFromCsv = 54,
  // The collection shown (collectionscreens.h) and the catalogue's web page.
  CollectionAtAGlance = 55,
  RoomOnTheTapes = 56,
  ExportWebPage = 57,
};

// The commands that work on the catalogue's records and need its files open.
constexpr bool isRecordCommand(Command c) {
  const int n = static_cast<int>(c);
  return (n >= static_cast<int>(Command::NextMovie) && n <= static_cast<int>(Command::DeleteMovie)) ||
         c == Command::CountMovies || c == Command::ExportToCsv || c == Command::ImportFromCsv ||
         c == Command::CollectionAtAGlance || c == Command::RoomOnTheTapes || c == Command::ExportWebPage;
}

// The key (1..7) an OrderBy command selects; none for other commands.
constexpr std::optional<int> orderedKey(Command c) {
  const int n = static_cast<int>(c);
  if (n < static_cast<int>(Command::OrderByTitle) || n > static_cast<int>(Command::OrderByMovieNumber))
    return std::nullopt;
  return n - static_cast<int>(Command::OrderByTitle) + 1;
}

// The printer configuration (1..6) a SelectPrinter command selects; none for others.
constexpr std::optional<int> printerConfiguration(Command c) {
  if (c == Command::SelectPrinter6) return 6;
  const int n = static_cast<int>(c);
  if (n < static_cast<int>(Command::SelectPrinter1) || n > static_cast<int>(Command::SelectPrinter5))
    return std::nullopt;
  return n - static_cast<int>(Command::SelectPrinter1) + 1;
}

}  // namespace app
