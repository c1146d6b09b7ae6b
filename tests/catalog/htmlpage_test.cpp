// The catalogue's web page as bytes: every catalogue text converted from the code page
// and escaped, the rows in title order in the form the page's script reads, the memo,
// the charts' numbers, nothing fetched from outside the file, and a sink that refuses
// bytes. What a browser makes of the page is tested in a browser (tests/web/).
#include <gtest/gtest.h>

#include <string>

#include "catalog/csvtransfer.h"
#include "catalog/fileset.h"
#include "catalog/htmlpage.h"
#include "catalog/memochain.h"
#include "catalog/movierecord.h"
#include "engine/datafile.h"
#include "tests/catalog/catalog_fixture.h"

namespace {

using catalog::MovieField;
using catalogtest::movie;

class HtmlPageTest : public catalogtest::CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_TRUE(engine::createDataFile(data, path("WEB.TSC"), catalog::kMovieRecordSize));
    settings.catalogueName = "WEB<&>";
    settings.year = 2024;
    settings.month = 3;
    settings.day = 7;
    settings.categories = catalog::defaultSetup().categories;
  }
  void TearDown() override {
    if (data.isOpen()) engine::closeDataFile(data);
    CatalogTest::TearDown();
  }

  void add(catalog::MovieRecord m, const std::string& memoText = "") {
    m.setStatus(catalog::kStatusInUse);
    if (!memoText.empty()) {
      std::string buffer = catalog::blankMemoBuffer();
      buffer.replace(0, memoText.size(), memoText);
      catalog::storeMemo(buffer, m, data, 0);
    }
    int32_t n = 0;
    engine::addRecord(data, n, m.data());
  }

  std::string page() {
    std::string out;
    const catalog::ExportOutcome o = catalog::exportHtmlPage(
        data, settings,
        [&out](std::string_view bytes) {
          out += bytes;
          return true;
        },
        {});
    EXPECT_TRUE(o.written);
    return out;
  }

  engine::DataFile data;
  catalog::HtmlPageSettings settings;
};

TEST_F(HtmlPageTest, CatalogueTextIsConvertedFromTheCodePageAndEscaped) {
  EXPECT_EQ(catalog::htmlText("\x82t\x82 \xAB <b>&'\""), "\xC3\xA9t\xC3\xA9 \xC2\xBD &lt;b&gt;&amp;&#39;&quot;");
  // A control byte is the glyph it shows, never a control character in the page.
  EXPECT_EQ(catalog::htmlText(std::string("a\x01\x00", 3)), "a\xE2\x98\xBA ");
  EXPECT_EQ(catalog::pageDate(2024, 3, 7), "7 March 2024");
}

TEST_F(HtmlPageTest, RowsInTitleOrderEveryFieldEscapedAndTheMemoOnDemand) {
  add(movie({{MovieField::Title, "Zebra & <script>alert(1)</script>"},
             {MovieField::Year, "1999"},
             {MovieField::StarF, "Ann"},
             {MovieField::StarL, "O'Hara"},
             {MovieField::Time, " 95"},
             {MovieField::MovNo, "      7"},
             {MovieField::TapeNo, "000012"},
             {MovieField::Note, "\"quoted\""}}),
      "First line of the memo");
  add(movie({{MovieField::Title, "\x90t\x82 d'or"}, {MovieField::DirL, "Solo"}, {MovieField::Year, "   0"}}));
  const std::string html = page();

  // One row a line, the cells joined by <td>, in title order ("Été" sorts after "Z"
  // byte by byte, as the title index holds it).
  const size_t first = html.find("\n<tr><td>Zebra &amp; &lt;script&gt;alert(1)&lt;/script&gt;<td>1999<td>");
  const size_t second = html.find("\n<tr><td>\xC3\x89t\xC3\xA9 d&#39;or<td><td>");
  ASSERT_NE(first, std::string::npos) << html;
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  // Names: the last one in a span (the script sorts by it); numbers without blanks,
  // nothing for 0; the memo in a details element named after its movie.
  EXPECT_NE(html.find("<td>Ann <span>O&#39;Hara</span><td>"), std::string::npos);
  EXPECT_NE(html.find("<td><span>Solo</span><td>"), std::string::npos);
  EXPECT_NE(html.find("<td>000012<td><td><td><td>95<td>7<td>&quot;quoted&quot;<td><details><summary>Memo"
                      "<span class=\"vh\"> of Zebra &amp; &lt;script&gt;alert(1)&lt;/script&gt;</span></summary>"
                      "First line of the memo</details>\n"),
            std::string::npos);
  // The catalogue's name in the title and the heading; the date.
  EXPECT_NE(html.find("<title>WEB&lt;&amp;&gt; - Reelmark catalogue</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>WEB&lt;&amp;&gt;</h1>"), std::string::npos);
  EXPECT_NE(html.find("<time datetime=\"2024-03-07\">7 March 2024</time>"), std::string::npos);
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
  // The only script is the page's own, and nothing comes from outside the file.
  EXPECT_EQ(html.find("<script>"), html.rfind("<script>"));
  for (const char* outside : {"src=", "href=", "<link", "@import", "url(", "https:"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
}

TEST_F(HtmlPageTest, ChartsCarryTheirCountsAsText) {
  const std::string svg =
      catalog::svgChart("Rating", {{"PG", 3}, {"R", 1}, {"<X>", 0}}, "c3");
  EXPECT_NE(svg.find("<title id=\"c3-t\">Movies by rating</title>"), std::string::npos);
  EXPECT_NE(svg.find("<desc id=\"c3-d\">PG: 3; R: 1; &lt;X&gt;: 0</desc>"), std::string::npos);
  // The longest bar 230 wide, the others in proportion (rounded up), none for 0.
  EXPECT_NE(svg.find("width=\"230\""), std::string::npos);
  EXPECT_NE(svg.find("width=\"77\""), std::string::npos);
  EXPECT_NE(svg.find(">3 (75%)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">0 (0%)</text>"), std::string::npos);
  EXPECT_EQ(svg.find("width=\"0\""), std::string::npos);
}

TEST_F(HtmlPageTest, ASinkThatRefusesBytesStopsTheExport) {
  for (int i = 0; i < 3000; ++i) add(movie({{MovieField::Title, "Movie " + std::to_string(i)}}));
  int calls = 0;
  const catalog::ExportOutcome o = catalog::exportHtmlPage(
      data, settings,
      [&calls](std::string_view) {
        ++calls;
        return false;
      },
      {});
  EXPECT_FALSE(o.written);
  EXPECT_EQ(calls, 1);
}

}  // namespace
