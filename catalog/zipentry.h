// One member of a zip archive read as a stream of bytes (libzip), for the Tellico
// collections that come zipped (.tc): the archive's files are never written anywhere,
// and no name inside the archive is ever used as a path; the member is found by
// comparing names as text.
//
// Limits, each said in a clear message when an archive passes it: the entries an
// archive may hold (kMostEntries), and the member's uncompressed size (kMostBytes), as
// the archive declares it and as its bytes come out (an archive whose member gives more
// than it declares is damaged).
//
// No program-wide state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace catalog {

class ZipMember {
 public:
  static constexpr int64_t kMostEntries = 200000;
  static constexpr int64_t kMostBytes = int64_t{1} << 30;  // 1 GiB

  ZipMember() = default;
  ~ZipMember();
  ZipMember(const ZipMember&) = delete;
  ZipMember& operator=(const ZipMember&) = delete;

  // Opens the archive at path and the first of `names` it holds (compared without
  // regard to case), or else the first member at its top level whose name ends in
  // `suffix`. 0 when the member is open; otherwise a DOS error for an archive that
  // cannot be read (missing, no permission), or -1 with problem() saying why the
  // archive cannot be used (damaged, too large, no such member).
  int open(const std::string& path, const std::vector<std::string_view>& names, std::string_view suffix);
  // The member's bytes: how many were put in buffer, 0 at its end, -1 when the archive
  // turns out damaged or too large (problem() says why).
  int64_t read(char* buffer, size_t n);
  const std::string& problem() const { return problem_; }
  // The member's name and its declared uncompressed size.
  const std::string& name() const { return name_; }
  int64_t size() const { return size_; }

 private:
  void close();
  zip* archive_ = nullptr;
  zip_file* file_ = nullptr;
  std::string problem_;
  std::string name_;
  int64_t size_ = 0;
  int64_t given_ = 0;
};

}  // namespace catalog
