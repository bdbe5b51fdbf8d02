#!/bin/sh
# Installs the report component. As root: into the system component folder; otherwise into
# the per-user component folder, where the program looks first. Exit code 0 only when the
# plugin is in place and loads; a plugin that does not load leaves the old one untouched.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -eq 0 ]; then
  dest=${TESSMARK_SYSTEM_COMPONENT_DIR:-/usr/lib/tessmark}
else
  data=${XDG_DATA_HOME:-}
  case $data in /*) ;; *) data=$HOME/.local/share ;; esac
  dest=$data/Brevant/Tessmark/components
fi
install -d -m 0755 "$dest"

stage=$(mktemp -d "$dest/.install.XXXXXX")
trap 'rm -rf "$stage"' EXIT
install -m 0644 "$here/libtessreport.so" "$stage/libtessreport.so"
if ! "$here/tessreport-check" "$stage/libtessreport.so"; then
  echo "tessreport: the component does not load on this machine; nothing installed" >&2
  exit 1
fi
# A rename within the folder: a program starting meanwhile finds the old or the new file.
mv -f "$stage/libtessreport.so" "$dest/libtessreport.so"
"$here/tessreport-check" "$dest/libtessreport.so"
echo "tessreport: installed into $dest"
