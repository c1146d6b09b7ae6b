// The CSV codec: the reader on tables of inputs (also fed a byte at a time, so that every
// block boundary falls everywhere once), the writer's quoting, and the exact conversion
// between UTF-8 and code page 437.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/csv.h"
#include "platform/cp437.h"

namespace {

using catalog::csv::CodePageRefusal;
using catalog::csv::CsvReader;

// Everything one pass of the reader yields, kept whole so a test can compare it with ==; records,
// lines and stray run in parallel, one entry per record returned.
struct Read {
  std::vector<std::vector<std::string>> records;
  std::vector<int64_t> lines;
  // For each record, what strayTextField() gave: the index of the field with text after its
  // closing quote, or -1 when there is none, as the broken-quoting test expects.
  std::vector<int> stray;
  CsvReader::Error error = CsvReader::Error::kNone;
  // Read after the loop, once next() has returned false; the shown tests expect it set only when
  // the error is kUnclosedQuote.
  int64_t unclosedLine = 0;
  bool operator==(const Read&) const = default;
};

// Reads all of text, handing the reader at most `step` bytes per call of its source.
Read readAll(const std::string& text, size_t step, size_t block = 1 << 20) {
  // Offset of the next unread byte of text, captured by reference in the source, so each call
  // picks up where the last one stopped.
  size_t at = 0;
  CsvReader reader(
      [&](char* buffer, size_t n) -> int64_t {
        // Gives the smallest of the reader's room, the step and what is left. For a 10-byte text
        // with step 3 the calls return 3, 3, 3, 1 and then 0, and that 0 is how this source marks
        // the end of its text.
        const size_t count = std::min({n, step, text.size() - at});
        std::memcpy(buffer, text.data() + at, count);
        at += count;
        return static_cast<int64_t>(count);
      },
      block);
  Read out;
  // next() returns false at the end of the text and also when it stops on an error, so the error
  // is read only after the loop.
  while (reader.next()) {
    std::vector<std::string> fields;
    // The fields, line and stray index are copied while the record is current, before next() is
    // called again.
    for (size_t i = 0; i < reader.fieldCount(); ++i) fields.push_back(reader.field(i));
    out.records.push_back(fields);
    out.lines.push_back(reader.line());
    out.stray.push_back(reader.strayTextField());
  }
  out.error = reader.error();
  out.unclosedLine = reader.unclosedQuoteLine();
  return out;
}

using Fields = std::vector<std::vector<std::string>>;

TEST(CsvReader, ReadsRecordsFieldsAndTheLinesTheyStartOn) {
  struct Case {
    const char* name;
    std::string text;
    Fields records;
    std::vector<int64_t> lines;
  };
  const std::vector<Case> cases = {
      {"plain, CR LF", "a,b,c\r\n1,2,3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}, {1, 2}},
      {"LF and no end at the last line", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"lone CR ends a line", "a\rb\r", {{"a"}, {"b"}}, {1, 2}},
      {"empty fields", ",,\r\nx,,\r\n", {{"", "", ""}, {"x", "", ""}}, {1, 2}},
      {"quoted comma, quote, line breaks",
       "\"Heat, 1995\",\"Al \"\"Scarface\"\" Pacino\",\"one\r\ntwo\nthree\"\r\nnext,row\r\n",
       {{"Heat, 1995", "Al \"Scarface\" Pacino", "one\r\ntwo\nthree"}, {"next", "row"}},
       {1, 4}},
      {"empty lines are skipped", "\r\n\r\na\r\n\n\nb\r\n\r\n", {{"a"}, {"b"}}, {3, 6}},
      {"byte-order mark", "\xEF\xBB\xBFTITLE,YEAR\r\n", {{"TITLE", "YEAR"}}, {1}},
      {"a quote inside an unquoted field is a character", "12\" single,x\r\n", {{"12\" single", "x"}}, {1}},
      {"quoted empty field and spaces kept", "\"\", a ,\" b \"\r\n", {{"", " a ", " b "}}, {1}},
      {"nothing at all", "", {}, {}},
      {"a byte-order mark alone", "\xEF\xBB\xBF", {}, {}},
  };
  for (const Case& c : cases) {
    // Each case is read three ways: a byte per source call with 4-byte blocks, 3 bytes per call,
    // and the whole text in one call. All three must give the same records and lines.
    for (size_t step : {size_t{1}, size_t{3}, size_t{1} << 20}) {
      const Read r = readAll(c.text, step, step == 1 ? 4 : 1 << 20);
      EXPECT_EQ(r.records, c.records) << c.name << ", step " << step;
      EXPECT_EQ(r.lines, c.lines) << c.name << ", step " << step;
      EXPECT_EQ(r.error, CsvReader::Error::kNone) << c.name;
    }
  }
}

TEST(CsvReader, ReportsBrokenQuotingWithoutGuessing) {
  // Text after a closing quote marks the field; the record is still read whole.
  const Read stray = readAll("a,\"b\"c,d\r\ne,f\r\n", 1, 4);
  // The record with the stray text is still returned, so two records come back, not one.
  ASSERT_EQ(stray.records.size(), 2u);
  EXPECT_EQ(stray.records[0], (std::vector<std::string>{"a", "bc", "d"}));
  // Field 1 of the first record holds the stray text, and the second record has none.
  EXPECT_EQ(stray.stray, (std::vector<int>{1, -1}));

  // A quote never closed: the reader stops there and names the line it starts on.
  const Read open = readAll("h\r\nok\r\n\"runs\r\non,\r\nto the end\r\n", 1, 4);
  EXPECT_EQ(open.records, (Fields{{"h"}, {"ok"}}));
  EXPECT_EQ(open.error, CsvReader::Error::kUnclosedQuote);
  EXPECT_EQ(open.unclosedLine, 3);
}

// The source hands over the whole of "a,b\r\nc" in its first call and returns -1 on every later
// call.
TEST(CsvReader, AFailingSourceStopsTheReader) {
  int calls = 0;
  CsvReader reader([&](char* buffer, size_t) -> int64_t {
    if (calls++ > 0) return -1;
    std::memcpy(buffer, "a,b\r\nc", 6);
    return 6;
  });
  // The first record is complete because its line break came in the first chunk. The unfinished
  // "c" is never returned, since the failed read ends the reader with kRead.
  ASSERT_TRUE(reader.next());
  EXPECT_FALSE(reader.next());
  EXPECT_EQ(reader.error(), CsvReader::Error::kRead);
}

// A field is quoted when it holds a comma, a quote, a CR or an LF, or when it starts or ends with
// a space. A quote inside is doubled, and a space in the middle alone needs no quoting.
TEST(CsvWriter, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string field, written;
  };
  for (const Case& c : std::vector<Case>{{"plain", "plain"},
                                         {"", ""},
                                         {"a,b", "\"a,b\""},
                                         {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                         {"one\ntwo", "\"one\ntwo\""},
                                         {"cr\rhere", "\"cr\rhere\""},
                                         {" lead", "\" lead\""},
                                         {"trail ", "\"trail \""},
                                         {"in side", "in side"}}) {
    std::string out;
    catalog::csv::appendField(out, c.field);
    EXPECT_EQ(out, c.written) << c.field;
    // And the reader gives the field back.
    const Read back = readAll(out + "\r\n", 1, 4);
    // The empty field is left out here: it writes nothing, and a line holding only "\r\n" is an
    // empty line, which the reader skips, so no record comes back.
    if (!c.field.empty()) {
      ASSERT_EQ(back.records.size(), 1u) << c.field;
      EXPECT_EQ(back.records[0], (std::vector<std::string>{c.field}));
    }
  }
}

TEST(CodePage, EveryByteGoesToUtf8AndBackExactly) {
  // Byte 0 is excluded because it does not come back as itself; it is checked below.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    std::string utf8;
    catalog::csv::appendUtf8(utf8, one);
    std::string back;
    EXPECT_FALSE(catalog::csv::toCodePage(utf8, back).refused()) << b;
    EXPECT_EQ(back, one) << b;
  }
  // Byte 0 shows as a space.
  std::string zero;
  catalog::csv::appendUtf8(zero, std::string(1, '\0'));
  EXPECT_EQ(zero, " ");
}

// The import normalises only text the code page cannot take as it is: that is sound
// because text made of the code page's characters alone is already in its composed
// normal form. Each character is, and no two of them compose.
TEST(CodePage, TextOfTheCodePagesCharactersIsInItsComposedForm) {
  // utf8proc_NFC returns a buffer allocated with malloc. Its text is copied into a std::string and
  // the buffer is freed with std::free.
  auto nfc = [](const std::string& t) {
    utf8proc_uint8_t* r = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(t.c_str()));
    std::string out(reinterpret_cast<const char*>(r));
    std::free(r);
    return out;
  };
  std::vector<std::string> glyphs;
  // One glyph for each byte from 1 to 255, in that byte's UTF-8 form.
  for (int b = 1; b < 256; ++b) glyphs.push_back(platform::cp437ToUtf8(std::string(1, static_cast<char>(b))));
  for (const std::string& a : glyphs) {
    ASSERT_EQ(nfc(a), a);
    // Every ordered pair is checked too, 255 times 255 strings, because composition can join a
    // character with the one after it.
    for (const std::string& b : glyphs) ASSERT_EQ(nfc(a + b), a + b) << a << b;
  }
}

TEST(CodePage, RefusesWhatWouldNotComeBackTheSame) {
  struct Case {
    const char* name;
    std::string utf8;
    CodePageRefusal::Kind kind;
    char32_t character;
    // When toCodePage refuses, out holds the bytes converted before the refused character. For the
    // tab case that is "a".
    std::string stored;  // what comes before the refused character
    std::string described;
  };
  const std::vector<Case> cases = {
      {"accented letters it holds", "Am\xC3\xA9lie \xC3\x87\x61 \xC2\xBD", CodePageRefusal::Kind::kNone, 0,
       "Am\x82lie \x80\x61 \xAB", ""},
      {"a letter it lacks", "\xC5\x81\xC3\xB3\x64\xC5\xBA", CodePageRefusal::Kind::kNotInCodePage, 0x141, "",
       "\"\xC5\x81\" (U+0141)"},
      {"Greek beta, not the sharp s it looks like", "\xCE\xB2", CodePageRefusal::Kind::kNotInCodePage, 0x3B2, "",
       "\"\xCE\xB2\" (U+03B2)"},
      {"a tab", "a\tb", CodePageRefusal::Kind::kNotInCodePage, 0x09, "a", "U+0009 (tab)"},
      {"a line feed", "a\nb", CodePageRefusal::Kind::kNotInCodePage, 0x0A, "a", "U+000A (line break)"},
      {"a control character", "\x01", CodePageRefusal::Kind::kNotInCodePage, 0x01, "", "U+0001 (control character)"},
      {"beyond the basic plane", "x\xF0\x9F\x8E\xAC", CodePageRefusal::Kind::kNotInCodePage, 0x1F3AC, "x",
       "\"\xF0\x9F\x8E\xAC\" (U+1F3AC)"},
      {"a stray continuation byte", "ab\x80", CodePageRefusal::Kind::kMalformed, 0, "ab", ""},
      {"a sequence cut short", "\xC3", CodePageRefusal::Kind::kMalformed, 0, "", ""},
      {"an overlong form", "\xC0\xAF", CodePageRefusal::Kind::kMalformed, 0, "", ""},
      {"a surrogate", "\xED\xA0\x80", CodePageRefusal::Kind::kMalformed, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    const CodePageRefusal r = catalog::csv::toCodePage(c.utf8, out);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(out, c.stored) << c.name;
    // Only a character missing from the code page has a code point to report. A printable one is
    // described quoted with its U+ number; a tab, a line break or a control character is named
    // instead.
    if (c.kind == CodePageRefusal::Kind::kNotInCodePage) {
      EXPECT_EQ(r.character, c.character) << c.name;
      EXPECT_EQ(catalog::csv::describeCharacter(r.character), c.described) << c.name;
    }
  }
}

}  // namespace
