// AFFIX's command line: the texts of --help and of a misused command line
// (support/commandline.h answers them before the terminal is set up). AFFIX(1), the
// manual page in doc/, says the same at length.
#pragma once

#include "support/commandline.h"

namespace repair {

// AFFIX has no long options of its own beyond -h, --help and --version.
const support::ProgramCommandLine& affixCommandLine();

}  // namespace repair
