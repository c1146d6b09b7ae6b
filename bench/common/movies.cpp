#include "bench/common/movies.h"

namespace benchkit {

using catalog::MovieField;

std::string fit(const std::string& s, int width) {
  std::string out = s.substr(0, static_cast<size_t>(width));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string rightAligned(long v, int width) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) >= width) return digits.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

catalog::MovieRecord syntheticMovie(int i, std::mt19937& rng) {
  catalog::MovieRecord r;
  catalog::blankRecord(r);
  r.setStatus(0);
  r.set(MovieField::Title, fit(pick(kWords, rng) + " " + pick(kWords, rng) + " " + std::to_string(rng() % 100000), 40));
  r.set(MovieField::StarF, fit(pick(kFirst, rng), 12));
  r.set(MovieField::StarL, fit(pick(kNames, rng), 12));
  r.set(MovieField::CoStarF, fit(pick(kFirst, rng), 12));
  r.set(MovieField::CoStarL, fit(pick(kNames, rng), 12));
  r.set(MovieField::DirF, fit(pick(kFirst, rng), 12));
  r.set(MovieField::DirL, fit(pick(kNames, rng), 12));
  r.set(MovieField::Cat, fit(pick(kCategories, rng), 10));
  r.set(MovieField::TapeNo, rightAligned(100000 + (i / 4), 6));
  r.set(MovieField::Start, rightAligned((i % 4) * 1200, 6));
  r.set(MovieField::MovNo, rightAligned(i, 7));
  r.set(MovieField::Year, rightAligned(1930 + static_cast<long>(rng() % 90), 4));
  return r;
}

}  // namespace benchkit
