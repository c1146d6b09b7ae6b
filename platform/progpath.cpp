/*
 * Reads the /proc/self/exe link for the running program's path; any error gives an empty string.
 */
#include "platform/progpath.h"

#include <system_error>
#include <filesystem>

namespace platform {

std::string ownProgramPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return p.string();
}

}  // namespace platform
