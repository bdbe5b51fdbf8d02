#!/bin/sh
# The Debian package as a Debian user expects it: made by cpack from this build folder, holding
# the manual pages, copyright and changelog, the program with the report component and its
# installer side by side, and no ldconfig call for a plugin in a private folder; lintian must
# report no error. Skipped (exit 77) where the packaging tools are missing.
#   package_test.sh CPACK BUILD_DIR OUT_DIR
set -eu
cpack=$1 build=$2 out=$3
for tool in lintian help2man dpkg-shlibdeps dpkg-deb makeself; do
  command -v "$tool" >/dev/null || { echo "$tool not installed: the package is not checked"; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; fail "cpack"; }
deb=$(ls "$out"/tessmark_*.deb)

dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' >"$out/contents.txt"
for f in ./usr/bin/tessmark-print ./usr/bin/tessmark-sign ./usr/lib/tessmark/tessmark \
  ./usr/lib/tessmark/libtessreport.so ./usr/lib/tessmark/tessreport6.8-release.run \
  ./usr/share/man/man1/tessmark.1.gz ./usr/share/man/man1/tessmark-print.1.gz \
  ./usr/share/man/man1/tessmark-sign.1.gz ./usr/share/doc/tessmark/copyright \
  ./usr/share/doc/tessmark/changelog.gz ./usr/share/applications/tessmark.desktop \
  "./usr/bin/tessmark -> ../lib/tessmark/tessmark"; do
  grep -qxF "$f" "$out/contents.txt" || fail "not in the package: $f"
done

dpkg-deb -e "$deb" "$out/control"
if grep -ls ldconfig "$out"/control/*; then fail "maintainer scripts or triggers call ldconfig"; fi

status=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$out/lintian.txt" 2>&1 || status=$?
cat "$out/lintian.txt"
[ $status -eq 0 ] || fail "lintian reports errors"
echo "package OK: $deb"
