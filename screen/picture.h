// Field pictures: expanding a picture, counting its data positions, checking a stored
// value against it and merging a stored value with the picture's literals.
//
// A picture is a short pattern of placeholders (# Z A L U S X B) and literals, with
// decimal repeat counts ("12S" is twelve S). A picture is at most 20 characters (longer
// ones are cut to 20 before expansion); the expanded picture can be up to 255 long. A
// repeat count of 0 or of 256 and more gives "BAD PIC".
//
// Field types are one letter: 'N' numeric, 'C' character; any other letter behaves as a
// character field except that only 'C' fields let #/Z take a space and let Backspace
// delete.
//
// Pure functions except where stated (FormatField sounds the error tone on "ERR",
// CheckFieldPicture writes its report on screen line 1).
#pragma once

#include <string>
#include <string_view>

namespace screen {

inline constexpr int kMaxPictureLength = 20;
inline constexpr std::string_view kBadPicture = "BAD PIC";

// True for the placeholder characters # A B L S U X Z.
bool IsPlaceholder(char c);

// The picture (cut to 20 characters) with every repeat count replaced by the repeated
// character, trailing blanks removed; "BAD PIC" on a count of 0 or 256 and more. A count
// at the very end, with nothing to repeat, is dropped. Expanding an expanded picture of
// more than 20 characters cuts it: callers keep the compact form.
std::string ExpandPicture(std::string_view picture);

// Placeholders of the expanded picture, plus 1 for a numeric field whose picture holds
// the decimal separator. Takes the compact picture.
int PictureDataLength(std::string_view picture, char type);
// The same for a picture already expanded.
int ExpandedDataLength(std::string_view expandedPicture, char type);

// The decimal separator of numeric fields: the country's, "." when none is set.
char DecimalSeparator();
bool IsNumericType(char type);

// Width and decimals a numeric picture stands for: the expanded length, and the count
// of characters after the decimal separator (0 when there is none).
struct NumericShape {
  int width = 0;
  int decimals = 0;
};
NumericShape NumericPictureShape(std::string_view expandedPicture);

// Stores a number as a numeric field does: right-aligned to the picture's width with
// its decimals, written with the country's decimal separator.
std::string NumericFieldValue(double value, std::string_view expandedPicture);

// With the picture length check on: false (and the mismatch flag set, after a report
// on screen line 1) when the value's length differs from PictureDataLength or the
// picture has no data positions. Always true with the check off.
bool CheckFieldPicture(std::string_view value, std::string_view expandedPicture, char type);

// The display text of a stored value under a compact picture; with count != 0 only
// count characters from position first (1-based) of it. A numeric value that does not
// read back as its own formatting gives "ERR" (padded to the picture's length) and the
// error tone.
std::string FormatField(std::string_view value, char type, int first, int count,
                        std::string_view picture);

// The display text of a stored value under an expanded picture, whole; sound: whether
// "ERR" sounds the error tone. No length check.
std::string FormatExpandedField(std::string_view value, char type, std::string_view expandedPicture,
                                bool sound);
// count characters of text from position first (1-based); the whole text when count <= 0.
std::string CutField(std::string_view text, int first, int count);

}  // namespace screen
