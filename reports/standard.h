// The standard reports: SMALL, LARGE, STARS, CATALOG and CATALOG/MEMO, each a title, a
// column heading and one block of lines per movie, printed by the report run
// (reportrun.h) through report rows (reportrow.h). This module registers the five kinds
// with the run, builds the report title, and carries out a chosen report.
//
// Fields wider than their columns are handled so that nothing of a movie is lost where
// the layout means to show it: titles and LARGE's cast wrap at blanks, the CATALOG/MEMO
// "Starring" line continues under itself with the whole stars and cast, LARGE's category
// column holds the whole category.
//
// The module keeps no state of its own beyond the kinds it registers; the report
// options are reports::reportOptions(), the run's state reports::runState().
#pragma once

#include <string>

#include "catalog/fileset.h"
#include "catalog/movierecord.h"
#include "reports/reportrun.h"

namespace reports {

// The module's start-up: registers the five kinds with the run.
void startStandardReports();

// START as a report prints it: as stored, or in the time form (hours, minutes and
// seconds joined by the time separator) when the setup's tape position format is not
// "N" and START is not blank.
std::string startPositionText(const catalog::MovieRecord& movie);
// STOP by the same rule.
std::string stopPositionText(const catalog::MovieRecord& movie);

// reportTitle for the kind: its prefix and today's date in the country's short form.
// The label kinds leave the title as it is.
void buildReportTitle();

// Runs the chosen report for the open files: the run prepared, the geometry set, the
// title built, and the run. selection decides for the list kinds when the run is for
// selected movies.
void runChosenReport(catalog::FileSet& files, const MovieSelection& selection);

}  // namespace reports
