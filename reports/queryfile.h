// Query files NAME.VS: a saved query as a DOS text file of 39 lines.
//
//   line         holds                         read: at most
//   4r-3         field name of row r (1-9)     9 characters
//   4r-2         operator of row r             2
//   4r-1         value of row r                45
//   4r           connective of row r           3
//   37, 38, 39   field name, operator, value of row 10 (no connective)
//
// Each line holds the row's text unchanged, trailing blanks included, and ends with
// CR LF. Reading takes a line end of LF with or without the CR before it, and stops at a
// Ctrl-Z (the DOS end-of-file mark). Whatever a file holds is read without harm: the
// characters beyond a line's limit and the lines after the 39th are skipped, a line
// that is missing (a short file) reads as blank, control characters read as blanks,
// and every part is padded with blanks to its width on the query screen (a field name
// to 7, longer ones of up to 9 kept). Reading never holds more than one line's limit
// in memory, however long a line is.
//
// Saving writes a temporary file beside the target ("." + name + ".tmp", hidden from
// the file dialog), brings it to the disk and renames it over the target, so that a
// save that fails leaves an earlier file of that name as it was.
#pragma once

#include <string>
#include <string_view>

#include "reports/query.h"

namespace reports::queryfile {

inline constexpr int kLineCount = 39;
inline constexpr int kLinesPerRow = 4;
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr char kEndOfFileMark = 0x1A;
inline constexpr std::string_view kExtension = ".VS";

// The characters each part keeps when read.
inline constexpr int kNameLimit = kFieldNameLimit;
inline constexpr int kOperatorLimit = kOperatorWidth;
inline constexpr int kValueLimit = kValueWidth;
inline constexpr int kConnectiveLimit = kConnectiveWidth;

// Line n (0-based, 0..38): its row (0-based) and its part (0 name, 1 operator, 2 value,
// 3 connective); and the characters the part keeps.
inline constexpr int rowOfLine(int n) { return n / kLinesPerRow; }
inline constexpr int partOfLine(int n) { return n % kLinesPerRow; }
inline constexpr int limitOfPart(int part) {
  return part == 0 ? kNameLimit : part == 1 ? kOperatorLimit : part == 2 ? kValueLimit : kConnectiveLimit;
}

// The 39 lines, each followed by CR LF.
std::string encode(const QueryDef& query);

// Reads a query file fed in pieces of any size. complete() turns true once the 39th
// line has ended (or the end-of-file mark came); what follows is ignored.
class Reader {
 public:
  Reader();
  void feed(std::string_view bytes);
  bool complete() const { return done_; }
  // The query read so far, every missing line blank; call after the last piece.
  QueryDef finish();

 private:
  void endLine();
  void append(char c);

  QueryDef query_;
  int line_ = 0;           // the line being read, 0-based
  std::string text_;       // its characters, up to its part's limit
  bool pendingCr_ = false; // a CR was read; it ends the line if an LF follows
  bool done_ = false;
};

// The query held by the bytes of a file.
QueryDef decode(std::string_view bytes);

// Reads the file at path (its name matched case-insensitively). 0, or the DOS error of
// a file that cannot be opened or read (query is then untouched).
int load(const std::string& path, QueryDef& query);

// Writes the query to path through a temporary file and a rename. 0, or the DOS error
// of the step that failed (the target is then untouched).
int save(const std::string& path, const QueryDef& query);

}  // namespace reports::queryfile
