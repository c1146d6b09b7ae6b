/*
 * Tests for field pictures on a headless host. ExpandPicture turns count prefixes into repeated
 * characters. PictureDataLength counts the positions that take data, and FormatField lays a value
 * into a picture, blanking zeros and sounding the error tone on bad numbers. Country settings
 * choose the decimal separator, and the optional length check reports a mismatch on screen row 1
 * through timed pauses. Each test starts from reset field and country settings and puts the
 * default country back at the end.
 */
#include "screen/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/country.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "screen/fieldeditor.h"
#include "screen/video.h"
#include "support/datetime.h"

namespace screen {
namespace {

using Tone = platform::RecordingSpeaker::Tone;

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setCommandLine({});
    InitVideo();
    ResetFieldSettings();
    // A default CountryInfo is used here; useDecimalComma switches to a comma for the decimal
    // point and a point for thousands.
    support::initCountrySettings(platform::CountryInfo{});
  }
  void TearDown() override {
    support::initCountrySettings(platform::CountryInfo{});
    platform::runExitProcedures();
  }
  void useDecimalComma() {
    platform::CountryInfo info;
    info.decimalSeparator = ',';
    info.thousandsSeparator = '.';
    support::initCountrySettings(info);
  }
  platform::HeadlessHost host;
};

TEST_F(PictureTest, Expansion) {
  struct Case {
    std::string picture, expanded;
  };
  // A number repeats the character after it. Counts of 0 or 256 and over give "BAD PIC", and so
  // does "X0", whose 0 has nothing after it. The picture is cut to 20 characters before expansion
  // and the result stops at 255, so "200X200Y" gives 200 X's and 55 Y's.
  const std::vector<Case> cases = {
      {"2U", "UU"},
      {"0X", "BAD PIC"},
      {"300X", "BAD PIC"},
      {"256X", "BAD PIC"},
      {"X0", "BAD PIC"},
      {"##:##", "##:##"},
      {"3#.2#", "###.##"},
      {"X 2A", "X AA"},
      {"3X  ", "XXX"},                       // trailing blanks go
      {"2X3 ", "XX"},                        // repeated blanks are trailing blanks too
      {"68*3", std::string(68, '*')},        // a count with nothing after it is dropped
      {"40S", std::string(40, 'S')},         // expansion is not limited to 20
      {"255X", std::string(255, 'X')},
      {"200X200Y", std::string(200, 'X') + std::string(55, 'Y')},  // capacity 255
      {std::string(25, 'X'), std::string(20, 'X')},                 // the picture is cut to 20
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandPicture(c.picture), c.expanded) << c.picture;
}

TEST_F(PictureTest, DataLengthCountsPlaceholdersAndTheNumericSeparator) {
  // Placeholders count and literals do not: "##:##" has 4. For type N the decimal point counts
  // too, so "###.##" is 6 there and 5 for type C.
  EXPECT_EQ(PictureDataLength("##:##", 'C'), 4);
  EXPECT_EQ(PictureDataLength("###.##", 'N'), 6);
  EXPECT_EQ(PictureDataLength("###.##", 'C'), 5);
  EXPECT_EQ(PictureDataLength("7#", 'N'), 7);
  EXPECT_EQ(PictureDataLength("#ABLSUXZ-", 'X'), 8);
  // A bad picture expands to "BAD PIC", in which only B and A are placeholders.
  EXPECT_EQ(PictureDataLength("0X", 'C'), 2);  // "BAD PIC": its B and A
  useDecimalComma();
  EXPECT_EQ(PictureDataLength("###,##", 'N'), 6);
  EXPECT_EQ(PictureDataLength("###.##", 'N'), 5);  // the point is only a literal now
}

TEST_F(PictureTest, Formatting) {
  struct Case {
    std::string value;
    char type;
    int first, count;
    std::string picture, shown;
  };
  // first and count pick a slice of the formatted text: "09:30" from index 2 for 3 gives "9:3",
  // and a start past the end gives an empty string. A Z anywhere in the picture blanks a zero
  // value.
  const std::vector<Case> cases = {
      {"0930", 'C', 0, 0, "##:##", "09:30"},
      {"0930", 'C', 2, 3, "##:##", "9:3"},
      {"0930", 'C', 9, 3, "##:##", ""},
      {"    ", 'C', 0, 0, "##:##", "     "},      // blank-empty display
      {"ab", 'C', 0, 0, "(XXX)", "(ab )"},         // a short value leaves blanks
      {"abcdef", 'C', 0, 0, "X-X", "a-b"},
      {"  0.00", 'N', 0, 0, "###.##", "  0.00"},
      {"  0.00", 'N', 0, 0, "ZZZ.ZZ", "      "},
      {"     0", 'N', 0, 0, "5#Z", "      "},      // a Z anywhere blanks a zero
      {"     7", 'N', 0, 0, "5#Z", "     7"},
      {"-12.50", 'N', 0, 0, "###.##", "-12.50"},
      {"     42", 'N', 3, 2, "7#", "  "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatField(c.value, c.type, c.first, c.count, c.picture), c.shown) << c.value << " " << c.picture;
  EXPECT_TRUE(host.speaker().tones().empty());

  // With blank-empty off, a blank value keeps the picture's literals.
  fieldSettings().blankEmpty = false;
  EXPECT_EQ(FormatField("    ", 'C', 0, 0, "##:##"), "  :  ");
}

TEST_F(PictureTest, NumericValueThatIsNotItsOwnFormattingShowsErrWithTheErrorTone) {
  // Each value differs from what the picture would produce (too short, a wrong number of decimals,
  // not a number, too long), so "ERR" padded to the picture's 6 places is shown, with a single
  // tone.
  for (std::string value : {"12", "  1.5 ", "abcdef", "1234567"}) {
    host.speaker().clear();
    EXPECT_EQ(FormatField(value, 'N', 0, 0, "###.##"), "ERR   ") << value;
    EXPECT_EQ(host.speaker().tones(), (std::vector<Tone>{{1000, 100}})) << value;
  }
}

TEST_F(PictureTest, DecimalCommaIsWrittenAndRead) {
  useDecimalComma();
  EXPECT_EQ(FormatField(" 12,50", 'N', 0, 0, "###,##"), " 12,50");
  EXPECT_EQ(NumericFieldValue(3.5, "###,##"), "  3,50");
  // Once the separator is a comma, a value written with a point no longer matches its own
  // formatting.
  EXPECT_EQ(FormatField(" 12.50", 'N', 0, 0, "###,##"), "ERR   ");
}

// A clock that notes screen row 1 whenever the program pauses.
class SnapshotClock : public platform::VirtualClock {
 public:
  explicit SnapshotClock(platform::HeadlessConsole& console) : console_(console) {}
  // Notes the pause length, the text of row 1 and the attribute of its first cell before passing
  // the sleep on to the virtual clock.
  void sleepMs(int ms) override {
    pauses.push_back({ms, console_.rowText(1), console_.attrAt(1, 1)});
    VirtualClock::sleepMs(ms);
  }
  struct Pause {
    int ms;
    std::string rowOne;
    uint8_t attr;
  };
  std::vector<Pause> pauses;

 private:
  platform::HeadlessConsole& console_;
};

TEST_F(PictureTest, LengthCheckReportsTheMismatchOnLineOne) {
  SnapshotClock clock(host.console());
  struct ClockSwap {
    // Installs a copy of the current host with only the clock replaced; the destructor puts the
    // saved host back.
    explicit ClockSwap(platform::Clock* c) : saved(platform::host()) {
      platform::Host h = saved;
      h.clock = c;
      platform::installHost(h);
    }
    ~ClockSwap() { platform::installHost(saved); }
    platform::Host saved;
  } swap(&clock);

  // Off by default: nothing happens.
  EXPECT_TRUE(CheckFieldPicture("abc", "XX", 'C'));
  EXPECT_TRUE(clock.pauses.empty());

  fieldSettings().lengthCheck = true;
  EXPECT_TRUE(CheckFieldPicture("ab", "XX", 'C'));
  EXPECT_FALSE(fieldSettings().mismatch);
  // "abc" is 3 long against 2 data places, so the message and then the quoted pair are each shown
  // for a pause, and row 1 is cleared afterwards.
  EXPECT_FALSE(CheckFieldPicture("abc", "XX", 'C'));
  EXPECT_TRUE(fieldSettings().mismatch);
  ASSERT_EQ(clock.pauses.size(), 2u);
  EXPECT_EQ(clock.pauses[0].ms, 2000);
  EXPECT_EQ(clock.pauses[0].rowOne.substr(0, 68),
            "Field / Picture MISMATCH.  Field Len = 3  Picture Indicates Len = 2 ");
  EXPECT_EQ(clock.pauses[0].attr, 0x8C);
  EXPECT_EQ(clock.pauses[1].attr, 0x8C);
  EXPECT_EQ(clock.pauses[1].rowOne.substr(0, 12), "\"abc\",\"XX\"  ");
  EXPECT_EQ(host.console().rowText(1), std::string(80, ' '));

  // A long picture: only the value, cut to 80.
  clock.pauses.clear();
  // When the picture is too long to fit, only the value is shown, cut to the 80 columns of row 1.
  EXPECT_FALSE(CheckFieldPicture(std::string(90, 'v'), std::string(40, 'X'), 'C'));
  ASSERT_EQ(clock.pauses.size(), 2u);
  EXPECT_EQ(clock.pauses[1].rowOne, std::string(80, 'v'));
  EXPECT_EQ(host.console().rowText(2), std::string(80, ' '));  // nothing spills over

  // Both cut to 38: the line stays on line 1.
  clock.pauses.clear();
  EXPECT_FALSE(CheckFieldPicture(std::string(50, 'v'), std::string(30, 'X'), 'C'));
  // The value is cut to 38 and the picture kept at 30: 1 + 38 + 3 + 30 + 1 = 73 characters, padded
  // with 7 blanks to 80.
  EXPECT_EQ(clock.pauses[1].rowOne, "\"" + std::string(38, 'v') + "\",\"" + std::string(30, 'X') + "\"" +
                                        std::string(80 - 73, ' '));
  // No data positions at all is a mismatch too.
  EXPECT_FALSE(CheckFieldPicture("", "--", 'C'));
}

TEST_F(PictureTest, FormattingWithTheCheckOnStillFormats) {
  fieldSettings().lengthCheck = true;
  // The mismatch is flagged, but the value is still laid into the picture and cut to its two
  // places.
  EXPECT_EQ(FormatField("123", 'C', 0, 0, "XX"), "12");
  EXPECT_TRUE(fieldSettings().mismatch);
}

}  // namespace
}  // namespace screen
