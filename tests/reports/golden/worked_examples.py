#!/usr/bin/env python3
# The worked examples of README.md in this folder: lines of every golden file derived
# by hand from the report rules (field widths and pictures, alignments, the continuation
# lines of rows, page headings, fills, labels), written out here as the rules build
# them and compared with the files. It does not run the program.
#
#   python3 tests/reports/golden/worked_examples.py [FOLDER]
#
# prints what differs and ends with status 1 when a file does not hold its examples.
import os
import sys

D = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
ESC = '\x1b'


def rd(name):
    return open(os.path.join(D, name), 'rb').read().decode('latin-1')


def lines(name, end='\n'):
    return rd(name).split(end)


def L(v, w):  # the value left-aligned in w columns (cut to w)
    return (v + ' ' * w)[:w]


def P(v, n, w):  # through the picture nX (n characters), then left-aligned in w >= n
    assert n <= w
    return L(L(v, n), w)


def R(v, w):  # right-aligned
    return v.rjust(w)


def C(v, w):  # centred, the smaller half of the blanks to the left
    b = w - len(v)
    return ' ' * (b // 2) + v + ' ' * (b - b // 2)


fails = 0
checks = 0


def check(name, n, expected, end='\n'):
    global fails, checks
    checks += 1
    ls = lines(name, end)
    got = ls[n - 1] if n - 1 < len(ls) else None
    if got != expected:
        fails += 1
        print('FAIL', name, 'line', n)
        print('  expected', repr(expected))
        print('  got     ', repr(got))


def check_in(name, expected, end='\n'):
    global fails, checks
    checks += 1
    if expected not in lines(name, end):
        fails += 1
        print('FAIL', name, 'has no line', repr(expected))


def check_count(name, n, end='\n'):
    global fails, checks
    checks += 1
    ls = lines(name, end)
    if ls and ls[-1] == '':
        ls = ls[:-1]
    if len(ls) != n:
        fails += 1
        print('FAIL', name, 'lines', len(ls), 'not', n)


DATE = '01/01/1995'

# ---------------- SMALL ----------------
def small_disk_row(title, star, tape, start, rating, cat, time):
    return L(title, 25) + P('  ' + star, 14, 15) + P(tape, 6, 8) + P(start, 8, 9) + P(rating, 6, 6) + P(cat, 10, 12) + R(time, 4)
SMALL_HEAD = 'TITLE                      STAR         TAPE#   START    RATED CATEGORY    TIME'
def small_page_top(name, title='Reelmark Small Report - ' + DATE):
    check(name, 1, R('Page: 1', 79))
    check(name, 2, C(title, 79))
    check(name, 3, '')
    check(name, 4, L(SMALL_HEAD, 79))
    check(name, 5, '-' * 79)
casablanca_small = small_disk_row('Casablanca', 'Bogart', '000001', '000000', 'NR', 'DRAMA', '102')
strangelove_small = small_disk_row('Dr. Strangelove or: How I', 'Sellers', '000001', '000722', 'PG', 'COMEDY', '95')
# line 2: the title's second piece in its 25 columns, the other fields blank (54), then
# 2 blanks and the first 77 characters
strangelove_small_2 = ('  ' + L('Learned to Sto', 25) + ' ' * 54)[:79]
for order, spacing in (('title', 'single'), ('title', 'double'), ('tape', 'single'), ('tape', 'double')):
    f = 'disk-small-%s-%s.txt' % (order, spacing)
    small_page_top(f)
    check_count(f, 66)
    first = 6 if spacing == 'single' else 7
    if spacing == 'double': check(f, 6, '')
    check(f, first, casablanca_small if order == 'tape' else
          small_disk_row('Blade Runner', 'Ford', 'LD0001', '', 'R', 'SCI-FI', '117'))
    check_in(f, casablanca_small); check_in(f, strangelove_small); check_in(f, strangelove_small_2)
# selected: westerns and adventures in title order
f = 'disk-small-selected.txt'
small_page_top(f)
check(f, 6, small_disk_row('Once Upon a Time in the', 'Fonda', '000002', '000901', 'PG-13', 'WESTERN', '166'))
check(f, 7, ('  ' + L('West-Long Cut', 25) + ' ' * 54)[:79])
check(f, 8, small_disk_row('The Good, the Bad and the', 'Eastwood', '000004', '000000', 'R', 'WESTERN', '161'))

# printers: base mode, 3 blank lines (not on the LaserJet), page line and title in B
def small_printer_row(title, star, tape, start, rating, time):
    return ' ' * 10 + L(title, 25) + P('  ' + star, 14, 15) + P(tape, 6, 8) + P(start, 8, 9) + P(rating, 6, 6) + R(time, 4)
SMALL_PHEAD = '          TITLE                      STAR         TAPE#   START    RATED TIME'
cas_p = small_printer_row('Casablanca', 'Bogart', '000001', '000000', 'NR', '102')
# line 2 on a printer: 10 blanks of the wrapping margin, the title's piece in 25, 42
# blanks; then 2 blanks and its first 77 (all 77): 79 columns; character 13 is the
# piece's first letter, not a blank
str_p2 = '  ' + ' ' * 10 + L('Learned to Sto', 25) + ' ' * 42
assert len(str_p2) == 79
PRINTERS = {
    'epson': (ESC + 'P\x12' + ESC + 'F', ESC + 'E', ESC + 'F', True, ''),
    'ibmpro': ('\x12' + ESC + 'F' + ESC + 'H', ESC + 'E', ESC + 'F', True, ''),
    'hpii': (ESC + '(10U' + ESC + '(s0p10h12v0s0b3T', ESC + '(s3B', ESC + '(s0B', False, ESC + '&l0H'),
    'generic': ('\x12', ESC + 'E', ESC + 'F', True, ''),
    'afprint': (ESC + '@', ESC + 'E' + ESC + 'G', ESC + 'F' + ESC + 'H', True, ''),
    'epson-on-laserjet': (ESC + 'P\x12' + ESC + 'F', ESC + 'E', ESC + 'F', False, ''),
}
for p, (base, bon, boff, top, eject) in PRINTERS.items():
    f = 'printer-%s-small.prn' % p
    ls = lines(f, '\r\n')
    if top:
        check(f, 1, base, '\r\n'); check(f, 2, '', '\r\n'); check(f, 3, '', '\r\n')
        n = 4; page = bon + R('Page: 1', 79) + boff
    else:
        n = 1; page = base + bon + R('Page: 1', 79) + boff
    check(f, n, page, '\r\n')
    check(f, n + 1, bon + C('Reelmark Small Report - ' + DATE, 79) + boff, '\r\n')
    check(f, n + 3, bon + L(SMALL_PHEAD, 79) + boff, '\r\n')
    check(f, n + 4, L(' ' * 10 + '-' * 67, 79), '\r\n')
    check_in(f, cas_p, '\r\n'); check_in(f, str_p2, '\r\n')
    checks_end = rd(f).endswith(base + eject)
    if not checks_end: fails += 1; print('FAIL', f, 'ends without the base mode and eject')
# no movie selected: the base mode at the start and at the end, the LaserJet eject
f = 'printer-hpii-small-none.prn'
checks += 1
if rd(f) != PRINTERS['hpii'][0] * 2 + ESC + '&l0H':
    fails += 1; print('FAIL', f, repr(rd(f)))

# the screen: pages of 24 lines; a page ends before its 25th line: the row of "The Good,
# the Bad and the Ugly" starts on line 24 and its second line goes on on page 2, after
# the headings (rows are shown without their trailing blanks)
f = 'screen-small-double.txt'
good = small_disk_row('The Good, the Bad and the', 'Eastwood', '000004', '000000', 'R', 'WESTERN', '161')
check(f, 1, '---- screen 1 ----')
check(f, 2, R('Page: 1', 79))
check(f, 25, good.rstrip())
check(f, 26, C('Press <ESC> to Abort or <Enter> to Continue...', 80).rstrip())
check(f, 27, '---- screen 2 ----')
check(f, 28, R('Page: 2', 79))
check(f, 33, '  Ugly')
# STARS on the screen: heading room 3, single spacing; the wrapped title's second line
# as built (STARS adjusts no line)
f = 'screen-stars.txt'
def stars_row(title, star, costar):
    return L(title, 25) + '  ' + P(star, 24, 26) + P(costar, 24, 26)
check(f, 2, R('Page: 1', 79))
check(f, 3, C('Reelmark Star Report - ' + DATE, 79).rstrip())
check(f, 7, stars_row('Blade Runner', 'Ford, Harrison', 'Hauer, Rutger').rstrip())
check(f, 10, 'Learned to Sto')

# ---------------- LARGE ----------------
LH1 = '           TITLE                      STAR          COSTAR            '
LH2 = ' CAST             CATEGORY   YEAR   RATED  TAPE#   START'
def large_row1(title, star, costar, cast, cat, year, rating, tape, start):
    return (' ' * 11 + L(title, 25) + P('  ' + star, 14, 16) + P(costar, 12, 14) + L(cast, 20) +
            P('  ' + cat, 12, 13) + P(year, 4, 6) + P(' ' + rating, 6, 8) + P(tape, 6, 8) + P(start, 8, 8))
def large_cast_line(piece):  # a line with only the cast's piece, as built (129)
    return ' ' * 66 + L(piece, 20) + ' ' * 43
def large_line2(line, printer):  # 2 blanks, the first 127; on the printer column 14 out when blank
    out = '  ' + line[:127]
    if printer and out[13] == ' ': out = out[:13] + out[14:]
    return out
# Blade Runner's cast in 20 columns: "Sean Young, Edward" / "James Olmos, M." /
# "Emmet Walsh, Daryl" / "Hannah"; its title does not wrap
blade = [large_row1('Blade Runner', 'Ford', 'Hauer', 'Sean Young, Edward', 'SCI-FI', '1982', 'R', 'LD0001', '')]
blade_built = [large_cast_line('James Olmos, M.'), large_cast_line('Emmet Walsh, Daryl'), large_cast_line('Hannah')]
for order, spacing in (('title', 'single'), ('title', 'double'), ('tape', 'single'), ('tape', 'double')):
    f = 'disk-large-%s-%s.txt' % (order, spacing)
    check(f, 1, R('Page: 1', 129)); check(f, 2, C('Reelmark Large Report - ' + DATE, 129)); check(f, 3, '')
    check(f, 4, LH1 + L(LH2, 56)); check(f, 5, L('           ' + '-' * 44, 55) + '-' * 74)
    ls = lines(f)
    i = ls.index(blade[0])
    checks += 1
    exp = [large_line2(blade_built[0], False), blade_built[1], blade_built[2]]
    if ls[i + 1:i + 4] != exp: fails += 1; print('FAIL', f, 'Blade Runner lines 2-4', ls[i+1:i+4])
# Epson: compressed print (C on: ESC P SI) as the base mode, 3 blank lines, no B
f = 'printer-epson-large.prn'
check(f, 1, ESC + 'P\x0f', '\r\n'); check(f, 4, R('Page: 1', 129), '\r\n')
check(f, 9, blade[0], '\r\n')
check(f, 10, large_line2(blade_built[0], True), '\r\n')   # James at column 68
check(f, 11, blade_built[1], '\r\n'); check(f, 12, blade_built[2], '\r\n')
# Dr. Strangelove: the title wraps, so column 14 is the title's piece and stays
ls = lines(f, '\r\n')
i = ls.index(large_row1('Dr. Strangelove or: How I', 'Sellers', 'Scott', 'Sterling Hayden,', 'COMEDY', '1964', 'PG', '000001', '000722'))
checks += 1
line2 = ' ' * 11 + L('Learned to Sto', 25) + ' ' * 30 + L('Keenan Wynn, Slim', 20) + ' ' * 43
if ls[i + 1] != large_line2(line2, True): fails += 1; print('FAIL LARGE printer Strangelove', repr(ls[i+1]))

# ---------------- STARS ----------------
SH = 'TITLE                      STAR                      CO-STAR            '
for order, spacing in (('title', 'single'), ('title', 'double'), ('tape', 'single'), ('tape', 'double')):
    f = 'disk-stars-%s-%s.txt' % (order, spacing)
    check(f, 1, R('Page: 1', 79)); check(f, 2, C('Reelmark Star Report - ' + DATE, 79))
    check(f, 4, P(SH, 72, 74)); check(f, 5, '-' * 79)
    check_in(f, stars_row('Casablanca', 'Bogart, Humphrey', 'Bergman, Ingrid'))
    check_in(f, L('Learned to Sto', 25) + ' ' * 54)
    check_in(f, stars_row('Unlabelled Home Video', ',', ','))   # blank names: ", " trimmed to ","
    check_in(f, stars_row('The Treasure of the', 'Bogartissimo, Maximilianus', 'Holtzendorff, Fredericksen'))
f = 'printer-generic-stars.prn'
check(f, 1, '\x12', '\r\n'); check(f, 4, ESC + 'E' + R('Page: 1', 79) + ESC + 'F', '\r\n')
check(f, 7, ESC + 'E' + P(SH, 72, 74) + ESC + 'F', '\r\n')
check(f, 10, stars_row('Casablanca', 'Bogart, Humphrey', 'Bergman, Ingrid'), '\r\n')

# ---------------- CATALOG ----------------
def catalog_block(title, cat, rating, critics, starf, starl, cof, col, year, color, cast, dirf, dirl, tape, start, time, pub, movno):
    return [
        '',  # the blank line every block begins with
        ' ' * 8 + P(title, 40, 42) + P(cat, 10, 12) + P(rating, 5, 5) + P('  ' + critics, 6, 6),
        ' ' * 10 + P(starf + ' ' + starl, 25, 25) + P('  ' + cof + ' ' + col, 27, 27) + P('  ' + year, 6, 6) + P('  ' + color, 4, 4),
        ' ' * 10 + P(cast, 68, 68),
        ' ' * 10 + P(dirf + ' ' + dirl, 23, 23) + P(' ' + tape, 7, 7) + P('  ' + start, 9, 9) + P(' ' + time, 4, 4) +
        P(' ' + pub, 13, 13) + R('  ' + movno, 9),
        ' ' * 4,  # "  " in 4: the separating line
    ]
cas_cat = catalog_block('Casablanca', 'DRAMA', 'NR', '****', 'Humphrey', 'Bogart', 'Ingrid', 'Bergman', '1942', 'BW',
                        'Paul Henreid, Claude Rains, Conrad Veidt, Peter Lorre', 'Michael', 'Curtiz', '000001', '000000',
                        '102', 'Warner Bros.', '      1')
def has_block(f, block, end='\n'):
    global checks, fails
    checks += 1
    ls = lines(f, end)
    for i in range(len(ls) - len(block) + 1):
        if ls[i:i + len(block)] == block: return
    fails += 1; print('FAIL', f, 'no block', block[1][:40])
for order, spacing in (('title', 'single'), ('title', 'double'), ('tape', 'single'), ('tape', 'double')):
    f = 'disk-catalog-%s-%s.txt' % (order, spacing)
    check(f, 1, R('Page: 1', 76)); check(f, 2, C('Reelmark Catalog Report - ' + DATE, 79)); check(f, 3, '')
    has_block(f, cas_cat)
    check_count(f, 132)
# IBM Proprinter: base mode N (DC2 ESC F ESC H), 2 blank lines, the title in B
f = 'printer-ibmpro-catalog.prn'
check(f, 1, '\x12' + ESC + 'F' + ESC + 'H', '\r\n')
check(f, 3, ESC + 'E' + R('Page: 1', 76) + ESC + 'F', '\r\n')
b = list(cas_cat); b[1] = ' ' * 8 + ESC + 'E' + P('Casablanca', 40, 42) + ESC + 'F' + P('DRAMA', 10, 12) + P('NR', 5, 5) + P('  ****', 6, 6)
has_block(f, b, '\r\n')

# ---------------- CATALOG/MEMO ----------------
def starring_lines(text):  # 135X in 78, continuation pieces of 67, each 11 in
    # pieces broken at blanks: the first of at most 78, the rest of at most 67
    words = text.split(' ')
    out = []; cur = ''
    i = 0
    pieces = []
    limit = 78
    line = ''
    for w in text[11:].split(' '):
        cand = (line + ' ' + w) if line else w
        if len(cand) + (11 if not pieces else 0) <= limit:
            line = cand
        else:
            pieces.append(line); line = w; limit = 67
    pieces.append(line)
    first = L(' ' * 11 + pieces[0], 78)
    return [first] + [' ' * 11 + L(p, 67) for p in pieces[1:]]
def memo_head(f, end='\n'):
    check(f, 1, R('Page: 1', 79), end); check(f, 2, C('Reelmark Catalog Report with Memo - ' + DATE, 79), end)
    check(f, 3, ' ' * 67, end)   # 69 blanks through 65X in 67
cas_memo = [
    '',
    L('      Casablanca', 46),
    ' ' * 11 + P('1942', 4, 6) + P('****', 4, 6) + P('NR', 5, 7) + P('BW', 2, 4) + P('000001', 6, 8) +
    P('      1', 7, 9) + P('DRAMA', 10, 12) + P('102', 3, 5) + P('000000', 8, 8),
] + starring_lines('           Starring: Humphrey Bogart, Ingrid Bergman, Paul Henreid, Claude Rains, Conrad Veidt, Peter Lorre') + [
    P('           Directed by: ', 24, 26) + P('Michael Curtiz', 25, 27) + P('Published by: Warner Bros.', 26, 26),
    P(' ' * 11 + 'Lent to the Hendersons twice.', 79, 79),
    # the memo, line by line as stored (68 a line), each in 68 columns after 11 blanks
    ' ' * 11 + L('Bought new in its cardboard sleeve. The tape has been lent out', 68),
    ' ' * 11 + L('twice; both times it came back rewound.', 68),
    '   ',
]
for order, spacing in (('title', 'single'), ('title', 'double'), ('tape', 'single'), ('tape', 'double')):
    f = 'disk-catalog-memo-%s-%s.txt' % (order, spacing)
    memo_head(f); check(f, 4, ''); has_block(f, cas_memo); check_count(f, 198)
    # in tape order the long memo runs over the page end: page 2 says the movie goes on,
    # under the blank heading line (line 67 + 3: the page line, the title, the blank line)
    if order == 'tape':
        check(f, 70 if spacing == 'single' else 70, L('      (The Treasure of the Sierra Madre -- cont.)', 67))
    # an empty memo line among others: 79 blanks
    check_in(f, ' ' * 79)
f = 'disk-catalog-memo-selected.txt'
memo_head(f)
check(f, 5, L('      The Man Who Would Be King Returns Again', 46))
check_in(f, ' ' * 11 + L('A long memo, to see it run over the end of a page.', 68))
for p, n0 in (('hpii', 1), ('afprint', 3)):
    f = 'printer-%s-catalog-memo.prn' % p
    base, bon, boff, top, eject = PRINTERS[p]
    check(f, n0, (base if not top else '') + bon + R('Page: 1', 79) + boff, '\r\n')
    b = list(cas_memo); b[1] = bon + b[1] + boff
    has_block(f, b, '\r\n')

# ---------------- labels ----------------
# LABELS-REGULAR: 6 lines a label (bottom reserve 1): the tape line (R in 32), up to 4
# titles (33X), the rest blank lines (" "); the fifth title of tape 000003 starts a
# second label that names tape 000003
reg = [R('000001', 32), L('The Third Man', 33), ' ', ' ', ' ', ' ',
       R('000002', 32), L('Seven Samurai', 33), L('Rashomon', 33), L('Ikiru', 33), ' ', ' ',
       R('000003', 32), L("Singin' in the Rain", 33), L('An American in Paris', 33), L('The Band Wagon', 33), L('Top Hat', 33), ' ',
       R('000003', 32), L('Swing Time', 33), ' ', ' ', ' ', ' ']
f = 'labels-disk-regular.txt'
for i, e in enumerate(reg): check(f, i + 1, e)
check_count(f, 42)
f = 'labels-disk-regular-tapes-2-3.txt'   # tapes 000002 to 000003 only
for i, e in enumerate(reg[6:]): check(f, i + 1, e)
check_count(f, 18)
f = 'labels-printer-epson-regular.prn'
check(f, 1, PRINTERS['epson'][0] + reg[0], '\r\n')
for i, e in enumerate(reg[1:]): check(f, i + 2, e, '\r\n')
for p in ('hpii', 'epson-on-laserjet'):   # LABELS-REGULAR on the LaserJet: as on any printer
    f = 'labels-printer-%s-regular.prn' % p
    check(f, 1, PRINTERS[p][0] + reg[0], '\r\n')
    for i, e in enumerate(reg[1:]): check(f, i + 2, e, '\r\n')
# VHS-SPINE: 6 lines a label (bottom reserve 2): 4 lines, the first with the tape and
# a blank, the others 7 blanks; then the title's first 38, the rating (5) and the time
# (3), in 55X
def spine(tape, title, rating, time):
    return P((tape + ' ' if tape else ' ' * 7) + L(title, 38) + ' ' + L(rating, 5) + ' ' + R(time, 3), 55, 55)
spn = [spine('000001', 'The Third Man', 'NR', '104'), ' ', ' ', ' ', ' ', ' ',
       spine('000002', 'Seven Samurai', 'NR', '207'), spine('', 'Rashomon', 'NR', '88'), spine('', 'Ikiru', 'NR', '143'), ' ', ' ', ' ',
       spine('000003', "Singin' in the Rain", 'G', '103'), spine('', 'An American in Paris', 'NR', '113'),
       spine('', 'The Band Wagon', 'NR', '112'), spine('', 'Top Hat', 'NR', '101'), ' ', ' ',
       spine('000003', 'Swing Time', 'NR', '103')]
f = 'labels-disk-vhs-spine.txt'
for i, e in enumerate(spn): check(f, i + 1, e)
f = 'labels-printer-epson-vhs-spine.prn'
check(f, 1, PRINTERS['epson'][0] + spn[0], '\r\n')
for i, e in enumerate(spn[1:]): check(f, i + 2, e, '\r\n')
# LaserJet sheets: ESC "=" once (the Epson codes: ESC "J" 15 and a blank line on every
# sheet), 13 blanks and the line in 68X; spine labels 4 lines apart, 3 movies each
def ljspine(tape, title, rating, time):
    return L(' ' * 13 + (tape + ' ' if tape else ' ' * 7) + L(title, 38) + ' ' + L(rating, 5) + ' ' + R(time, 3), 68)
lj = [ljspine('000001', 'The Third Man', 'NR', '104'), '', '', '',
      ljspine('000002', 'Seven Samurai', 'NR', '207'), ljspine('', 'Rashomon', 'NR', '88'), ljspine('', 'Ikiru', 'NR', '143'), '',
      ljspine('000003', "Singin' in the Rain", 'G', '103'), ljspine('', 'An American in Paris', 'NR', '113'),
      ljspine('', 'The Band Wagon', 'NR', '112'), '',
      ljspine('000003', 'Top Hat', 'NR', '101'), ljspine('', 'Swing Time', 'NR', '103'), '', '']
f = 'labels-printer-hpii-vhs-spine.prn'
check(f, 1, PRINTERS['hpii'][0] + ESC + '=' + lj[0], '\r\n')
for i, e in enumerate(lj[1:]): check(f, i + 2, e, '\r\n')
f = 'labels-printer-epson-on-laserjet-vhs-spine.prn'
check(f, 1, PRINTERS['epson'][0] + ESC + 'J\x0f', '\r\n')
for i, e in enumerate(lj): check(f, i + 2, e, '\r\n')
# VHS TOP: 12 lines a label (bottom reserve 1): blank, "# tape" R in 28, blank,
# "MOVIE TITLE" centred in 28 (B), 28 hyphens, the titles (28X, B), blank lines
def top(tape, titles, bon='', boff=''):
    out = ['', R('# ' + tape, 28), '', bon + C('MOVIE TITLE', 28) + boff, '-' * 28]
    out += [bon + L(t, 28) + boff for t in titles]
    return out + [' '] * (12 - len(out))
f = 'labels-disk-vhs-top.txt'
exp = top('000001', ['The Third Man']) + top('000002', ['Seven Samurai', 'Rashomon', 'Ikiru'])
for i, e in enumerate(exp): check(f, i + 1, e)
f = 'labels-printer-epson-vhs-top.prn'
exp = top('000001', ['The Third Man'], ESC + 'E', ESC + 'F') + top('000002', ['Seven Samurai', 'Rashomon', 'Ikiru'], ESC + 'E', ESC + 'F')
exp[0] = PRINTERS['epson'][0] + exp[0]
for i, e in enumerate(exp): check(f, i + 1, e, '\r\n')
# LaserJet top labels in pairs: 4 blank lines (5 with the Epson codes), then 9 lines:
# 14 blanks + first label's line 1 + 10 blanks + second's; then 10 + line i + 5 + line i;
# line 1 of a label is "# tape" R in 23 with B; titles on lines 3-9; 2 blank lines
def pair(tape1, tape2, titles1, titles2, bon, boff):
    c1 = [bon + R('# ' + tape1, 23) + boff, ' ' * 28] + [L(t, 28) for t in titles1]
    c2 = [bon + R('# ' + tape2, 23) + boff, ' ' * 28] + [L(t, 28) for t in titles2]
    c1 += [' ' * 28] * (9 - len(c1)); c2 += [' ' * 28] * (9 - len(c2))
    return [' ' * 14 + c1[0] + ' ' * 10 + c2[0]] + [' ' * 10 + c1[i] + ' ' * 5 + c2[i] for i in range(1, 9)] + ['', '']
for p, n in (('hpii', 4), ('epson-on-laserjet', 5)):
    base, bon, boff = PRINTERS[p][0], PRINTERS[p][1], PRINTERS[p][2]
    f = 'labels-printer-%s-vhs-top.prn' % p
    exp = pair('000001', '000002', ['The Third Man'], ['Seven Samurai', 'Rashomon', 'Ikiru'], bon, boff)
    check(f, 1, base, '\r\n')
    for i, e in enumerate(exp): check(f, n + 1 + i, e, '\r\n')
f = 'labels-printer-hpii-vhs-top-tapes-2-4.prn'
exp = pair('000002', '000003', ['Seven Samurai', 'Rashomon', 'Ikiru'],
           ["Singin' in the Rain", 'An American in Paris', 'The Band Wagon', 'Top Hat', 'Swing Time'],
           PRINTERS['hpii'][1], PRINTERS['hpii'][2])
for i, e in enumerate(exp): check(f, 5 + i, e, '\r\n')

# INDEX CARDS: a heading of one blank line, then the card: 8 rows, each followed by a
# blank line but the last; the cast and the note wrap in 46 columns; on LaserJet sheets
# every first column is 17 further right (pictures and widths 17 larger, margins 19);
# then 2 - w blank lines (sheets 3 - w, screen 7 - w), w the lines cast and note wrapped
def card(m, lj, trailing, half):
    s = ' ' * 17 if lj else ''
    k = 17 if lj else 0
    margin = ' ' * (19 if lj else 2)
    out = ['']
    out += [P(s + '  ' + m['title'], 42 + k, 44 + k) + P(m['rating'], 5, 5), '']
    out += [P(s + '  ' + m['starl'] + ', ' + m['starf'], 26 + k, 28 + k) + P(m['col'] + ', ' + m['cof'], 24, 24), '']
    out += [margin + L(piece, 46) for piece in m['cast']] + ['']
    out += [P(s + '  ' + m['dirl'] + ', ' + m['dirf'], 26 + k, 28 + k) + P('  ' + m['year'], 6, 6), '']
    out += [P(s + '  ' + m['cat'], 12 + k, 14 + k) + P('  ' + m['pub'], 14, 14), '']
    out += [(P(s + '  ' + m['movno'], 9 + k, 11 + k) + P('  ' + m['critics'], 8, 10) + P('  ' + m['color'], 4, 4)).replace('½', half), '']
    out += [P(s + '  ' + m['tape'], 8 + k, 10 + k) + P(m['start'], 8, 10) + P(m['stop'], 8, 10) + P(m['speed'], 5, 7) + P(m['time'], 3, 3), '']
    out += [margin + L(piece, 46) for piece in m['note']]
    w = len(m['cast']) - 1 + len(m['note']) - 1
    return out + [''] * (trailing - w)
paris = dict(title='An American in Paris', rating='NR', starl='Kelly', starf='Gene', col='Caron', cof='Leslie',
             cast=['Oscar Levant, Georges Guetary, Nina Foch'], dirl='Minnelli', dirf='Vincente', year='1951',
             cat='MUSICAL', pub='MGM', movno='      6', critics='***½', color='C', tape='000003', start='001100',
             stop='002230', speed='SLP', time='113', note=[''])
third = dict(title='The Third Man', rating='NR', starl='Cotten', starf='Joseph', col='Valli', cof='Alida',
             cast=['Orson Welles, Trevor Howard, Bernard Lee'], dirl='Reed', dirf='Carol', year='1949',
             cat='MYSTERY', pub='Selznick', movno='      1', critics='****', color='BW', tape='000001', start='000000',
             stop='001045', speed='SP', time='104',
             note=['Zither theme; the sewer chase runs to the very', 'end of the tape.'])
UTF8_HALF = '½'.encode('utf-8').decode('latin-1'); CP437_HALF = '\xab'
f = 'labels-disk-index-cards.txt'          # in title order, 18 lines a card
for i, e in enumerate(card(paris, False, 2, UTF8_HALF)): check(f, i + 1, e)
ls = lines(f); i = ls.index(L('  The Third Man', 44) + L('NR', 5)) - 1
checks += 1
if ls[i:i + 18] != card(third, False, 2, UTF8_HALF): fails += 1; print('FAIL', f, 'The Third Man card')
check_count(f, 18 * 18)
f = 'labels-printer-epson-index-cards.prn'
exp = card(paris, False, 2, CP437_HALF); exp[0] = PRINTERS['epson'][0] + exp[0]
for i, e in enumerate(exp): check(f, i + 1, e, '\r\n')
# sheets: 3 blank lines on top (4 with the Epson codes), the first after the base mode
for p, top_lines in (('hpii', 3), ('epson-on-laserjet', 4)):
    f = 'labels-printer-%s-index-cards.prn' % p
    check(f, 1, PRINTERS[p][0], '\r\n')
    for i, e in enumerate(card(paris, True, 3, CP437_HALF)): check(f, top_lines + 1 + i, e, '\r\n')
# Epson codes on LaserJet sheets of 66 lines (bottom reserve 2): Metropolis's cast row
# starts on line 64, the last of the sheet; its second line goes on on the next sheet
# after the 4 top lines and the heading's blank line
f = 'labels-printer-epson-on-laserjet-index-cards.prn'
check(f, 64, ' ' * 19 + L('Gustav Frohlich, Rudolf Klein-Rogge, Fritz', 46), '\r\n')
check(f, 65, ' ', '\r\n'); check(f, 66, ' ', '\r\n')
for n in range(67, 72): check(f, n, '', '\r\n')
check(f, 72, ' ' * 19 + L('Rasp, Theodor Loo', 46), '\r\n')

# screens of the labels: a label (or card) a screen page of 24 lines, then the pause
f = 'labels-screen-regular.txt'
check(f, 1, '---- screen 1 ----'); check(f, 2, R('000001', 32)); check(f, 3, 'The Third Man')
check(f, 26, C('Press <ESC> to Abort or <Enter> to Continue...', 80).rstrip())
f = 'labels-screen-vhs-spine.txt'
check(f, 2, spine('000001', 'The Third Man', 'NR', '104').rstrip())
f = 'labels-screen-vhs-top.txt'
for i, e in enumerate(top('000001', ['The Third Man'])[:6]): check(f, 2 + i, e.rstrip())
f = 'labels-screen-index-cards.txt'   # the three chosen cards in title order; 7 - w blank lines
sing = dict(title="Singin' in the Rain", rating='G', starl='Kelly', starf='Gene', col='Reynolds', cof='Debbie',
            cast=["Donald O'Connor, Jean Hagen, Millard Mitchell"], dirl='Kelly', dirf='Gene', year='1952',
            cat='MUSICAL', pub='MGM', movno='      5', critics='****', color='C', tape='000003', start='000000',
            stop='001030', speed='SLP', time='103', note=[''])
for i, e in enumerate(card(sing, False, 7, UTF8_HALF)): check(f, 2 + i, e.rstrip())
check(f, 26, C('Press <ESC> to Abort or <Enter> to Continue...', 80).rstrip())

# ---------------- CUSTOM ----------------
def custom_head(f, total, names, end='\n', first=1):
    check(f, first, R('Page: 1', total), end); check(f, first + 1, C('Reelmark Custom Report - ' + DATE, total), end)
    check(f, first + 2, '', end)
    check(f, first + 3, ''.join(L('' if n == 'L-MARGIN' else n, w + 2) for n, w in names), end)
    check(f, first + 4, '-' * total, end)
narrow = [('L-MARGIN', 10), ('TITLE', 30), ('STAR', 24)]
for f, spacing in (('custom-disk-narrow.txt', 'single'), ('custom-disk-narrow-double.txt', 'double')):
    custom_head(f, 70, narrow)
    first = 6 if spacing == 'single' else 7
    check(f, first, ' ' * 12 + L('Casablanca', 30) + '  ' + P('Bogart, Humphrey', 24, 26))   # movie-number order
    check(f, first + 1 + (spacing == 'double'), ' ' * 12 + L('Dr. Strangelove or: How I', 30) + '  ' + P('Sellers, Peter', 24, 26))
    check(f, first + 2 + (spacing == 'double'), ' ' * 12 + L('Learned to Sto', 30) + ' ' * 28)
f = 'custom-screen-narrow.txt'   # title order
check(f, 2, R('Page: 1', 70)); check(f, 3, C('Reelmark Custom Report - ' + DATE, 70).rstrip())
check(f, 7, (' ' * 12 + L('Blade Runner', 30) + '  ' + P('Ford, Harrison', 24, 26)).rstrip())
check(f, 10, ' ' * 12 + 'Learned to Sto')
wide = [('TITLE', 20), ('YEAR', 4), ('DIRECTOR', 18), ('CAST', 30), ('NOTE', 25), ('TAPE #', 6), ('MOVIE#', 7)]
cas_wide = [L('Casablanca', 20) + '  ' + P('1942', 5, 6) + L('Curtiz, Michael', 20) + L('Paul Henreid, Claude Rains,', 30) + '  ' +
            L('Lent to the Hendersons', 25) + '  ' + P('000001', 6, 8) + P('      1', 7, 9),
            ' ' * 48 + L('Conrad Veidt, Peter Lorre', 30) + '  ' + L('twice.', 25) + '  ' + ' ' * 17]
f = 'custom-disk-wide.txt'
custom_head(f, 124, wide)
check(f, 6, cas_wide[0]); check(f, 7, cas_wide[1])
f = 'custom-printer-epson-wide.prn'   # title order; compressed print (ESC P SI), 3 blank lines, no B
check(f, 1, ESC + 'P\x0f', '\r\n')
custom_head(f, 124, wide, '\r\n', 4)
check(f, 9, L('Blade Runner', 20) + '  ' + P('1982', 5, 6) + L('Scott, Ridley', 20) + L('Sean Young, Edward James', 30) + '  ' +
      ' ' * 27 + P('LD0001', 6, 8) + P('     11', 7, 9), '\r\n')
check(f, 10, ' ' * 48 + L('Olmos, M. Emmet Walsh, Daryl', 30) + ' ' * 46, '\r\n')
check(f, 11, ' ' * 48 + L('Hannah', 30) + ' ' * 46, '\r\n')

# ---------------- TAPES ----------------
# ../fixtures/tapes.txt, the rows worked out by hand (the table in README.md): the tape
# in 8, the speed in 5, movies, used, length and room right-aligned in 8 each, 2 blanks,
# the note in 32
def tape_row(tape, speed, movies, used, length, room, note=''):
    return L(tape, 8) + L(speed, 5) + R(movies, 8) + R(used, 8) + R(length, 8) + R(room, 8) + '  ' + L(note, 32)
TAPES_HEAD = L('TAPE#   SPEED  MOVIES    USED  LENGTH    ROOM  NOTE', 79)
TAPES_T120 = [
    tape_row('000007', 'LP', '1', '2', '240', '238'),
    tape_row('000003', 'EP', '3', '220', '360', '140', '1 without a length'),
    tape_row('000002', 'LP', '2', '185', '240', '55'),
    tape_row('000005', 'SP', '2', '75', '120', '45'),
    tape_row('000004', 'MIX', '2', '76', '120', '44', 'mixed speeds, at SP'),
    tape_row('000009', 'LP', '1', '240', '240', '0', 'full'),
    tape_row('000001', 'SP', '2', '125', '120', '-5', 'over by 5 min'),
    tape_row('000008', 'SP', '1', '200', '120', '-80', 'over by 80 min'),
]
TAPES_T180 = [
    tape_row('000007', 'LP', '1', '2', '360', '358'),
    tape_row('000003', 'EP', '3', '220', '540', '320', '1 without a length'),
    tape_row('000002', 'LP', '2', '185', '360', '175'),
    tape_row('000009', 'LP', '1', '240', '360', '120'),
    tape_row('000005', 'SP', '2', '75', '180', '105'),
    tape_row('000004', 'MIX', '2', '76', '180', '104', 'mixed speeds, at SP'),
    tape_row('000001', 'SP', '2', '125', '180', '55'),
    tape_row('000008', 'SP', '1', '200', '180', '-20', 'over by 20 min'),
]
def tapes_summary(tapes, length, room, full):
    return L('Tapes: %d of T-%d   Room left: %s minutes   Full or over: %d' % (tapes, length, room, full), 79)
def tapes_top(f, end='\n', first=1, bon='', boff=''):
    check(f, first, bon + R('Page: 1', 79) + boff, end)
    check(f, first + 1, bon + C('Reelmark Tape Report - ' + DATE, 79) + boff, end)
    check(f, first + 2, '', end)
    check(f, first + 3, bon + TAPES_HEAD + boff, end)
    check(f, first + 4, '-' * 79, end)
f = 'tapes-disk.txt'
tapes_top(f)
for i, e in enumerate(TAPES_T120): check(f, 6 + i, e)
check(f, 14, ''); check(f, 15, tapes_summary(8, 120, '522', 3)); check(f, 16, ' ')
check_count(f, 66)
f = 'tapes-disk-t180.txt'   # double spacing: a blank line before every tape
tapes_top(f)
for i, e in enumerate(TAPES_T180): check(f, 6 + 2 * i, ''); check(f, 7 + 2 * i, e)
check(f, 22, ''); check(f, 23, tapes_summary(8, 180, '1,237', 1))
check_count(f, 66)
f = 'tapes-disk-selected.txt'   # the westerns: Charlie on 000002, Juliett on 000005
tapes_top(f)
check(f, 6, TAPES_T120[2]); check(f, 7, TAPES_T120[3]); check(f, 8, '')
check(f, 9, tapes_summary(2, 120, '100', 0))
f = 'tapes-printer-epson.prn'   # the base mode, 3 blank lines, headings in the B codes
check(f, 1, ESC + 'P\x12' + ESC + 'F', '\r\n'); check(f, 2, '', '\r\n'); check(f, 3, '', '\r\n')
tapes_top(f, '\r\n', 4, ESC + 'E', ESC + 'F')
for i, e in enumerate(TAPES_T120): check(f, 9 + i, e, '\r\n')
check(f, 17, '', '\r\n'); check(f, 18, tapes_summary(8, 120, '522', 3), '\r\n')
check(f, 67, ESC + 'P\x12' + ESC + 'F', '\r\n')   # the base mode again after 66 lines
f = 'tapes-screen.txt'   # a page of 24 lines, the pause, then the same page with End of Data
check(f, 1, '---- screen 1 ----'); check(f, 2, R('Page: 1', 79))
check(f, 3, C('Reelmark Tape Report - ' + DATE, 79).rstrip()); check(f, 5, TAPES_HEAD.rstrip())
for i, e in enumerate(TAPES_T120): check(f, 7 + i, e.rstrip())
check(f, 16, tapes_summary(8, 120, '522', 3).rstrip())
check(f, 26, C('Press <ESC> to Abort or <Enter> to Continue...', 80).rstrip())
check(f, 52, C('End of Data -- Press Space Bar to Return to Report Menu', 80).rstrip())

print('%d worked examples, %d not in their files' % (checks, fails))
sys.exit(1 if fails else 0)
