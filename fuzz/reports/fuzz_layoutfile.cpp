// A layout file NAME.FS as arbitrary bytes: loading it from disk gives what decoding the
// bytes gives, whole or fed in two pieces; every row holds a name of 9 characters, a
// width written as a number of 0 to 99 in 2 characters and a wrap flag of 1, none of
// them with a control character; the total is the layout's; and what it holds encodes to
// a file that reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_common.h"
#include "reports/layoutfile.h"
#include "reports/layouts.h"
#include "support/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace lf = reports::layoutfile;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzzkit::writeInput("FUZZ.FS", data, size);
  reports::ReportLayout loaded;
  fuzzkit::check(lf::load(path, loaded) == 0);
  fuzzkit::check(loaded == lf::decode(bytes));

  lf::Reader reader;
  reader.feed(bytes.substr(0, size / 2));
  reader.feed(bytes.substr(size / 2));
  fuzzkit::check(reader.finish() == loaded);

  for (const reports::LayoutRow& row : loaded.rows) {
    fuzzkit::check(row.fieldName.size() == reports::kLayoutNameWidth);
    fuzzkit::check(row.width.size() == reports::kLayoutWidthDigits && row.wrap.size() == 1);
    for (const std::string* part : {&row.fieldName, &row.width, &row.wrap})
      for (const char c : *part) fuzzkit::check(static_cast<uint8_t>(c) >= 0x20);
    const int width = reports::rowWidth(row);
    fuzzkit::check(width >= 0 && width <= 99 && support::intToText(width, 2) == row.width);
    (void)reports::findLayoutName(row.fieldName);
    (void)reports::standardWidthOf(row.fieldName);
  }
  fuzzkit::check(loaded.totalWidth == reports::totalWidthOf(loaded));
  fuzzkit::check(reports::usedRows(loaded) >= 0 && reports::usedRows(loaded) <= reports::kLayoutRows);

  const std::string encoded = lf::encode(loaded);
  fuzzkit::check(encoded.size() == static_cast<size_t>(reports::kLayoutRows) * (9 + 2 + 1 + 6));
  fuzzkit::check(lf::decode(encoded) == loaded);
  return 0;
}
