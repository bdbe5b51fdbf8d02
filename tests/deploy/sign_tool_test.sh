#!/bin/sh
# tessmark-sign from the command line: key pair, signature, check, and the same signature
# accepted by openssl (the format is plain Ed25519 over the whole file).
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$tool" keygen key.pem key.pub.pem
[ "$(stat -c %a key.pem)" = 600 ] || fail "private key mode $(stat -c %a key.pem)"
"$tool" keygen key.pem other.pub.pem 2>/dev/null && fail "overwrote a private key"
printf 'build\n' >file
"$tool" sign key.pem file
[ "$(stat -c %s file.sig)" = 64 ] || fail "signature size"
"$tool" verify key.pub.pem file >/dev/null || fail "own signature refused"
if command -v openssl >/dev/null; then
  openssl pkeyutl -verify -pubin -inkey key.pub.pem -rawin -in file -sigfile file.sig >/dev/null ||
    fail "openssl refused the signature"
else
  echo "openssl not installed: the signature is not checked with it"
fi
"$tool" manifest key.pem file LINUX64 "2026-01-02 03:04:05"
out=$("$tool" check key.pub.pem file) || fail "own manifest refused"
[ "$out" = "manifest OK: name=file target=LINUX64 version=2026-01-02 03:04:05" ] ||
  fail "manifest check printed: $out"
sed 's/^version=.*/version=2099-01-01 00:00:00/' file.manifest >edited.manifest
mv edited.manifest file.manifest
"$tool" check key.pub.pem file 2>/dev/null && fail "edited manifest accepted"
"$tool" manifest key.pem file LINUX64 "2026-01-02 03:04:05"
printf 'tampered\n' >>file
"$tool" verify key.pub.pem file 2>/dev/null && fail "tampered file accepted"
"$tool" check key.pub.pem file 2>/dev/null && fail "tampered file passed its manifest"
rc=0
"$tool" bogus a b 2>/dev/null || rc=$?
[ $rc -eq 2 ] || fail "usage exit code $rc"
echo "sign tool OK"
