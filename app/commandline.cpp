#include "app/commandline.h"

namespace app {
namespace {

constexpr std::string_view kSynopsis =
    "Usage: RMK [DATA_DIRECTORY] [/LCD] [/CS] [/K] [/NOIDLE]\n"
    "       RMK --export CATALOGUE [FILE]\n"
    "       RMK --export-html CATALOGUE [FILE]\n"
    "       RMK --import FILE CATALOGUE [--skip-bad]\n"
    "       RMK --help | --version\n";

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
    "  --export-html CATALOGUE [FILE]\n"
    "                   write the catalogue as one web page (HTML, UTF-8, no outside\n"
    "                   files: the movies, sortable and filtered, and the charts of\n"
    "                   the collection) to FILE, or to standard output, and end\n"
    "  --import FILE CATALOGUE\n"
    "                   add the movies of a CSV file to CATALOGUE, created when\n"
    "                   missing; every row is checked first, and nothing is imported\n"
    "                   when a row is bad\n"
    "  --skip-bad       with --import: import the good rows, report and skip the bad\n"
    "  -h, --help       show this help and end\n"
    "  --version        show the version and end\n"
    "  CATALOGUE is the path of a NAME.TSC file, or of a directory and a name.\n"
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
    "\n"
    "Files:\n"
    "  NAME.TSC, NAME.T1 .. NAME.T7   a catalogue: its data file and seven indexes\n"
    "  NAME.USE         the catalogue is open; one left by a crash: indexes rebuilt\n"
    "  SETUP.DAT, PRINTER.PTR, NAME.TXT   setup, printer choice, reports on disk\n"
    "  TAPELEN.DAT      the tape length (T-120) of the room on the tapes\n"
    "  AFIOERR.OR       the log of a fatal I/O error\n"
    "  RMK.SET          the screen-saver delay\n"
    "\n"
    "Exit status: 0 a normal end; 1 no usable terminal; 2 a wrong command line or\n"
    "no such data directory; 3 the catalogue cannot be used; 4 a fatal I/O error;\n"
    "5 a screen or menu file missing; 7 not enough memory; 8 a CSV file or web page\n"
    "cannot be read or written; 9 an import refused; 128+n ended by signal n.\n"
    "See RMK(1) and AFFIX(1).\n";

}  // namespace

const support::ProgramCommandLine& rmkCommandLine() {
  static const support::ProgramCommandLine program{
      "RMK",
      kSynopsis,
      kHelp,
      {
          {"--export", "CATALOGUE [FILE]", 1, 1},
          {"--export-html", "CATALOGUE [FILE]", 1, 1},
          {"--import", "FILE CATALOGUE", 2, 0},
          {"--skip-bad", "", 0, 0},
      },
  };
  return program;
}

}  // namespace app
