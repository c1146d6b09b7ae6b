/*
 * Saves a report text file by writing the bytes to a hidden temporary file beside the target,
 * committing and closing it, then renaming it over the target. Any failure erases the temporary
 * file and returns the first DOS error met.
 */
#include "reports/dostextfile.h"

namespace reports::dostext {

int replaceFile(const std::string& path, std::string_view bytes) {
  // A link is followed: the file it leads to is replaced, in its own directory. Only a
  // regular file is ever replaced.
  const platform::WriteTarget where = platform::writeTarget(path);
  if (where.kind == platform::WriteTarget::Kind::kUnreachable) return where.error;
  if (where.kind != platform::WriteTarget::Kind::kFile && where.kind != platform::WriteTarget::Kind::kNew) {
    return platform::dos::kAccessDenied;
  }
  const std::string& target = where.path;
  const size_t slash = target.rfind('/');
  // Example: "/data/A.VS" gives directory "/data", name "A.VS" and temporary "/data/.A.VS.tmp";
  // "/A.VS" gives directory "/"; a bare "A.VS" gives an empty directory and temporary ".A.VS.tmp".
  const std::string directory = slash == std::string::npos ? "" : slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string temporary = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + "." + name + ".tmp";

  std::unique_ptr<platform::OpenFile> file;
  int error = platform::fileSystem().create(temporary, file);
  if (error != 0) return error;
  size_t moved = 0;
  error = file->write(bytes.data(), bytes.size(), moved);
  if (error == 0 && moved != bytes.size()) error = platform::dos::kDiskFull;
  if (error == 0) error = file->commit();
  // The file is closed even after a failed write or commit; the first error wins over the close's.
  const int closed = file->close();
  if (error == 0) error = closed;
  if (error == 0) error = platform::renameFile(temporary, target);
  if (error != 0) {
    (void)platform::eraseFile(temporary);
    return error;
  }
  (void)platform::syncDirectory(directory);
  return 0;
}

}  // namespace reports::dostext
