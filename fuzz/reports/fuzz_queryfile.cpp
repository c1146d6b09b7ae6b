// A query file as arbitrary bytes: reading never fails or grows beyond the parts' limits,
// reading in two pieces gives what reading at once gives, and what was read is written
// and read back unchanged.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_common.h"
#include "reports/queryfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace qf = reports::queryfile;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const reports::QueryDef query = qf::decode(bytes);

  for (size_t r = 0; r < query.rows.size(); ++r) {
    const reports::QueryRow& row = query.rows[r];
    fuzzkit::check(row.fieldName.size() >= reports::kFieldNameWidth && row.fieldName.size() <= qf::kNameLimit);
    fuzzkit::check(row.op.size() == qf::kOperatorLimit);
    fuzzkit::check(row.value.size() == qf::kValueLimit);
    fuzzkit::check(row.connective.size() == (r + 1 < query.rows.size() ? qf::kConnectiveLimit : 0u));
    for (const std::string* part : {&row.fieldName, &row.op, &row.value, &row.connective})
      for (const char c : *part) fuzzkit::check(static_cast<uint8_t>(c) >= 0x20);
  }

  const size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  qf::Reader pieces;
  pieces.feed(bytes.substr(0, cut));
  pieces.feed(bytes.substr(cut));
  fuzzkit::check(pieces.finish() == query);

  fuzzkit::check(qf::decode(qf::encode(query)) == query);
  return 0;
}
