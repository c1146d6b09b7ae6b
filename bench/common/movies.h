// The synthetic movies the benchmarks fill their catalogues with: titles of words and a
// number, names, categories and ratings drawn from small lists by a seeded generator, so
// that every run and every side of a comparison gets the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "catalog/movierecord.h"

namespace benchkit {

inline constexpr std::array<const char*, 16> kWords = {"Night",  "River", "Shadow", "Golden",   "Silent", "Last",
                                                       "Blue",   "Iron",  "Winter", "Lost",     "City",   "Stranger",
                                                       "Storm",  "Garden", "Empire", "Dream"};
inline constexpr std::array<const char*, 16> kNames = {"Adams", "Baker", "Clark",  "Davis", "Evans", "Foster",
                                                       "Grant", "Hayes", "Irwin",  "Jones", "Keller", "Lewis",
                                                       "Moore", "Nolan", "Owens",  "Price"};
inline constexpr std::array<const char*, 8> kFirst = {"Anne", "Bert", "Carl", "Dora", "Emma", "Fred", "Gina", "Hank"};
inline constexpr std::array<const char*, 8> kCategories = {"ACTION",  "COMEDY", "DRAMA", "MYSTERY",
                                                           "WESTERN", "HORROR", "TV",    "WAR"};
inline constexpr std::array<const char*, 5> kRatings = {"PG", "PG-13", "R", "NR", "G"};

// One entry of a list, drawn by rng.
template <size_t N>
std::string pick(const std::array<const char*, N>& list, std::mt19937& rng) {
  return list[rng() % N];
}

// s cut or padded with blanks to width.
std::string fit(const std::string& s, int width);
// v right-aligned in width (its leading digits when it is wider).
std::string rightAligned(long v, int width);

// Movie i (from 1): a title of two words and a number, star, co-star and director,
// category, four movies a tape, movie number i and a year, drawn from rng in a fixed order.
catalog::MovieRecord syntheticMovie(int i, std::mt19937& rng);

// Writes catalogue MYVIDS of movies 1 to `movies` (syntheticMovie from seed 1995) into
// dir, which must exist: the data file and its seven index files, built the fast way.
// onMovie, when given, sees each movie with its record number as it is stored. The
// engine must have been started and the record definition too. False when a file
// cannot be made.
bool writeSyntheticCatalogue(const std::string& dir, int movies,
                             const std::function<void(int32_t, const catalog::MovieRecord&)>& onMovie = {});

}  // namespace benchkit
