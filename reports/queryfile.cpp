#include "reports/queryfile.h"

#include <cstdint>

namespace reports::queryfile {

namespace {

// The part of a row a line holds (QueryRow or const QueryRow).
template <class Row>
auto& partOf(Row& row, int part) {
  switch (part) {
    case 0: return row.fieldName;
    case 1: return row.op;
    case 2: return row.value;
    default: return row.connective;
  }
}

int widthOfPart(int part) {
  switch (part) {
    case 0: return kFieldNameWidth;
    case 1: return kOperatorWidth;
    case 2: return kValueWidth;
    default: return kConnectiveWidth;
  }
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

void Reader::character(char c) {
  const int limit = limitOfPart(partOfLine(line_));
  if (static_cast<int>(text_.size()) >= limit) return;
  // What the query screen could not hold: control characters become blanks.
  text_ += static_cast<uint8_t>(c) < 0x20 ? ' ' : c;
}

void Reader::lineEnd() {
  const int part = partOfLine(line_);
  std::string text = std::move(text_);
  text_.clear();
  if (static_cast<int>(text.size()) < widthOfPart(part)) text.resize(static_cast<size_t>(widthOfPart(part)), ' ');
  partOf(query_.rows[static_cast<size_t>(rowOfLine(line_))], part) = std::move(text);
  ++line_;
}

QueryDef Reader::finish() {
  splitter_.finish(*this);
  return query_;
}

QueryDef decode(std::string_view bytes) {
  Reader reader;
  reader.feed(bytes);
  return reader.finish();
}

int load(const std::string& path, QueryDef& query) {
  Reader reader;
  if (const int error = dostext::loadFile(path, reader); error != 0) return error;
  query = reader.finish();
  return 0;
}

int save(const std::string& path, const QueryDef& query) { return dostext::replaceFile(path, encode(query)); }

}  // namespace reports::queryfile
