// The duplicate choice dialog: when a rebuilt index that allows no duplicates refuses a
// record's key while deleted records are purged, the user decides which of the two
// records with that key stay in the catalogue.
//
// A 78 x 4 window at column 2, row 20: the key on row 1, the record being processed on
// row 2 and the record already indexed on row 3 (their fields from the pan position
// on, memo fields left out, each after " | "), the keys on row 4. Up and Down swap the
// choice, Right and Left pan one field, Enter keeps the chosen row, Esc keeps neither,
// F10 keeps both; other keys are ignored.
#pragma once

#include <string>
#include <string_view>

#include "catalog/movierecord.h"

namespace repair {

enum class DuplicateChoice {
  kKeepProcessed,  // Enter on row 2: the record already indexed goes
  kKeepIndexed,    // Enter on row 3: the record being processed goes
  kNeither,        // Esc: both go
  kBoth,           // F10: both stay; the processed record has no entry in the index
};

DuplicateChoice chooseDuplicate(std::string_view key, const catalog::MovieRecord& processed,
                                const catalog::MovieRecord& indexed);

// One record's line: its fields from field number `pan` (0-based among the fields shown)
// on, each preceded by a space, a vertical line and a space, cut and padded to 75.
std::string duplicateRecordLine(const catalog::MovieRecord& record, int pan);

// The fields the dialog shows, in field table order (memo fields left out).
int duplicateFieldCount();

}  // namespace repair
