/*
 * Turns a ReportLayout into the bytes of a layout file and back. encode walks the 36 lines in
 * order, mapping each to its row and part through rowOfLine and partOfLine and picking that string
 * with partOf. Reader takes bytes one at a time: append gathers a line's characters in text_, feed
 * finds the line ends, and endLine stores the cleaned text in layout_ and moves to the next line.
 * finish closes a last line that has no line end and sets the total width. load feeds the file to
 * a Reader in 4096-byte pieces, and save writes encode's bytes through a temporary file and a
 * rename.
 */
#include "reports/layoutfile.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/files.h"
#include "support/text.h"

namespace reports::layoutfile {

namespace {

// A row's string by part number: 0 the name, 1 the width, any other value the wrap flag. Being a
// template, it serves the const layout in encode and the layout being filled in endLine.
template <class Row>
auto& partOf(Row& row, int part) {
  switch (part) {
    case 0: return row.fieldName;
    case 1: return row.width;
    default: return row.wrap;
  }
}

// For example "DATA/MY.FS" gives "DATA", "/MY.FS" gives "/" and "MY.FS" gives "".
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

std::string encode(const ReportLayout& layout) {
  std::string out;
  for (int n = 0; n < kLineCount; ++n) {
    out += partOf(layout.rows[static_cast<size_t>(rowOfLine(n))], partOfLine(n));
    out += kLineEnd;
  }
  return out;
}

void Reader::append(char c) {
  // Past the part's limit, characters are dropped while the line end is still awaited; on a width
  // line "123" keeps "12".
  if (static_cast<int>(text_.size()) >= limitOfPart(partOfLine(line_))) return;
  if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  text_ += c;
}

void Reader::endLine() {
  // Once the 36th line has ended, later lines are dropped here.
  if (done_) return;
  const int part = partOfLine(line_);
  std::string text = std::move(text_);
  text_.clear();
  if (part == 1) {
    // A negative number or text that holds none becomes 0 before it is written back in two
    // characters.
    text = support::intToText(std::max(0, static_cast<int>(support::textToInt(text))), kLayoutWidthDigits);
  } else {
    // Pads a name to 9 characters and a flag to 1; append has already kept the text within the
    // limit.
    text.resize(static_cast<size_t>(limitOfPart(part)), ' ');
  }
  partOf(layout_.rows[static_cast<size_t>(rowOfLine(line_))], part) = std::move(text);
  if (++line_ == kLineCount) done_ = true;
}

void Reader::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (done_) return;
    // A CR waiting before the mark is dropped. A partly read line is stored, while an empty one is
    // not, so the lines after it stay blank.
    if (c == kEndOfFileMark) {
      pendingCr_ = false;
      if (!text_.empty()) endLine();
      done_ = true;
      return;
    }
    // A CR is held until the next byte: followed by LF it ends the line, otherwise it joins the
    // line, where append turns it into a blank.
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

ReportLayout Reader::finish() {
  // A last line without its line end still counts.
  if (!done_ && (pendingCr_ || !text_.empty())) {
    pendingCr_ = false;
    endLine();
  }
  done_ = true;
  layout_.totalWidth = totalWidthOf(layout_);
  return layout_;
}

ReportLayout decode(std::string_view bytes) {
  Reader reader;
  reader.feed(bytes);
  return reader.finish();
}

int load(const std::string& path, ReportLayout& layout) {
  std::unique_ptr<platform::OpenFile> file;
  // A file that cannot be opened returns before anything is read, so layout is untouched.
  if (const int e = platform::fileSystem().openForReading(path, file); e != 0) return e;
  Reader reader;
  std::array<char, 4096> buffer;
  int error = 0;
  // Stops once the reader is complete, on a read error, or when a read returns no bytes.
  while (!reader.complete()) {
    size_t got = 0;
    error = file->read(buffer.data(), buffer.size(), got);
    if (error != 0 || got == 0) break;
    reader.feed(std::string_view(buffer.data(), got));
  }
  (void)file->close();
  // A read error returns before finish, so layout stays as it was even though part of the file was
  // fed.
  if (error != 0) return error;
  layout = reader.finish();
  return 0;
}

int save(const std::string& path, const ReportLayout& layout) {
  const std::string target = platform::resolveExisting(path);
  const std::string directory = directoryOf(target);
  // "DATA/MY.FS" gives "DATA/.MY.FS.tmp", and "MY.FS" gives ".MY.FS.tmp".
  const std::string temporary =
      (directory.empty() ? "" : directory == "/" ? "/" : directory + "/") + "." + nameOf(target) + ".tmp";
  const std::string bytes = encode(layout);

  std::unique_ptr<platform::OpenFile> file;
  int error = platform::fileSystem().create(temporary, file);
  if (error != 0) return error;
  size_t moved = 0;
  error = file->write(bytes.data(), bytes.size(), moved);
  // A short write counts as a full disk.
  if (error == 0 && moved != bytes.size()) error = platform::dos::kDiskFull;
  // The bytes are committed and the file closed before the rename puts it in place of the target.
  // A close error counts only when no earlier step failed.
  if (error == 0) error = file->commit();
  const int closed = file->close();
  if (error == 0) error = closed;
  if (error == 0) error = platform::renameFile(temporary, target);
  // Any failure erases the temporary file, so the target is left untouched.
  if (error != 0) {
    (void)platform::eraseFile(temporary);
    return error;
  }
  (void)platform::syncDirectory(directory);
  return 0;
}

}  // namespace reports::layoutfile
