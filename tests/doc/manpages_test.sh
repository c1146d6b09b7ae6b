#!/usr/bin/env bash
# The manual pages: each renders with man -l and with groff without a single warning,
# RMK(1) and AFFIX(1) have the usual sections, and each names every option and exit
# status its program's --help names.
#
# Usage: manpages_test.sh DOC_DIR RMK AFFIX
set -euo pipefail
doc="$1"
rmk="$2"
affix="$3"
export LC_ALL=C.UTF-8 MANWIDTH=80

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v groff >/dev/null || fail "groff is not installed (tools/install-deps.sh test)"
command -v man >/dev/null || fail "man is not installed (tools/install-deps.sh test)"

for page in "$doc"/RMK.1 "$doc"/AFFIX.1 "$doc"/rmk-demo.1; do
  warnings="$(groff -man -ww -z -Tutf8 "$page" 2>&1)" || fail "$page: groff failed: $warnings"
  [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
  warnings="$(man --warnings -l "$page" 2>&1 >/dev/null)" || fail "$page: man failed: $warnings"
  [ -z "$warnings" ] || fail "$page: man warns: $warnings"
done

check_page() {
  local page="$1" program="$2"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH $section" "$page" || fail "$page: no section $section"
  done
  local text help
  text="$(man -l "$page" 2>/dev/null)"
  help="$("$program" --help)"
  # Every option the help names, in the rendered page.
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -q -- "$option" <<<"$text" || fail "$page: $option (from --help) is not described"
  done
  # Every exit status the help names, as an entry of EXIT STATUS.
  local statuses
  statuses="$(sed -n '/^Exit status:/,/^See /p' <<<"$help" | grep -o '\b[0-9]\b' | sort -u)"
  [ -n "$statuses" ] || fail "$program --help names no exit status"
  for status in $statuses; do
    grep -q "^       $status  " <<<"$text" || fail "$page: exit status $status is not described"
  done
  # And no exit status the program does not have.
  local described
  described="$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text" | grep -oE '^       [0-9]+  ' | grep -oE '[0-9]+' | sort -u)"
  [ "$described" = "$statuses" ] || fail "$page: EXIT STATUS lists $(echo $described), --help $(echo $statuses)"
}
check_page "$doc/RMK.1" "$rmk"
check_page "$doc/AFFIX.1" "$affix"

# The README's table of exit statuses has the rows of both programs' --help (the one
# table of the programs), no more and no fewer.
readme="$doc/../README.md"
table="$(sed -n '/^## Exit status/,/^## [A-Z]/p' "$readme" | grep -oE '^\| [0-9]+ \|' | grep -oE '[0-9]+' | sort -u)"
both="$( { "$rmk" --help; "$affix" --help; } | sed -n '/^Exit status:/,/^See /p' | grep -oE '^  [0-9]+ ' |
        grep -oE '[0-9]+' | sort -u)"
[ -n "$table" ] || fail "README.md: no table of exit statuses"
[ "$table" = "$both" ] || fail "README.md: the exit status table has $(echo $table), the programs $(echo $both)"
echo "manual pages: ok"
