// The catalogue as a web page.
#include "catalog/htmlpage.h"

#include <algorithm>
#include <cstdio>

#include "catalog/csv.h"
#include "catalog/memochain.h"
#include "support/datetime.h"

namespace catalog {

namespace {

// The columns of the table. Kinds: 't' text, 'n' a number (sorted as one), 'p' a
// person (first and last name; sorted by the last), 'm' the memo.
struct Column {
  // Written as it stands, both in the plain table's header cells and inside the script's column
  // list, never escaped. A heading must therefore hold no markup and no double quote.
  std::string_view heading;
  // One of 't', 'n', 'p' or 'm'. The script uses it to choose how a cell is shown and how it
  // sorts.
  char kind;
};
// The order must match the cells row() writes, because the script finds each cell by its position
// in this list. The stylesheet right-aligns the 2nd, 16th and 17th cells (Year, Time, Movie #), so
// any reordering must keep those in step.
constexpr Column kColumns[] = {
    {"Title", 't'},    {"Year", 'n'},     {"Category", 't'}, {"Rating", 't'},  {"Critics", 't'},
    {"Star", 'p'},     {"Co-star", 'p'},  {"Cast", 't'},     {"Director", 'p'}, {"Publisher", 't'},
    {"Colour", 't'},   {"Tape", 't'},     {"Start", 't'},    {"Stop", 't'},    {"Speed", 't'},
    {"Time", 'n'},     {"Movie #", 'n'},  {"Note", 't'},     {"Memo", 'm'},
};

// Indexed by month minus one in pageDate.
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};


// A number field without its leading blanks, and nothing for 0.
std::string_view storedNumber(const MovieRecord& m, MovieField f) {
  // Leading blanks are dropped, but leading zeros are kept: "  1994" gives "1994" and " 0042"
  // gives "0042".
  std::string_view t = trimmedValue(m, f);
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  // An all-zero field, or one that is empty after its blanks, gives an empty cell. The script then
  // sorts that cell last as a blank.
  if (t.find_first_not_of('0') == std::string_view::npos) return {};
  return t;
}

// Appends UTF-8 text escaped for HTML.
void appendEscaped(std::string& out, std::string_view utf8) {
  // Works byte by byte. Only these five characters are replaced, so multibyte UTF-8 sequences pass
  // through untouched. The script's unescape reverses exactly these five entities, so the two
  // lists must stay in step.
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

// A whole number in groups of three digits, as an English page writes it.
std::string englishNumber(int64_t n) {
  // Works on the digits of the magnitude and puts the sign back in front.
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the number of digits from i to the end is a multiple of
    // three: 1234567 gives "1,234,567" and -1000 gives "-1,000".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The last name is wrapped in a span, and the script's person() splits on that span to sort by
// last name. ("Ann", "Lee") gives "Ann <span>Lee</span>", a lone last name gets no leading space,
// and an empty last name writes only the first name.
void appendPerson(std::string& out, std::string_view first, std::string_view last) {
  appendHtmlText(out, first);
  if (last.empty()) return;
  if (!first.empty()) out += ' ';
  out += "<span>";
  appendHtmlText(out, last);
  out += "</span>";
}

// The page's parts, appended to a text: what comes before the rows, a row, what comes
// after them.
class PageWriter {
 public:
  // Only references are kept, so settings and counts must outlive the writer. exportHtmlPage keeps
  // both alive until writeMovies returns.
  PageWriter(const HtmlPageSettings& settings, const CollectionCounts& counts) : settings_(settings), counts_(counts) {}

  void head(std::string& out) const;
  void row(std::string& out, const MovieRecord& movie, std::string_view memoBuffer) const;
  void tail(std::string& out) const;

 private:
  void position(std::string& out, std::string_view p) const {
    // With positionsAsTimes, a non-empty tape position is shown through support::counterText; an
    // empty position stays an empty cell.
    if (settings_.positionsAsTimes && !p.empty()) {
      appendHtmlText(out, support::counterText(p));
    } else {
      appendHtmlText(out, p);
    }
  }

  const HtmlPageSettings& settings_;
  const CollectionCounts& counts_;
};

// Goes whole into the page's style element. Its nth-child rules depend on the column order of
// kColumns.
constexpr std::string_view kStyle = R"CSS(
:root{color-scheme:light}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;color:#1b1b1b;background:#fff;width:fit-content;min-width:100%}
header,main,footer{padding-left:1.25rem;padding-right:1.25rem}
header,.glance,#controls,footer{position:sticky;left:0}
header,footer{max-width:100vw}
.glance,#controls{max-width:calc(100vw - 2.5rem)}
main>section>h2{position:sticky;left:1.25rem;display:inline-block}
header{background:#0b3d6b;color:#fff;padding-top:1rem;padding-bottom:1rem}
h1{margin:0;font-size:1.8rem}
header p{margin:.25rem 0 0}
.totals{list-style:none;display:flex;flex-wrap:wrap;gap:.5rem 1.5rem;padding:0;margin:.75rem 0 0}
.totals strong{font-size:1.25rem}
h2{font-size:1.3rem;margin:1.5rem 0 .75rem}
.charts{display:grid;grid-template-columns:repeat(auto-fill,minmax(300px,1fr));gap:1rem 1.5rem}
figure{margin:0}
figcaption{font-weight:600;margin-bottom:.25rem}
svg{display:block;width:100%;max-width:420px;height:auto}
svg text{font:12px system-ui,sans-serif;fill:#1b1b1b}
svg rect{fill:#2a64a8}
#controls{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1rem;margin-bottom:.75rem}
#controls[hidden]{display:none}
#controls input{font:inherit;padding:.35rem .5rem;border:1px solid #555;border-radius:4px;min-width:18rem}
#status{margin:0}
table.movies{border-collapse:collapse;width:100%;font-size:.875rem}
.movies caption{text-align:left;font-weight:600;padding:.25rem 0}
.movies th,.movies td{border:1px solid #c4c4c4;padding:.2rem .35rem;text-align:left;vertical-align:top}
.movies thead th{background:#e6edf5;position:sticky;top:0}
.movies tbody tr:nth-child(even){background:#f5f7fa}
.movies td:nth-child(2),.movies td:nth-child(16),.movies td:nth-child(17){text-align:right}
.movies th button{font:inherit;font-weight:700;color:#0b3d6b;background:none;border:0;padding:0;cursor:pointer;text-align:left}
.movies th[aria-sort=ascending] button::after{content:" \25B2"}
.movies th[aria-sort=descending] button::after{content:" \25BC"}
button:focus-visible,input:focus-visible,summary:focus-visible{outline:3px solid #b35300;outline-offset:2px}
summary{cursor:pointer;color:#0b3d6b}
.memo{white-space:pre-wrap;margin:.25rem 0 0;min-width:16rem}
.vh{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}
#more{margin:.75rem 0;font:inherit;padding:.35rem .8rem}
#more[hidden]{display:none}
footer{color:#4a4a4a;font-size:.85rem;padding-top:1rem;padding-bottom:1.5rem}
@page{size:landscape;margin:10mm}
@media print{
body{font-size:9pt;width:auto}
header,.glance,#controls,footer,main>section>h2{position:static;max-width:none}
header{background:none;color:#000;border-bottom:2px solid #000;padding:0 0 .5rem}
header,main,footer{padding-left:0;padding-right:0}
#controls,#more{display:none!important}
.charts{grid-template-columns:repeat(3,1fr)}
.glance{break-after:page}
.movies{font-size:7.5pt}
.movies thead{display:table-header-group}
.movies thead th{position:static;background:#eee}
.movies tbody tr{break-inside:avoid}
.movies tbody tr:nth-child(even){background:none}
summary{color:#000}
}
)CSS";

// The page's script. It finds the rows in the text of the noscript element "plain"
// (one row a line: "<tr><td>" and the cells joined by "<td>") and shows them in
// "live"; COLUMNS is replaced by the columns' headings and kinds.
constexpr std::string_view kScript = R"JS(
(function () {
  'use strict';
  var COLUMNS = /*COLUMNS*/;
  var PAGE = 500;
  var plain = document.getElementById('plain');
  var live = document.getElementById('live');
  var controls = document.getElementById('controls');
  var more = document.getElementById('more');
  if (!plain || !live || !controls || !more) return;
  try {
    start();
  } catch (e) {
    // Whatever went wrong, the reader still gets every movie: the plain table.
    live.innerHTML = plain.textContent;
    live.hidden = false;
    controls.hidden = true;
    more.hidden = true;
    if (window.console) console.error(e);
  }

  function start() {
    var text = plain.textContent;
    var from = text.indexOf('<tbody>'), to = text.lastIndexOf('</tbody>');
    var lines = from < 0 || to < 0 ? [] : text.slice(from + 7, to).split('\n');
    var rows = [];
    for (var i = 0; i < lines.length; i++) {
      if (lines[i].lastIndexOf('<tr><td>', 0) === 0) rows.push(lines[i].slice(8));
    }
    lines = null;
    var total = rows.length;
    var order = [], shown = [], rendered = 0, hay = null, keys = {};
    var sortColumn = -1, sortDown = false, terms = [];
    for (i = 0; i < total; i++) order.push(i);
    shown = order;
    var collator = window.Intl ? new Intl.Collator(undefined, {numeric: true, sensitivity: 'base'}) : null;
    var ENTITIES = {'&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#39;': "'"};
    function unescape(s) {
      return s.indexOf('&') < 0 ? s : s.replace(/&(?:amp|lt|gt|quot|#39);/g, function (m) { return ENTITIES[m]; });
    }
    function person(raw) {
      var k = raw.indexOf('<span>');
      if (k < 0) return [unescape(raw), ''];
      return [unescape(raw.slice(0, k).replace(/ $/, '')), unescape(raw.slice(k + 6, raw.lastIndexOf('</span>')))];
    }
    function memoLines(raw) {
      var a = raw.indexOf('</summary>'), b = raw.lastIndexOf('</details>');
      if (a < 0 || b < 0) return [];
      return raw.slice(a + 10, b).split('<br>').map(unescape);
    }
    function number(n) { return n.toLocaleString('en'); }

    var table = document.createElement('table');
    table.className = 'movies';
    var caption = table.createCaption();
    var head = table.createTHead().insertRow();
    var headers = [];
    COLUMNS.forEach(function (c, n) {
      var th = document.createElement('th');
      th.scope = 'col';
      th.setAttribute('aria-sort', 'none');
      var b = document.createElement('button');
      b.type = 'button';
      b.textContent = c[0];
      b.addEventListener('click', function () { sortBy(n); });
      th.appendChild(b);
      head.appendChild(th);
      headers.push(th);
    });
    var body = table.createTBody();
    live.appendChild(table);
    var filter = document.getElementById('filter');
    var status = document.getElementById('status');

    function cell(tr, raw, kind, title) {
      var td = tr.insertCell();
      if (kind === 'p') {
        var p = person(raw);
        td.textContent = p[0] + (p[0] && p[1] ? ' ' : '') + p[1];
      } else if (kind === 'm') {
        if (!raw) return;
        var d = document.createElement('details');
        var s = document.createElement('summary');
        s.textContent = 'Memo';
        var v = document.createElement('span');
        v.className = 'vh';
        v.textContent = ' of ' + title;
        s.appendChild(v);
        var m = document.createElement('p');
        m.className = 'memo';
        m.textContent = memoLines(raw).join('\n');
        d.appendChild(s);
        d.appendChild(m);
        td.appendChild(d);
      } else {
        td.textContent = unescape(raw);
      }
    }
    function render(upTo) {
      var end = Math.min(shown.length, upTo);
      var fragment = document.createDocumentFragment();
      for (; rendered < end; rendered++) {
        var raw = rows[shown[rendered]].split('<td>');
        var tr = document.createElement('tr');
        var title = unescape(raw[0]);
        for (var c = 0; c < COLUMNS.length; c++) cell(tr, raw[c] || '', COLUMNS[c][1], title);
        fragment.appendChild(tr);
      }
      body.appendChild(fragment);
      more.hidden = rendered >= shown.length;
      more.textContent = 'Show ' + number(Math.min(PAGE, shown.length - rendered)) + ' more';
      describe();
    }
    function restart() {
      body.textContent = '';
      rendered = 0;
      render(PAGE);
    }
    function describe() {
      var what = terms.length ? number(shown.length) + ' of ' + number(total) + ' movies match' :
                                number(total) + (total === 1 ? ' movie' : ' movies');
      status.textContent = what + (shown.length > rendered ? ', ' + number(rendered) + ' shown' : '');
      caption.textContent = 'The movies' +
          (sortColumn < 0 ? ', in title order' : ', by ' + COLUMNS[sortColumn][0].toLowerCase() +
                            (sortDown ? ', descending' : '')) +
          (terms.length ? ', filtered' : '');
    }
    function keyOf(i, c) {
      var raw = rows[i].split('<td>')[c] || '';
      var kind = COLUMNS[c][1];
      if (kind === 'n') return raw === '' ? null : Number(raw);
      if (kind === 'p') { var p = person(raw); return p[1] || p[0] ? (p[1] + ' ' + p[0]).trim() : null; }
      if (kind === 'm') return raw ? memoLines(raw).join(' ') : null;
      return raw === '' ? null : unescape(raw);
    }
    function compare(x, y) {
      if (typeof x === 'number') return x - y;
      return collator ? collator.compare(x, y) : (x < y ? -1 : x > y ? 1 : 0);
    }
    function sortBy(c) {
      sortDown = c === sortColumn ? !sortDown : false;
      sortColumn = c;
      var k = keys[c];
      if (!k) {
        k = keys[c] = new Array(total);
        for (var i = 0; i < total; i++) k[i] = keyOf(i, c);
      }
      var down = sortDown;
      order.sort(function (a, b) {
        var x = k[a], y = k[b];
        if (x === null || y === null) return x === y ? a - b : x === null ? 1 : -1;  // blanks last
        var r = compare(x, y);
        if (down) r = -r;
        return r || a - b;
      });
      headers.forEach(function (th, n) {
        th.setAttribute('aria-sort', n !== c ? 'none' : down ? 'descending' : 'ascending');
      });
      apply();
    }
    function apply() {
      if (!terms.length) {
        shown = order;
      } else {
        if (!hay) {
          hay = new Array(total);
          for (var i = 0; i < total; i++) hay[i] = unescape(rows[i].replace(/<[^>]*>/g, ' ')).toLowerCase();
        }
        shown = order.filter(function (n) {
          var h = hay[n];
          for (var t = 0; t < terms.length; t++) if (h.indexOf(terms[t]) < 0) return false;
          return true;
        });
      }
      restart();
    }
    var typing = 0;
    filter.addEventListener('input', function () {
      clearTimeout(typing);
      typing = setTimeout(function () {
        terms = filter.value.toLowerCase().split(/\s+/).filter(function (t) { return t; });
        apply();
      }, 150);
    });
    more.addEventListener('click', function () { render(rendered + PAGE); });
    if (window.IntersectionObserver) {
      new IntersectionObserver(function (seen) {
        if (seen[0].isIntersecting && rendered < shown.length) render(rendered + PAGE);
      }, {rootMargin: '600px'}).observe(more);
    }
    window.addEventListener('beforeprint', function () {
      render(shown.length);
      Array.prototype.forEach.call(body.querySelectorAll('details'), function (d) { d.open = true; });
    });
    controls.hidden = false;
    live.hidden = false;
    render(PAGE);
  }
})();
)JS";

// Writes everything up to the open tbody of the plain table: the document head and style, the
// header with its totals, one chart for each Chart value, and the controls that stay hidden until
// the script reveals them. The rows that follow sit inside the noscript element, where the script
// reads them as text.
void PageWriter::head(std::string& out) const {
  const CollectionCounts& counts = counts_;
  const std::string name = htmlText(settings_.catalogueName);
  const std::string date = pageDate(settings_.year, settings_.month, settings_.day);
  char iso[16];
  // %02d pads month and day, so 1995, 3, 7 becomes "1995-03-07" in the time element's datetime.
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", settings_.year, settings_.month, settings_.day);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<meta name=\"generator\" content=\"Reelmark RMK\">\n<title>";
  out += name + " - Reelmark catalogue</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>" + name + "</h1>\n<p>Reelmark catalogue, <time datetime=\"" +
          iso + "\">" + date + "</time></p>\n<ul class=\"totals\">\n";
  // Minutes become hours, rounded to the nearest tenth: 95 minutes gives (950 + 30) / 60 = 16
  // tenths, shown as "1.6".
  const int64_t tenths = (counts.minutes * 10 + 30) / 60;  // hours to a tenth
  const std::pair<std::string, std::string_view> totals[] = {
      {englishNumber(counts.movies), counts.movies == 1 ? " movie" : " movies"},
      {englishNumber(counts.tapes), counts.tapes == 1 ? " tape" : " tapes"},
      {englishNumber(tenths / 10) + "." + std::to_string(tenths % 10), " hours of running time"},
      {englishNumber(counts.memos), counts.memos == 1 ? " memo" : " memos"},
  };
  for (const auto& [n, what] : totals) out += "<li><strong>" + n + "</strong>" + std::string(what) + "</li>\n";
  out += "</ul>\n</header>\n<main>\n<section class=\"glance\" aria-labelledby=\"glance\">\n"
          "<h2 id=\"glance\">The collection at a glance</h2>\n<div class=\"charts\">\n";
  for (int c = 0; c < kChartCount; ++c) {
    const auto chart = static_cast<Chart>(c);
    // The charts get the ids c1, c2 and so on, which svgChart uses for its caption and for the svg
    // title and desc ids.
    out += svgChart(chartName(chart), counts.chart(chart), "c" + std::to_string(c + 1));
  }
  // The ids controls, filter, status, live, more and plain are the ones the script looks up. If
  // plain, live, controls or more is absent, the script stops and only the noscript table is
  // shown.
  out += "</div>\n</section>\n<section aria-labelledby=\"movies\">\n<h2 id=\"movies\">Movies</h2>\n"
          "<div id=\"controls\" hidden>\n<label for=\"filter\">Filter the movies</label>\n"
          "<input id=\"filter\" type=\"search\" autocomplete=\"off\" spellcheck=\"false\" "
          "placeholder=\"words from any field\">\n<p id=\"status\" role=\"status\" aria-live=\"polite\"></p>\n</div>\n"
          "<div id=\"live\" hidden></div>\n<button id=\"more\" type=\"button\" hidden>Show more</button>\n"
          "<noscript id=\"plain\">\n<table class=\"movies\">\n<caption>The movies, in title order</caption>\n"
          "<thead><tr>";
  // The header cells follow kColumns in order.
  for (const Column& c : kColumns) out += "<th scope=\"col\">" + std::string(c.heading) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
}

// One line per movie: "<tr>", then every cell opened by "<td>" and never closed (HTML allows the
// end tags to be left out), and a newline at the end. The script keeps only the lines that begin
// "<tr><td>" and splits the rest on "<td>". Cell text therefore reaches the page only through
// appendHtmlText, whose escaping of '<' keeps a "<td>" from appearing inside a cell.
void PageWriter::row(std::string& out, const MovieRecord& m, std::string_view memoBuffer) const {
  auto cell = [&out]() { out += "<td>"; };
  out += "<tr>";
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Title));
  cell();
  // Year, Time and Movie # go through storedNumber, so a stored 0 shows as an empty cell.
  appendHtmlText(out, storedNumber(m, MovieField::Year));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Cat));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Rating));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Critics));
  cell();
  appendPerson(out, trimmedValue(m, MovieField::StarF), trimmedValue(m, MovieField::StarL));
  cell();
  appendPerson(out, trimmedValue(m, MovieField::CoStarF), trimmedValue(m, MovieField::CoStarL));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Cast));
  cell();
  appendPerson(out, trimmedValue(m, MovieField::DirF), trimmedValue(m, MovieField::DirL));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Pub));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Color));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::TapeNo));
  cell();
  // Start and stop positions may be rewritten as times by position().
  position(out, trimmedValue(m, MovieField::Start));
  cell();
  position(out, trimmedValue(m, MovieField::Stop));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Speed));
  cell();
  appendHtmlText(out, storedNumber(m, MovieField::Time));
  cell();
  appendHtmlText(out, storedNumber(m, MovieField::MovNo));
  cell();
  appendHtmlText(out, trimmedValue(m, MovieField::Note));
  cell();
  // A memo cell is written only when memoLines yields at least one line. The lines are joined by
  // "<br>", which the script's memoLines splits on again. The visually hidden span adds the title
  // to the summary for screen readers.
  if (!memoBuffer.empty()) {
    const std::vector<std::string> lines = memoLines(memoBuffer);
    if (!lines.empty()) {
      out += "<details><summary>Memo<span class=\"vh\"> of ";
      appendHtmlText(out, trimmedValue(m, MovieField::Title));
      out += "</span></summary>";
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += "<br>";
        appendHtmlText(out, lines[i]);
      }
      out += "</details>";
    }
  }
  // The newline ends the row. The script splits the plain text on newlines, so a row must stay on
  // one line, and memo line breaks appear only as "<br>".
  out += '\n';
}

// Closes the plain table, the noscript element and the page body, then writes the footer and the
// script with its column list filled in.
void PageWriter::tail(std::string& out) const {
  const CollectionCounts& counts = counts_;
  out += "</tbody>\n</table>\n</noscript>\n</section>\n</main>\n<footer>\n<p>Written by Reelmark (RMK) on " +
          pageDate(settings_.year, settings_.month, settings_.day) + ": " + englishNumber(counts.movies) +
          (counts.movies == 1 ? " movie" : " movies") + " of the catalogue " + htmlText(settings_.catalogueName) +
          ".</p>\n</footer>\n<script>";
  // Builds an array such as [["Title","t"],["Year","n"],...], one entry per kColumns entry in the
  // same order.
  std::string columns = "[";
  for (const Column& c : kColumns) {
    if (columns.size() > 1) columns += ",";
    columns += "[\"" + std::string(c.heading) + "\",\"" + std::string(1, c.kind) + "\"]";
  }
  columns += "]";
  std::string script(kScript);
  const std::string mark = "/*COLUMNS*/";
  // Replaces the first occurrence of the marker; the script text holds it once, at COLUMNS.
  script.replace(script.find(mark), mark.size(), columns);
  out += script;
  out += "</script>\n</body>\n</html>\n";
}

}  // namespace

std::string htmlText(std::string_view cp437) {
  std::string out;
  // Every catalogue text is stored as CP437 bytes. It is turned into UTF-8 first and only then
  // escaped, so the escaping sees UTF-8.
  appendHtmlText(out, cp437);
  return out;
}

void appendHtmlText(std::string& out, std::string_view cp437) {
  std::string utf8;
  csv::appendUtf8(utf8, cp437);
  appendEscaped(out, utf8);
}

std::string pageDate(int year, int month, int day) {
  // Gives "day month year": (1995, 3, 7) gives "7 March 1995". A month outside 1..12 is shown as
  // "?", and the day and year are written as given.
  const std::string_view m = month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view("?");
  return std::to_string(day) + " " + std::string(m) + " " + std::to_string(year);
}

std::string svgChart(std::string_view title, const std::vector<CountRow>& rows, std::string_view id) {
  // Layout in viewBox units: each row is 20 high, bars start at x 96 and are at most 230 wide, and
  // the whole chart is 400 wide.
  constexpr int kRowHeight = 20, kLabelWidth = 96, kBarWidth = 230, kWidth = 400;
  int64_t most = 0, all = 0;
  for (const CountRow& r : rows) {
    most = std::max(most, r.count);
    all += r.count;
  }
  // At least one row's height is kept, so a chart with no rows still has a viewBox 24 high for its
  // "No movies." description.
  const int height = std::max<int>(1, static_cast<int>(rows.size())) * kRowHeight + 4;
  const std::string ids(id);
  std::string lower(title);
  // ASCII letters only are lowered for the svg title, so a chart named "Category" gets the title
  // "Movies by category".
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string out = "<figure>\n<figcaption id=\"" + ids + "\">" + std::string(title) + "</figcaption>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-labelledby=\"" + ids + "-t " + ids +
         "-d\" viewBox=\"0 0 " + std::to_string(kWidth) + " " + std::to_string(height) + "\">\n<title id=\"" + ids +
         "-t\">Movies by " + lower + "</title>\n<desc id=\"" + ids + "-d\">";
  // The desc lists every row as "label: count", separated by semicolons, so a screen reader gets
  // the same numbers as the bars.
  if (rows.empty()) out += "No movies.";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += "; ";
    appendHtmlText(out, rows[i].label);
    out += ": " + englishNumber(rows[i].count);
  }
  out += "</desc>\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const CountRow& r = rows[i];
    const int y = static_cast<int>(i) * kRowHeight + 2;
    // Bar widths round up against the largest count: with most = 100, a count of 1 gives (230 +
    // 99) / 100 = 3 units, so any nonzero count shows a bar and the largest fills all 230.
    const int bar = most > 0 ? static_cast<int>((r.count * kBarWidth + most - 1) / most) : 0;
    out += "<text x=\"0\" y=\"" + std::to_string(y + 14) + "\">";
    appendHtmlText(out, r.label);
    out += "</text>";
    if (bar > 0) {
      out += "<rect x=\"" + std::to_string(kLabelWidth) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
             std::to_string(bar) + "\" height=\"14\" rx=\"2\"/>";
    }
    // Rounded to the nearest percent of all counts: 1 of 3 gives (100 + 1) / 3 = 33.
    const int64_t percent = all > 0 ? (r.count * 100 + all / 2) / all : 0;
    // The count label sits 5 units past the bar's end. With no bar, it sits at 101.
    out += "<text x=\"" + std::to_string(kLabelWidth + bar + 5) + "\" y=\"" + std::to_string(y + 14) + "\">" +
           englishNumber(r.count) + " (" + std::to_string(percent) + "%)</text>\n";
  }
  out += "</svg>\n</figure>\n";
  return out;
}

ExportOutcome exportHtmlPage(engine::DataFile& data, const HtmlPageSettings& settings, const CsvSink& sink,
                             const TransferProgress& progress) {
  // Each movie the title-order pass visits is added to the tally. The header's totals and charts
  // are therefore complete before the first row is written.
  CollectionTally tally(settings.categories, kDefaultTapeLength);
  const std::vector<int32_t> order = moviesInTitleOrder(data, [&tally](const MovieRecord& m) { tally.add(m); });
  const CollectionCounts counts = tally.counts();
  // The page writer lives until writeMovies returns, and the three callbacks below capture it by
  // reference.
  const PageWriter page(settings, counts);
  MovieTextWriter writer;
  writer.head = [&page](std::string& out) { page.head(out); };
  writer.row = [&page](std::string& out, const MovieRecord& m, std::string_view memo) { page.row(out, m, memo); };
  writer.tail = [&page](std::string& out) { page.tail(out); };
  // writeMovies writes the head, then one row for each record number in order, then the tail,
  // through sink, reporting progress as it goes; its outcome is returned as it stands.
  return writeMovies(data, order, writer, sink, progress);
}

}  // namespace catalog
