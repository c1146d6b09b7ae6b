#!/usr/bin/env python3
"""The catalogue's web page (RMK --export-html) in a real browser: Debian's Chromium,
headless, driven through the W3C WebDriver protocol of chromedriver over HTTP (urllib
only), with the DevTools protocol through chromedriver where WebDriver has no word for it
(the print media, printing to PDF).

The catalogues are made by the real program: a small one imported from a CSV file
written here (titles with markup, accented letters, a memo, names to sort by) and one of
1,200 movies; their pages are written by RMK --export-html. The test checks that a page
loads without console errors, that sorting by a column and filtering show the right rows,
that titles holding <script> and <img> show as text and run nothing, that the memo opens
on demand, that the page of 1,200 movies shows them 500 at a time, that the print form
hides the controls and prints, and that with scripts off the page is the plain table of
every movie. It saves screenshots of the page, of its print form and of the page with
scripts off in the shots directory; with --doc FILE the screenshot of the page also goes
to FILE (the README's picture, doc/catalogue-page.png), of the demo catalogue.

Chromium runs as root with --no-sandbox and a new empty profile, with the switches that
keep it off the network (this machine refuses its connections). Exit status: 0 passed,
1 failed, 77 skipped (no chromium or chromedriver: CTest's SKIP_RETURN_CODE), which is a
failure instead when RM_TEST_TOOLS_REQUIRED is set (make test, make check).

Usage: page_test.py --rmk RMK --work DIR --shots DIR [--doc FILE --mkdemo MKDEMO]
With --doc the picture is of the demo catalogue's page (made by mkdemo), 1280 x 1300.
"""

import argparse
import base64
import csv
import io
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIP = 77
CHROME_SWITCHES = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage", "--window-size=1280,1000", "--hide-scrollbars",
]

# The small catalogue: (title, year, category, star first, star last, memo, ...).
MOVIES = [
    {"TITLE": "Casablanca", "YEAR": "1942", "CAT": "DRAMA", "STAR_F": "Humphrey", "STAR_L": "Bogart",
     "CRITICS": "****", "TAPE_NO": "000001", "SPEED": "SP", "TIME": "102",
     "COMMENT": "Bought new in its sleeve.\nLent out twice, came back rewound."},
    {"TITLE": "The Maltese Falcon", "YEAR": "1941", "CAT": "MYSTERY", "STAR_F": "Humphrey", "STAR_L": "Bogart",
     "CRITICS": "***\u00bd", "TAPE_NO": "000001", "SPEED": "SP", "TIME": "100"},
    {"TITLE": "<script>window.pwned=1</script> & Co", "YEAR": "2001", "CAT": "COMEDY", "STAR_F": "Ann",
     "STAR_L": "Zeller", "TAPE_NO": "000002", "SPEED": "LP", "TIME": "90"},
    {"TITLE": "<img src=x onerror=pwned=2>", "YEAR": "", "CAT": "HORROR", "STAR_F": "Bo", "STAR_L": "Adams",
     "TAPE_NO": "000002", "SPEED": "LP", "TIME": "85"},
    {"TITLE": "\u00c9t\u00e9 de Paris", "YEAR": "1955", "CAT": "DRAMA", "STAR_F": "Claude", "STAR_L": "M\u00e9rou",
     "TAPE_NO": "000003", "SPEED": "SLP", "TIME": "95"},
    {"TITLE": "High Noon", "YEAR": "1952", "CAT": "WESTERN", "STAR_F": "Gary", "STAR_L": "Cooper",
     "CRITICS": "****", "TAPE_NO": "000003", "SPEED": "SLP", "TIME": "85"},
    {"TITLE": "Rio Bravo", "YEAR": "1959", "CAT": "WESTERN", "STAR_F": "John", "STAR_L": "Wayne",
     "TAPE_NO": "000004", "SPEED": "SP", "TIME": "141"},
]
COLUMNS = ["TITLE", "YEAR", "CAT", "CRITICS", "STAR_F", "STAR_L", "TAPE_NO", "SPEED", "TIME", "COMMENT"]


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def write_csv(path, movies):
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\r\n")
    w.writerow(COLUMNS)
    for m in movies:
        w.writerow([m.get(c, "") for c in COLUMNS])
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(out.getvalue())


def run_rmk(rmk, args, cwd):
    done = subprocess.run([rmk] + args, cwd=cwd, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise Failure("RMK %s: exit %d: %s" % (" ".join(args), done.returncode, done.stderr.strip()))
    return done


def make_page(rmk, work, name, movies):
    """A catalogue NAME imported from the movies and its page NAME.html; the page's path."""
    source = os.path.join(work, name + ".csv")
    write_csv(source, movies)
    run_rmk(rmk, ["--import", source, os.path.join(work, name)], work)
    page = os.path.join(work, name + ".html")
    run_rmk(rmk, ["--export-html", os.path.join(work, name), page], work)
    check(os.path.exists(page) and not os.path.exists(page + ".part"), "the page is written and renamed")
    return page


def title_order(movies):
    """The order of the title index: the first 25 characters in upper case, byte by byte
    in code page 437, then the order of addition."""
    return sorted(range(len(movies)),
                  key=lambda i: (movies[i]["TITLE"][:25].upper().encode("cp437"), i))


# ---- WebDriver over HTTP ----

class Driver:
    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port
        self.session = None

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read().decode() or "{}").get("value")
        except urllib.error.HTTPError as e:
            raise Failure("WebDriver %s %s: %s" % (method, path, e.read().decode()[:500]))

    def start(self, profile, extra=()):
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": chromium_binary(),
                                   "args": CHROME_SWITCHES + ["--user-data-dir=" + profile] + list(extra)},
            "goog:loggingPrefs": {"browser": "ALL"},
        }}}
        value = self.call("POST", "/session", caps, timeout=120)
        self.session = value["sessionId"]

    def s(self, path):
        return "/session/%s%s" % (self.session, path)

    def quit(self):
        if self.session:
            try:
                self.call("DELETE", self.s(""))
            except Exception:
                pass
            self.session = None

    def go(self, url):
        self.call("POST", self.s("/url"), {"url": url})

    def js(self, script, *args):
        return self.call("POST", self.s("/execute/sync"), {"script": script, "args": list(args)})

    def element(self, css):
        value = self.call("POST", self.s("/element"), {"using": "css selector", "value": css})
        return list(value.values())[0]

    def click(self, css):
        element = self.element(css)
        # The table is wider than the window: the element is brought into view first.
        self.js("arguments[0].scrollIntoView({block: 'center', inline: 'center'});",
                {"element-6066-11e4-a52e-4f735466cecf": element})
        self.call("POST", self.s("/element/%s/click" % element), {})

    def type(self, css, text):
        self.call("POST", self.s("/element/%s/value" % self.element(css)), {"text": text})

    def cdp(self, cmd, params=None):
        return self.call("POST", self.s("/goog/cdp/execute"), {"cmd": cmd, "params": params or {}})

    def screenshot(self, path, full=True):
        if full:
            shot = self.cdp("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})["data"]
        else:
            shot = self.call("GET", self.s("/screenshot"))
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot))

    def console_errors(self):
        """The console's messages of level SEVERE since the last call."""
        for path in ("/se/log", "/log"):
            try:
                entries = self.call("POST", self.s(path), {"type": "browser"})
                return [e["message"] for e in entries if e.get("level") == "SEVERE"]
            except Failure:
                continue
        raise Failure("the browser's console log cannot be read")

    def wait(self, script, what, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.js(script):
                return
            time.sleep(0.05)
        raise Failure("timed out waiting for " + what)


def chromium_binary():
    return shutil.which("chromium") or shutil.which("chromium-browser")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_chromedriver(work):
    port = free_port()
    log = open(os.path.join(work, "chromedriver.log"), "w")
    proc = subprocess.Popen([shutil.which("chromedriver"), "--port=%d" % port], stdout=log, stderr=subprocess.STDOUT)
    driver = Driver(port)
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            if driver.call("GET", "/status", timeout=2).get("ready"):
                return proc, driver
        except Exception:
            pass
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    proc.kill()
    raise Failure("chromedriver did not start (see %s)" % log.name)


# ---- the checks ----

ROWS = "Array.from(document.querySelectorAll('#live tbody tr'))"
CELLS = ROWS + ".map(function (r) { return Array.from(r.cells).map(function (c) { return c.textContent; }); })"


def shown_titles(d):
    return [r[0] for r in d.js("return " + CELLS + ";")]


def page_checks(d, page, shots):
    # The console's own test: an error written to it is read back, so that an empty
    # list below means no error rather than a log that cannot be read.
    probe = os.path.join(os.path.dirname(page), "probe.html")
    with open(probe, "w") as f:
        f.write("<!DOCTYPE html><title>probe</title><script>console.error('probe error')</script>")
    d.go("file://" + probe)
    check(any("probe error" in m for m in d.console_errors()), "a console error is seen by the test")

    d.go("file://" + page)
    d.wait("return document.readyState === 'complete' && !document.getElementById('live').hidden",
           "the page's table")
    errors = d.console_errors()
    check(not errors, "no console errors on loading: %s" % errors)
    expected = [MOVIES[i]["TITLE"] for i in title_order(MOVIES)]
    check(shown_titles(d) == expected, "title order: %s" % shown_titles(d))
    check(d.js("return document.getElementById('status').textContent;") == "7 movies", "the status")

    # Markup in titles is text and runs nothing.
    check(d.js("return window.pwned === undefined;"), "no script of a title ran")
    check(d.js("return document.querySelectorAll('#live img, #live tbody script').length;") == 0,
          "no element made of a title")
    check("<script>window.pwned=1</script> & Co" in shown_titles(d), "the <script> title shows as text")
    check("<img src=x onerror=pwned=2>" in shown_titles(d), "the <img> title shows as text")
    check(d.js("return document.scripts.length;") == 1, "the page's own script only")

    # Sorting: Year ascending (blanks last), again descending; Star by the last name.
    d.click("#live thead th:nth-child(2) button")
    by_year = [m["TITLE"] for m in sorted(MOVIES, key=lambda m: (m["YEAR"] == "", m["YEAR"]))]
    check(shown_titles(d) == by_year, "by year: %s" % shown_titles(d))
    check(d.js("return document.querySelector('#live thead th:nth-child(2)').getAttribute('aria-sort');")
          == "ascending", "aria-sort ascending")
    d.click("#live thead th:nth-child(2) button")
    by_year_down = [m["TITLE"] for m in sorted([m for m in MOVIES if m["YEAR"]], key=lambda m: m["YEAR"],
                                               reverse=True)] + [m["TITLE"] for m in MOVIES if not m["YEAR"]]
    check(shown_titles(d) == by_year_down, "by year, descending: %s" % shown_titles(d))
    d.click("#live thead th:nth-child(6) button")
    stars = [r[5] for r in d.js("return " + CELLS + ";")]
    check(stars[0] == "Bo Adams" and stars[-1] == "Ann Zeller", "by the star's last name: %s" % stars)

    # Filtering: every word must appear, in any field, in any case.
    d.type("#filter", "bogart")
    d.wait("return document.querySelectorAll('#live tbody tr').length === 2", "the filter's two rows")
    check(sorted(shown_titles(d)) == ["Casablanca", "The Maltese Falcon"], "filter bogart")
    check(d.js("return document.getElementById('status').textContent;") == "2 of 7 movies match",
          "the filter's status")
    d.type("#filter", " 1942")
    d.wait("return document.querySelectorAll('#live tbody tr').length === 1", "the filter's one row")
    check(shown_titles(d) == ["Casablanca"], "filter bogart 1942")
    d.js("var f = document.getElementById('filter'); f.value = '\u00e9t\u00e9'; "
         "f.dispatchEvent(new Event('input'));")
    d.wait("return document.getElementById('status').textContent === '1 of 7 movies match' && "
           "document.querySelector('#live tbody td').textContent === '\u00c9t\u00e9 de Paris'",
           "the accented title alone")
    d.js("var f = document.getElementById('filter'); f.value = ''; f.dispatchEvent(new Event('input'));")
    d.wait("return document.querySelectorAll('#live tbody tr').length === 7", "every row again")

    # The memo on demand.
    memo = "Bought new in its sleeve.\nLent out twice, came back rewound."
    check(d.js("return document.querySelector('#live details').open;") is False, "the memo starts closed")
    d.click("#live details summary")
    check(d.js("return document.querySelector('#live details').open;") is True, "the memo opens")
    check(d.js("return document.querySelector('#live details .memo').textContent;") == memo, "the memo's text")
    check(d.js("return document.querySelector('#live details summary').textContent;") == "Memo of Casablanca",
          "the memo's name for a screen reader")
    d.click("#live thead th:nth-child(1) button")  # back to the title order for the picture
    errors = d.console_errors()
    check(not errors, "no console errors while used: %s" % errors)

    # Accessibility basics.
    check(d.js("return document.documentElement.lang;") == "en", "the page's language")
    check(d.js("return document.querySelector('label[for=filter]') !== null;"), "the filter's label")
    check(d.js("return Array.from(document.querySelectorAll('#live thead th'))"
               ".every(function (t) { return t.scope === 'col'; });"), "column headers")

    d.js("window.scrollTo(0, 0);")
    d.screenshot(os.path.join(shots, "page.png"))

    # The print form: the controls gone; printing gives a PDF.
    d.cdp("Emulation.setEmulatedMedia", {"media": "print"})
    check(d.js("return getComputedStyle(document.getElementById('controls')).display;") == "none",
          "the print form hides the controls")
    d.screenshot(os.path.join(shots, "print.png"))
    d.cdp("Emulation.setEmulatedMedia", {"media": ""})
    pdf = base64.b64decode(d.cdp("Page.printToPDF", {"landscape": True})["data"])
    check(pdf.startswith(b"%PDF"), "the page prints")


def doc_picture(d, page, path):
    """The picture of a page for the README: the top of it in a window of 1280 x 1300."""
    d.call("POST", d.s("/window/rect"), {"width": 1280, "height": 1300})
    d.go("file://" + page)
    d.wait("return document.readyState === 'complete' && !document.getElementById('live').hidden", "the page")
    d.js("window.scrollTo(0, 0);")
    d.screenshot(path, full=False)


def paging_checks(d, page):
    d.go("file://" + page)
    d.wait("return document.readyState === 'complete' && !document.getElementById('live').hidden", "the big table")
    check(not d.console_errors(), "no console errors on the big page")
    check(d.js("return document.querySelectorAll('#live tbody tr').length;") == 500, "500 rows at first")
    check(d.js("return document.getElementById('status').textContent;") == "1,200 movies, 500 shown", "status")
    # Scrolled to the end of what is shown, the next 500 come.
    d.js("document.getElementById('more').scrollIntoView();")
    d.wait("return document.querySelectorAll('#live tbody tr').length >= 1000", "500 more")
    d.type("#filter", "movie 0117")
    d.wait("return document.querySelectorAll('#live tbody tr').length === 1", "one movie of 1,200")
    check(shown_titles(d) == ["Movie 0117"], "the movie found")
    check(d.js("return document.getElementById('more').hidden;"), "nothing more to show")


def plain_checks(driver, page, shots, profile):
    """The page with scripts off: the plain table of every movie (read through the
    DevTools protocol, since WebDriver's scripts do not run either)."""
    driver.start(profile, ["--blink-settings=scriptEnabled=false"])
    try:
        driver.go("file://" + page)
        doc = driver.cdp("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        rows = driver.cdp("DOM.querySelectorAll", {"nodeId": doc, "selector": "table.movies tbody tr"})["nodeIds"]
        check(len(rows) == len(MOVIES), "the plain table holds every movie: %d rows" % len(rows))
        live = driver.cdp("DOM.querySelectorAll", {"nodeId": doc, "selector": "#live tr"})["nodeIds"]
        check(not live, "no table of the script")
        cells = driver.cdp("DOM.querySelectorAll", {"nodeId": doc, "selector": "table.movies tbody td:first-child"})
        titles = []
        for node in cells["nodeIds"]:
            html = driver.cdp("DOM.getOuterHTML", {"nodeId": node})["outerHTML"]
            titles.append(html)
        check("<td>&lt;script&gt;window.pwned=1&lt;/script&gt; &amp; Co</td>" in titles,
              "the <script> title is text in the plain table: %s" % titles)
        driver.screenshot(os.path.join(shots, "noscript.png"))
    finally:
        driver.quit()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rmk", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--shots", required=True)
    ap.add_argument("--doc")
    ap.add_argument("--mkdemo")
    args = ap.parse_args()
    args.rmk = os.path.abspath(args.rmk)
    if not chromium_binary() or not shutil.which("chromedriver"):
        # Skipped, never passed; where the tools are required (make test and make check
        # install them first) a missing browser fails.
        required = os.environ.get("RM_TEST_TOOLS_REQUIRED", "") not in ("", "0")
        print("%s: chromium or chromedriver is not installed (tools/install-deps.sh test)"
              % ("FAIL" if required else "SKIP"))
        return 1 if required else SKIP
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(args.shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="page-", dir=args.work)
    proc = None
    driver = None
    try:
        page = make_page(args.rmk, work, "WEB", MOVIES)
        big = make_page(args.rmk, work, "BIG",
                        [{"TITLE": "Movie %04d" % i, "YEAR": str(1930 + i % 90), "CAT": "DRAMA"}
                         for i in range(1, 1201)])
        proc, driver = start_chromedriver(work)
        driver.start(os.path.join(work, "profile"))
        page_checks(driver, page, args.shots)
        paging_checks(driver, big)
        if args.doc:
            demo = os.path.join(work, "demo")
            os.makedirs(demo)
            subprocess.run([args.mkdemo, demo], check=True, capture_output=True)
            run_rmk(args.rmk, ["--export-html", os.path.join(demo, "MYVIDS"), os.path.join(demo, "MYVIDS.html")], demo)
            doc_picture(driver, os.path.join(demo, "MYVIDS.html"), os.path.abspath(args.doc))
        driver.quit()
        plain_checks(driver, page, args.shots, os.path.join(work, "profile-plain"))
        print("web page: ok (screenshots in %s)" % args.shots)
        return 0
    except Failure as e:
        print("FAIL: %s" % e, file=sys.stderr)
        return 1
    finally:
        if driver:
            driver.quit()
        if proc:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
