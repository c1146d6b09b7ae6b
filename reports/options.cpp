/*
 * Keeps the report options in one static object for the whole program and answers questions about
 * option letters. startReportOptions puts every field back to its default, while
 * resetOptionLetters resets only the five letters. The kind helpers compare a letter against fixed
 * sets, and the two name helpers turn a typed name into a report file name or check it.
 */
#include "reports/options.h"

#include "support/text.h"

namespace reports {

ReportOptions& reportOptions() {
  static ReportOptions o;
  return o;
}

// Assigning a default object also empties reportFileName and reportTitle, which resetOptionLetters
// leaves alone.
void startReportOptions() { reportOptions() = ReportOptions{}; }

void resetOptionLetters() {
  ReportOptions& o = reportOptions();
  o.reportKind = kind::kSmall;
  o.device = device::kScreen;
  o.reportQueryChoice = 'A';
  o.sortOrder = 'A';
  o.spacing = 'A';
}

bool isLabelKind(char k) {
  return k == kind::kLabelsRegular || k == kind::kVhsSpine || k == kind::kVhsTop || k == kind::kIndexCards;
}

bool isTapeLabelKind(char k) { return k == kind::kLabelsRegular || k == kind::kVhsSpine || k == kind::kVhsTop; }

bool printerOrDiskOnly(char k) { return k == kind::kLarge || k == kind::kCatalogMemo || k == kind::kCatalog; }

std::string_view titlePrefix(char k) {
  switch (k) {
    case kind::kSmall: return "Reelmark Small Report - ";
    case kind::kLarge: return "Reelmark Large Report - ";
    case kind::kStars: return "Reelmark Star Report - ";
    case kind::kCustom: return "Reelmark Custom Report - ";
    case kind::kCatalogMemo: return "Reelmark Catalog Report with Memo - ";
    case kind::kCatalog: return "Reelmark Catalog Report - ";
    case kind::kTapes: return "Reelmark Tape Report - ";
    default: return {};
  }
}

// Only the space character is removed, and nothing else is checked here; for example " MY LIST"
// gives "MYLIST.TXT".
std::string reportFileNameFor(std::string_view typed) {
  std::string name;
  for (char c : typed)
    if (c != ' ') name += c;
  if (name.empty()) return {};
  return name + ".TXT";
}

bool safeReportName(std::string_view typed) {
  const std::string name = support::removeBlanks(typed);
  return !name.empty() && support::validPlainName(name);
}

}  // namespace reports
