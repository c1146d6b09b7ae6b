#!/usr/bin/env bash
# A test program with a test whose tool is missing ends with 77 (CTest shows it as
# skipped, never as passed), and with a failure when the tools are required
# (RM_TEST_TOOLS_REQUIRED, as make test and make check set it).
#
# Usage: skip_probe_test.sh SKIP_PROBE
set -uo pipefail
probe="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
env -u RM_TEST_TOOLS_REQUIRED "$probe" >/dev/null 2>&1
status=$?
[ $status -eq 77 ] || fail "a skipped test ended with $status, not 77"
RM_TEST_TOOLS_REQUIRED=1 "$probe" >/dev/null 2>&1
status=$?
[ $status -ne 0 ] && [ $status -ne 77 ] || fail "a missing tool that is required ended with $status"
"$probe" --gtest_filter=SkipProbe.RunsWithoutATool >/dev/null 2>&1
status=$?
[ $status -eq 0 ] || fail "a program without a skipped test ended with $status"
echo "skips: ok"
