// The CSV exports of IMDb and Letterboxd, read with the import's CSV reader (csv.h) and
// mapped onto the movie record's fields (importrows.h). Columns are found by their
// names in the header (in any case); the columns not mapped are passed over.
//
// IMDb (lists, ratings, watchlist): Const (the title's identifier, kept in the NOTE as
// "IMDb tt..."), Title (or Original Title), Title Type (rows of series, episodes, games
// and podcasts are no films), Year (or the year of Release Date), Runtime (mins),
// Directors (the first), Genres (the first that is a category of the setup), Your
// Rating or else IMDb Rating (1-10, as critics' stars), Description (the memo).
//
// Letterboxd (watched, ratings, watchlist, diary, reviews, likes, and list exports,
// whose film table follows a few lines about the list): Name, Year, Letterboxd URI (or
// URL; kept in the NOTE as "Letterboxd boxd.it/..."), Rating (0.5-5, as critics'
// stars), Review or Description (the memo). Letterboxd holds only films.
//
// No program-wide state.
#pragma once

#include <memory>
#include <string>

#include "catalog/importformat.h"
#include "catalog/importrows.h"

namespace catalog {

// format: kImdb or kLetterboxd.
std::unique_ptr<MovieRows> csvExportRows(ImportFormat format, const std::string& path, const ImportOptions& options);

// The header's names as the file gives them (the first few of them), for messages.
std::string columnList(const std::vector<std::string>& names);

}  // namespace catalog
