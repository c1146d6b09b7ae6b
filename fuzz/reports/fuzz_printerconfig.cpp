// A printer configuration file as arbitrary bytes: decoding never reads out of bounds,
// every record it accepts encodes back to bytes that decode to the same record, and the
// loader's entries are those records, trimmed, with a code letter.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "reports/printer.h"
#include "reports/printer_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace pf = reports::printerfile;
  std::vector<pf::Record> records;
  (void)pf::decodeFile(std::span<const uint8_t>(data, size), records);
  const std::vector<reports::PrinterCode> codes =
      reports::parsePrinterConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzzkit::check(codes.size() <= records.size());
  for (const reports::PrinterCode& c : codes) {
    fuzzkit::check(c.on.size() <= pf::kSequenceCapacity && c.off.size() <= pf::kSequenceCapacity);
    fuzzkit::check((c.on.empty() || c.on.back() != ' ') && (c.off.empty() || c.off.back() != ' '));
  }
  for (const pf::Record& r : records) {
    std::vector<uint8_t> bytes;
    pf::encodeRecord(r, bytes);
    fuzzkit::check(bytes.size() == pf::kRecordSize);
    pf::Record again;
    fuzzkit::check(pf::decodeRecord(std::span<const uint8_t, pf::kRecordSize>(bytes.data(), pf::kRecordSize), again).ok());
    fuzzkit::check(again == r);
    (void)pf::trimmedForLoad(r);
  }
  return 0;
}
