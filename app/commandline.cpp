/*
 * Describes RMK's command line for support::ProgramCommandLine: the usage lines, the full help
 * text, a table of the long options with their argument words, the program's exit-code constant
 * and a closing see-also line. The description is built once, on the first call of rmkCommandLine,
 * and the same object is returned to every caller afterwards.
 */
#include "app/commandline.h"

#include "platform/host.h"

namespace app {
namespace {

// Every long option of the table below appears here: --from, --fit and --skip-bad only within the
// --import form, and --spreadsheet only with --export.
constexpr std::string_view kSynopsis =
    "Usage: RMK [DATA_DIRECTORY] [/LCD] [/CS] [/K] [/NOIDLE]\n"
    "       RMK --export CATALOGUE [FILE] [--spreadsheet]\n"
    "       RMK --export-html CATALOGUE [FILE]\n"
    "       RMK --import FILE CATALOGUE [--from FORMAT] [--fit] [--skip-bad]\n"
    "       RMK --help | --version\n";

// Printed as it stands, with each line ended by its own newline. Nothing ties this text to the
// option table or to the usage lines, so a change to an option has to be made in all three by
// hand. The slash switches, DATA_DIRECTORY, the launcher block, -h, --help and --version are
// described here but have no entry in the table below.
constexpr std::string_view kHelp =
    "RMK, the Reelmark catalogue of a home movie collection, on a terminal of at\n"
    "least 80 x 25: choose or create a catalogue, then add, find, browse, search\n"
    "and print movies from the keyboard. Ctrl-Z suspends it, `fg` brings it back.\n"
    "\n"
    "Arguments and switches (switches also written with -, in any case):\n"
    "  DATA_DIRECTORY   the directory of the catalogues; the current one by default\n"
    "  /LCD             monochrome colours\n"
    "  /CS /K /NOIDLE   accepted for compatibility; no effect on a terminal\n"
    "  AFGVxxxxxxxx     the launcher block a menu program shares with RMK\n"
    "\n"
    "Options:\n"
    "  --export CATALOGUE [FILE]\n"
    "                   write every movie as CSV (RFC 4180, UTF-8, a header of field\n"
    "                   names, the memo text last, in title order) to FILE, or to\n"
    "                   standard output when FILE is missing or -, and end\n"
    "  --spreadsheet    with --export: put an apostrophe before a value that begins\n"
    "                   with = + - or @, which a spreadsheet would run as a formula\n"
    "                   (--import takes it away again)\n"
    "  --export-html CATALOGUE [FILE]\n"
    "                   write the catalogue as one web page (HTML, UTF-8, no outside\n"
    "                   files: the movies, sortable and filtered, and the charts of\n"
    "                   the collection) to FILE, or to standard output, and end\n"
    "  --import FILE CATALOGUE\n"
    "                   add the movies of a CSV file (- for standard input), an\n"
    "                   IMDb or Letterboxd export or a Tellico or GCstar file to\n"
    "                   CATALOGUE, created when missing; every row is checked first,\n"
    "                   and nothing is imported when a row is bad\n"
    "  --from FORMAT    with --import: the kind of FILE: reelmark (RMK's CSV), imdb,\n"
    "                   letterboxd (their CSV exports), tellico (.tc or its XML),\n"
    "                   gcstar (.gcs); without it the kind is recognised from the\n"
    "                   file's header or XML root and said in the last line\n"
    "  --fit            with --import: shorten a title longer than 40 characters\n"
    "                   (the whole title the memo's first line), cut other values to\n"
    "                   their field, and replace characters code page 437 lacks by\n"
    "                   their nearest (o for o double acute, ' for a curly quote);\n"
    "                   each change is listed\n"
    "  --skip-bad       with --import: import the good rows, report and skip the bad\n"
    "  -h, --help       show this help and end\n"
    "  --version        show the version and end\n"
    "\n"
    "CATALOGUE is one argument: DIR/NAME or DIR/NAME.TSC (NAME or NAME.TSC in the\n"
    "current directory). NAME has at most 8 letters, digits, - or _ and is used in\n"
    "upper case; a name ending in / is a directory and refused.\n"
    "\n"
    "The CSV columns, matched by name in any case and order (others are skipped):\n"
    "  TITLE RATING MOV_NO STAR_F STAR_L CO_STAR_F CO_STAR_L CAST DIR_F DIR_L CAT\n"
    "  PUB YEAR CRITICS COLOR TAPE_NO START STOP SPEED TIME NOTE COMMENT\n"
    "TITLE is required in the header and in every row; COMMENT is the memo text.\n"
    "Text is stored in code page 437, which holds the accented letters of Western\n"
    "Europe (e acute, a umlaut, n tilde, c cedilla, ...) and box symbols but lacks,\n"
    "for example, o double acute (U+0151), l with stroke (U+0142), the euro sign\n"
    "(U+20AC), curly quotes (U+201C) and dashes (U+2013): a row holding one is bad\n"
    "(unless --fit). Accents written as combining marks (e, U+0301) are composed\n"
    "first. Rows of another program's file that are no films (series, episodes,\n"
    "games, books), or movies the catalogue holds already (the same IMDb or\n"
    "Letterboxd identifier in the NOTE, or the same title and year), are skipped.\n"
    "\n"
    "Environment:\n"
    "  AFPATH, PATH     where screens, menus and printer files are looked for, before\n"
    "                   the program's directory and <prefix>/share/reelmark\n"
    "  TERM, LANG, LC_* the terminal, UTF-8 frames, dates and numbers\n"
    "  NO_COLOR         monochrome colours\n"
    "  ESCDELAY         milliseconds a lone Esc waits for a key sequence (25)\n"
    "  RMK_QUIET        no bell for the program's tones\n"
    "  RMK_NOMOUSE      leave the mouse to the terminal\n"
    "  RMK_LPT1, RMK_PRN, RMK_COM1, ...  the print command of a port (default lp)\n"
    "  XDG_CONFIG_HOME  where reelmark/RMK.SET is kept (default ~/.config)\n"
    "  TMPDIR           where --import keeps its copy of a pipe (default /tmp)\n"
    "\n"
    "Files:\n"
    "  NAME.TSC, NAME.T1 .. NAME.T7   a catalogue: its data file and seven indexes\n"
    "  NAME.USE         the catalogue is open; one left by a crash: indexes rebuilt\n"
    "  SETUP.DAT, PRINTER.PTR, NAME.TXT   setup, printer choice, reports on disk\n"
    "  TAPELEN.DAT      the tape length (T-120) of the room on the tapes\n"
    "  AFIOERR.OR       the log of a fatal I/O error\n"
    "  RMK.SET          the screen-saver delay\n";

}  // namespace

// The returned reference stays valid for the whole run, because the object is a function-local
// static.
const support::ProgramCommandLine& rmkCommandLine() {
  // Initialised on the first call only, and thread-safely, as C++ guarantees for local statics. In
  // each table entry the two numbers agree with the words of its argument text: CATALOGUE [FILE],
  // one plain and one bracketed word, has 1, 1; FILE CATALOGUE, two plain words, has 2, 0; FORMAT
  // has 1, 0; an option with no words has 0, 0.
  static const support::ProgramCommandLine program{
      "RMK",
      kSynopsis,
      kHelp,
      {
          {"--export", "CATALOGUE [FILE]", 1, 1},
          {"--export-html", "CATALOGUE [FILE]", 1, 1},
          {"--import", "FILE CATALOGUE", 2, 0},
          {"--skip-bad", "", 0, 0},
          {"--spreadsheet", "", 0, 0},
          {"--from", "FORMAT", 1, 0},
          {"--fit", "", 0, 0},
      },
      platform::exitcode::kRmk,
      "See RMK(1) and AFFIX(1).\n",
  };
  return program;
}

}  // namespace app
