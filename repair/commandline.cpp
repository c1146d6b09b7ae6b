/*
 * Holds the fixed texts of AFFIX's command line, the usage synopsis and the help page, and hands
 * them out bundled in one ProgramCommandLine. The bundle is built on the first call and kept for
 * the life of the process, so every caller gets the same object.
 */
#include "repair/commandline.h"

#include "platform/host.h"

namespace repair {
namespace {

// The short form shown with a misused command line; the second line lists the forms that only
// print and end.
constexpr std::string_view kSynopsis =
    "Usage: AFFIX [DATA_DIRECTORY] [/LCD] [/CS] [/K] [/NOIDLE]\n"
    "       AFFIX --help | --version\n";

// The long text printed for -h or --help: the program's use, its arguments and switches, the
// environment variables it reads and the files it reads or leaves in the data directory.
constexpr std::string_view kHelp =
    "AFFIX, the Reelmark repair utility, on a terminal of at least 80 x 25: rebuilds\n"
    "the seven index files of a catalogue chosen in its file list from the data file\n"
    "and, when asked, purges deleted records. The old files stay until the new ones\n"
    "are complete; a catalogue RMK has open is refused. Ctrl-Z suspends it (while\n"
    "files are being written, once they are done), `fg` brings it back.\n"
    "\n"
    "Arguments and switches (switches also written with -, in any case):\n"
    "  DATA_DIRECTORY   the directory of the catalogues; the current one by default\n"
    "  /LCD             monochrome colours\n"
    "  /CS /K /NOIDLE   accepted for compatibility; no effect on a terminal\n"
    "  AFGVxxxxxxxx     the launcher block a menu program shares with AFFIX\n"
    "\n"
    "Options:\n"
    "  -h, --help       show this help and end\n"
    "  --version        show the version and end\n"
    "\n"
    "Environment:\n"
    "  AFPATH, PATH     where its screens are looked for, before the program's\n"
    "                   directory and <prefix>/share/reelmark\n"
    "  TERM, LANG, LC_* the terminal, UTF-8 frames, dates and numbers\n"
    "  NO_COLOR         monochrome colours\n"
    "  ESCDELAY, RMK_QUIET, RMK_NOMOUSE   as for RMK\n"
    "  XDG_CONFIG_HOME  where reelmark/AFFIX.SET is read (default ~/.config)\n"
    "\n"
    "Files:\n"
    "  NAME.TSC, NAME.T1 .. NAME.T7   the catalogue repaired\n"
    "  AFFIX.A-_, AFFIX.A-A .. AFFIX.A-G   the new files while they are made\n"
    "  AFFIX.CMT        the new files are complete and being put in place\n"
    "  AFIOERR.OR       the log of a fatal I/O error\n";

}  // namespace

const support::ProgramCommandLine& affixCommandLine() {
  // A function-local static, so it is built on the first call, thread-safe in C++, and lives until
  // the process ends; the fields go in as program name, synopsis, help, an empty brace list,
  // AFFIX's exit code and the see-also line.
  static const support::ProgramCommandLine program{"AFFIX", kSynopsis, kHelp, {}, platform::exitcode::kAffix,
                                                    "See AFFIX(1) and RMK(1).\n"};
  return program;
}

}  // namespace repair
