#!/bin/sh
# Every command of a build answers --version with one line: its name, the project version and
# the build's target and build time, the same build time for all of them; and --help on
# standard output with exit status 0 (the manual pages are made from both).
#   version_test.sh VERSION COMMAND...
set -eu
version=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }
times=""
for cmd in "$@"; do
  out=$("$cmd" --version) || fail "$cmd --version exited with $?"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$cmd --version: more than one line: $out"
  printf '%s\n' "$out" | grep -Eq "^[^ ]+ $version \[[A-Z0-9]+版，构建时间 [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\]\$" ||
    fail "$cmd --version: $out"
  times="$times${out##*构建时间 }
"
  help=$("$cmd" --help) || fail "$cmd --help exited with $?"
  printf '%s\n' "$help" | grep -q -- "--version" || fail "$cmd --help does not name --version"
done
[ "$(printf '%s' "$times" | sort -u | wc -l)" -eq 1 ] || fail "build times differ: $times"
echo "version answers OK"
