// The program's own file: the full path of the running executable.
#pragma once

#include <string>

namespace platform {

// The absolute path of the running program (from /proc/self/exe); empty when the
// system does not tell.
std::string ownProgramPath();

}  // namespace platform
