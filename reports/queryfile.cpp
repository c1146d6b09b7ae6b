/*
 * Turns a QueryDef into the bytes of a query file and back, and reads and writes such files.
 * encode walks the 39 lines in order, and each line number picks its row and part. Reader takes
 * bytes in pieces of any size and gathers one line at a time in text_. When a line ends, it pads
 * the line and stores it in query_, and it stops once done_ is set. decode feeds a whole buffer at
 * once, while load feeds the file in 4096-byte reads; both then call finish. save writes encode's
 * bytes to a temporary file, commits and closes it, and only then renames it over the target.
 */
#include "reports/queryfile.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>

#include "platform/files.h"

namespace reports::queryfile {

namespace {

// The part of a row a line holds (QueryRow or const QueryRow).
template <class Row>
auto& partOf(Row& row, int part) {
  // Any part other than 0, 1 or 2 selects the connective. Returning auto& keeps the row's
  // const-ness, so encode reads and Reader writes through the same switch.
  switch (part) {
    case 0: return row.fieldName;
    case 1: return row.op;
    case 2: return row.value;
    default: return row.connective;
  }
}

// The width a part is padded to on reading. For a field name it can be below the part's limit, so
// a longer name keeps its extra characters.
int widthOfPart(int part) {
  switch (part) {
    case 0: return kFieldNameWidth;
    case 1: return kOperatorWidth;
    case 2: return kValueWidth;
    default: return kConnectiveWidth;
  }
}

// Gives "" for a bare name, "/" for a file in the root, and otherwise everything before the last
// slash: "/data/A.VS" gives "/data".
std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string encode(const QueryDef& query) {
  std::string out;
  for (int n = 0; n < kLineCount; ++n) {
    out += partOf(query.rows[static_cast<size_t>(rowOfLine(n))], partOfLine(n));
    out += kLineEnd;
  }
  return out;
}

Reader::Reader() : query_(blankQuery()) {}

void Reader::append(char c) {
  const int limit = limitOfPart(partOfLine(line_));
  // Characters past the part's limit are dropped, so text_ never grows beyond one line's limit.
  if (static_cast<int>(text_.size()) >= limit) return;
  // What the query screen could not hold: control characters become blanks.
  text_ += static_cast<uint8_t>(c) < 0x20 ? ' ' : c;
}

void Reader::endLine() {
  // Once done_ is set, further line ends leave query_ as it is.
  if (done_) return;
  const int part = partOfLine(line_);
  std::string text = std::move(text_);
  text_.clear();
  // A short part is padded with blanks to its width; a longer one is kept as read.
  if (static_cast<int>(text.size()) < widthOfPart(part)) text.resize(static_cast<size_t>(widthOfPart(part)), ' ');
  partOf(query_.rows[static_cast<size_t>(rowOfLine(line_))], part) = std::move(text);
  if (++line_ == kLineCount) done_ = true;
}

void Reader::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (done_) return;
    // Text gathered before the mark is stored as a line, but an empty line is not, so it stays
    // blank.
    if (c == kEndOfFileMark) {
      pendingCr_ = false;
      if (!text_.empty()) endLine();
      done_ = true;
      return;
    }
    // A CR waits for the next byte. With an LF it ends the line; otherwise it is kept as a
    // character, which append turns into a blank.
    if (pendingCr_) {
      pendingCr_ = false;
      if (c == '\n') {
        endLine();
        continue;
      }
      append('\r');  // a CR inside a line
    }
    if (c == '\r') {
      pendingCr_ = true;
    } else if (c == '\n') {
      endLine();
    } else {
      append(c);
    }
  }
}

QueryDef Reader::finish() {
  // A last line without its line end still counts.
  if (!done_ && (pendingCr_ || !text_.empty())) {
    pendingCr_ = false;
    endLine();
  }
  done_ = true;
  return query_;
}

QueryDef decode(std::string_view bytes) {
  Reader reader;
  reader.feed(bytes);
  return reader.finish();
}

int load(const std::string& path, QueryDef& query) {
  // errno is cleared so that an open failure which sets no errno reports file-not-found.
  errno = 0;
  std::ifstream in(platform::resolveExisting(path), std::ios::binary);
  if (!in) return errno != 0 ? platform::dosErrorFromErrno(errno) : platform::dos::kFileNotFound;
  Reader reader;
  std::array<char, 4096> buffer;
  // Reading stops as soon as the Reader is complete, so bytes after the 39th line or the mark are
  // never read.
  while (!reader.complete() && in) {
    in.read(buffer.data(), buffer.size());
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    reader.feed(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  // Only bad() means a read error; the fail and eof flags set by a short last read are normal. On
  // error, query is not assigned.
  if (in.bad()) return platform::dos::kGeneralFailure;
  query = reader.finish();
  return 0;
}

int save(const std::string& path, const QueryDef& query) {
  const std::string target = platform::resolveExisting(path);
  const std::string directory = directoryOf(target);
  // "/data/A.VS" gives "/data/.A.VS.tmp", "/A.VS" gives "/.A.VS.tmp" and "A.VS" gives ".A.VS.tmp".
  const std::string temporary = (directory.empty() ? "" : directory == "/" ? "/" : directory + "/") + "." +
                                nameOf(target) + ".tmp";
  const std::string bytes = encode(query);

  std::unique_ptr<platform::OpenFile> file;
  int error = platform::fileSystem().create(temporary, file);
  if (error != 0) return error;
  size_t moved = 0;
  error = file->write(bytes.data(), bytes.size(), moved);
  // A write that moves fewer bytes than asked is reported as disk full.
  if (error == 0 && moved != bytes.size()) error = platform::dos::kDiskFull;
  if (error == 0) error = file->commit();
  // The file is closed even after an earlier error; the close error is reported only when nothing
  // failed before it.
  const int closed = file->close();
  if (error == 0) error = closed;
  if (error == 0) error = platform::renameFile(temporary, target);
  // Any failure erases the temporary file. The target is only replaced by the rename, which is the
  // last step.
  if (error != 0) {
    (void)platform::eraseFile(temporary);
    return error;
  }
  (void)platform::syncDirectory(directory);
  return 0;
}

}  // namespace reports::queryfile
