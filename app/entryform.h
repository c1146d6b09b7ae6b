// The entry form: the current movie shown on window 1 of the main screen, the edit loop
// that walks the form's 22 fields under their pictures, and the record commands add,
// copy, edit and delete with their key maintenance.
//
// A movie is never in the data file without its seven keys: a new movie is added to the
// data file and its keys inserted in one step; when an index refuses a key (only the
// unique movie-number index does), the keys inserted so far are taken back, the movie
// leaves the data file again and the user re-edits the form at the key's field (Esc there
// abandons the movie and the memo the memo editor stored for it). An edit inserts only
// the keys that changed, and removes the old ones only once every new key was accepted.
//
// The form's windows belong to the main program: it loads the main screen file and its
// help file and hands window 1 and the help definition to FormScreen; tests hand their
// own. The record buffer, the current record number and the open files are the
// catalogue's (catalogue.h).
//
// Program-wide state: FormScreen and FormState, reset by startEntryForm().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "catalog/movierecord.h"

namespace screen {
struct TextWindow;
struct WindowDef;
}  // namespace screen

namespace app {

using namespace catalog;  // RMK works in the catalogue layer's terms

// ---- the form's fields ----

// One field of the form: its place inside the form window, the width it is shown in
// (0: its whole picture) and its help window in the help file (0: none).
struct FormFieldPlace {
  MovieField field;
  int column;
  int row;
  int shownWidth;
  int helpWindow;
};

inline constexpr int kFormFields = 22;
inline constexpr int kMemoField = 22;   // COMMENT, the memo: 3 lines of 68 at 4, 14
inline constexpr int kMemoHelpWindow = 18;

// The fields in edit order: field n is kFormFieldPlaces[n - 1].
inline constexpr std::array<FormFieldPlace, kFormFields> kFormFieldPlaces = {{
    {MovieField::Title, 9, 1, 0, 1},      {MovieField::Rating, 58, 1, 0, 2},
    {MovieField::MovNo, 67, 1, 0, 0},     {MovieField::StarF, 9, 3, 0, 3},
    {MovieField::StarL, 23, 3, 0, 4},     {MovieField::CoStarF, 47, 3, 0, 5},
    {MovieField::CoStarL, 61, 3, 0, 6},   {MovieField::Cast, 9, 5, 30, 7},
    {MovieField::DirF, 47, 5, 0, 8},      {MovieField::DirL, 61, 5, 0, 9},
    {MovieField::Cat, 9, 7, 0, 10},       {MovieField::Pub, 26, 7, 0, 11},
    {MovieField::Year, 44, 7, 0, 12},     {MovieField::Critics, 59, 7, 0, 20},
    {MovieField::Color, 72, 7, 0, 21},    {MovieField::TapeNo, 11, 10, 0, 13},
    {MovieField::Start, 26, 10, 0, 14},   {MovieField::Stop, 43, 10, 0, 15},
    {MovieField::Speed, 59, 10, 0, 16},   {MovieField::Time, 69, 10, 0, 17},
    {MovieField::Note, 4, 13, 0, 19},     {MovieField::Comment, 4, 14, 0, kMemoHelpWindow},
}};

// RATING, CAT, CRITICS and SPEED take their values from lists.
bool isListField(int formField);
// The value list of a list field ("|" between the values; CAT: the setup's categories).
std::string listFieldValues(int formField);

// The help line shown on the last screen row while the form is edited.
inline constexpr std::string_view kFormHelpLine = "Esc - Abort, F10 - Accept, F1 - Help";

// The help line on the last screen row, shown for as long as the object lives (the
// entry form and the setup form both show it while they are edited).
class FormHelpLine {
 public:
  FormHelpLine();
  ~FormHelpLine();
  FormHelpLine(const FormHelpLine&) = delete;
  FormHelpLine& operator=(const FormHelpLine&) = delete;

 private:
  screen::TextWindow* window_ = nullptr;
};

// ---- the screen the form works on ----

struct FormScreen {
  screen::TextWindow* form = nullptr;        // window 1 of the main screen file
  const screen::WindowDef* help = nullptr;   // the main screen's help windows
  // Run while the form waits for a key, besides the keyboard's idle hook (the main
  // screen's clock).
  std::function<void()> whileWaiting;

  // Help window n, or null.
  screen::TextWindow* helpWindow(int n) const;
};
FormScreen& formScreen();

// While it lives, the screen's waiting work (FormScreen::whileWaiting: the clock of the
// main screen) runs beside the keyboard's idle hook, as it does while the entry form is
// edited; the setup form uses it as well.
class ScreenWaitingWork {
 public:
  ScreenWaitingWork();
  ~ScreenWaitingWork();
  ScreenWaitingWork(const ScreenWaitingWork&) = delete;
  ScreenWaitingWork& operator=(const ScreenWaitingWork&) = delete;

 private:
  std::function<void()> saved_;  // the keyboard's idle hook before
  bool installed_ = false;
};

// ---- the form's state ----

// The running record command.
enum class FormMode : char {
  None = 0,
  Add = 'A',     // a blank movie
  Copy = 'C',    // a copy of the current movie
  Edit = 'E',
  Delete = 'D',
};

struct FormState {
  // The edit loop.
  int currentField = 1;
  bool backward = false;        // the last edit went back a field (Up, Ctrl+PgUp in the memo)
  bool skipMode = false;        // F10: the remaining fields are checked, not edited
  bool done = false;
  bool untouched = true;        // no field edited since the form last arrived at field 1
  bool fieldEdited = false;     // a field was edited in this pass
  int lastEdited = 0;           // the field edited last
  uint8_t lastKey = 0;          // the key that ended the last field edit
  bool lastKeyExtended = false;
  bool lastKeyFromThisField = false;  // lastKey ended an edit of the field being checked

  // The record commands.
  FormMode mode = FormMode::None;
  std::array<std::string, kKeyCount> oldKeys;
  std::array<std::string, kKeyCount> newKeys;
};
FormState& formState();

// The module's start-up: FormScreen empty, FormState as above.
void startEntryForm();

// ---- display ----

// While it lives, record changes do not redraw the form (displayEnabled off).
class DisplayPause {
 public:
  DisplayPause();
  ~DisplayPause();
  DisplayPause(const DisplayPause&) = delete;
  DisplayPause& operator=(const DisplayPause&) = delete;

 private:
  bool saved_;
};

// Writes fields 1-21 at their places, with their pictures and shown widths, and the
// memo's first three lines, when the display is enabled and file and screen are 1.
void showMovie(int fileNumber = 1, int screenNumber = 1);
// Blanks the record buffer (file 1) and shows it.
void clearMovie(int fileNumber = 1);

// ---- editing ----

// The edit loop from firstField (0: field 1; a fieldJump flag overrides it). Returns the
// key that ended it: F10 (accepted) or Esc (abandoned).
uint8_t editForm(int firstField);
// One field of the loop (1-21): the edit, help, the list step and the list check.
void editField(int formField);

// True when the last key of the form is Esc (the form was abandoned).
bool formAbandoned();

// ---- record commands ----

// Command 6 and the field shortcuts: edits the current movie and stores it with the keys
// that changed. Refusal tone when there is no current movie.
void editMovie();
// Command 7 (FormMode::Add, a blank movie) and 8 (FormMode::Copy, a copy of the current
// movie without its memo). The current movie afterwards is the new one, or the previous
// one when the add was abandoned.
void addMovie(FormMode mode);
// Command 9: deletes the current movie after confirmation and shows the movie before it
// in the current index (or the first one).
void deleteMovie();
// Deletes the current movie, its memo chain and its seven keys.
void purgeMovie(int fileNumber = 1);

// The highest movie number in the movie-number index plus 1, or 1 for none; as text,
// without blanks.
std::string nextMovieNumber();

}  // namespace app
