// RMK's command line: its long options and the texts of --help and of a misused command
// line (support/commandline.h answers them before the terminal is set up). RMK(1), the
// manual page in doc/, says the same at length.
#pragma once

#include "support/commandline.h"

namespace app {

// --export CATALOGUE [FILE], --import FILE CATALOGUE and --skip-bad, with the texts.
const support::ProgramCommandLine& rmkCommandLine();

}  // namespace app
