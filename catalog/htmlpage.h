// The catalogue as a web page to share: one self-contained HTML file (UTF-8, no network
// access, no external script, font, style sheet or image) that any browser opens.
//
// What the page holds:
//   - the catalogue's name and the date it was written, and the totals of the
//     collection at a glance (catalog/collection.h);
//   - the six charts of the collection at a glance as inline SVG bar charts, each with
//     its counts as text (a title and a description for screen readers);
//   - the movies in title order in a table of every field: title, year, category,
//     rating, critics, star and co-star (first and last name), cast, director,
//     publisher, colour, tape, start, stop, speed, time, movie number, note, and the memo
//     shown on demand (a details element);
//   - a print style sheet: landscape pages, the controls left out, the table's heading
//     repeated on every page.
// With scripts off, the table is a plain table of every movie (inside a noscript
// element). With scripts on, a small script of the page reads the same rows from that
// element's text and shows them a few hundred at a time (more as the reader scrolls, or
// all before printing), sortable by any column (the heading's button, again for the
// reverse order; names sort by the last name) and filtered by a box over all fields
// (every word typed must appear); so a page of 100,000 movies opens at once.
//
// Every text from the catalogue (the movies, the memo, the category names, the
// catalogue's name) is converted from code page 437 to UTF-8 as the CSV export converts
// it and escaped (& < > " '), so no catalogue text is ever read as markup. The rows are
// written one per line in a fixed form that the page's script parses; nothing else in
// the page depends on it.
//
// Program-wide state: none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/collection.h"
#include "catalog/csvtransfer.h"
#include "catalog/setuprecord.h"
#include "engine/datafile.h"

namespace catalog {

struct HtmlPageSettings {
  std::string catalogueName;  // code page 437, "MYVIDS"
  int year = 1995, month = 1, day = 1;  // the date the page is written
  // START and STOP shown as times (the setup's tape position format is not "N").
  bool positionsAsTimes = false;
  std::array<std::string, setup_format::kCategoryCount> categories;  // the setup's
};

// Writes the page of every live movie of the data file to sink, read from the data file
// alone (as the CSV export reads it). The data file is only read. progress is told the
// movies written (TransferPhase::kExporting) now and then. Memory: a few dozen bytes a
// movie and a buffer of a megabyte.
ExportOutcome exportHtmlPage(engine::DataFile& data, const HtmlPageSettings& settings, const CsvSink& sink,
                             const TransferProgress& progress);

// ---- parts of the page, for tests ----

// Code page 437 text as UTF-8, escaped for HTML text and attribute values.
std::string htmlText(std::string_view cp437);
// Appends the same.
void appendHtmlText(std::string& out, std::string_view cp437);
// The SVG bar chart of one chart's rows (id makes its element ids unique in the page).
std::string svgChart(std::string_view title, const std::vector<CountRow>& rows, std::string_view id);
// "15 December 2025".
std::string pageDate(int year, int month, int day);

}  // namespace catalog
