#include "reports/layoutfile.h"

#include <algorithm>

#include "support/text.h"

namespace reports::layoutfile {

namespace {

template <class Row>
auto& partOf(Row& row, int part) {
  switch (part) {
    case 0: return row.fieldName;
    case 1: return row.width;
    default: return row.wrap;
  }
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

void Reader::character(char c) {
  if (static_cast<int>(text_.size()) >= limitOfPart(partOfLine(line_))) return;
  if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  text_ += c;
}

void Reader::lineEnd() {
  const int part = partOfLine(line_);
  std::string text = std::move(text_);
  text_.clear();
  if (part == 1) {
    text = support::intToText(std::max(0, static_cast<int>(support::textToInt(text))), kLayoutWidthDigits);
  } else {
    text.resize(static_cast<size_t>(limitOfPart(part)), ' ');
  }
  partOf(layout_.rows[static_cast<size_t>(rowOfLine(line_))], part) = std::move(text);
  ++line_;
}

ReportLayout Reader::finish() {
  splitter_.finish(*this);
  layout_.totalWidth = totalWidthOf(layout_);
  return layout_;
}

ReportLayout decode(std::string_view bytes) {
  Reader reader;
  reader.feed(bytes);
  return reader.finish();
}

int load(const std::string& path, ReportLayout& layout) {
  Reader reader;
  if (const int error = dostext::loadFile(path, reader); error != 0) return error;
  layout = reader.finish();
  return 0;
}

int save(const std::string& path, const ReportLayout& layout) { return dostext::replaceFile(path, encode(layout)); }

}  // namespace reports::layoutfile
