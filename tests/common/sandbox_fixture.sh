#!/usr/bin/env bash
# The tests' sandbox database, for ctest's fixture "sandbox" and its environment file:
#   sandbox_fixture.sh settings   free ports and fresh passwords, as NAME=VALUE lines, and
#                                 -NAME lines for the caller's own TESSMARK_* variables to drop
#   sandbox_fixture.sh start      a fresh sandbox in $TESSMARK_SANDBOX_DIR (a stale one is stopped
#                                 and removed first)
#   sandbox_fixture.sh stop       stops it and removes its folder
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# First free TCP port on 127.0.0.1 from $1 on, so a running sandbox is left alone. A random
# start keeps two runs that begin at the same moment off each other's ports.
free_port() {
  local p=$1
  while (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; do p=$((p + 1)); done
  echo "$p"
}
secret() { head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9'; }

remove() {
  # Only ever a folder the test environment named, never a default location.
  [[ -n ${TESSMARK_SANDBOX_DIR:-} ]] || { echo "sandbox_fixture: TESSMARK_SANDBOX_DIR not set" >&2; exit 2; }
  bash "$root/scripts/sandbox-db" stop
  rm -rf "$TESSMARK_SANDBOX_DIR"
}

case "${1:-}" in
  settings)
    # The caller's own variables (a developer's shell may point at a real server) go first.
    for name in $(compgen -e); do
      [[ $name == TESSMARK_* && $name != TESSMARK_SCREENSHOT_DIR ]] && echo "-$name"
    done
    db_port=$(free_port $((53306 + RANDOM % 2000)))
    echo "TESSMARK_DB_HOST=127.0.0.1"
    echo "TESSMARK_DB_PORT=$db_port"
    echo "TESSMARK_FS_PORT=$(free_port $((43306 + RANDOM % 2000)))"
    echo "TESSMARK_DB_USER=tessmark"
    echo "TESSMARK_DB_PASSWORD=$(secret)"
    echo "TESSMARK_FS_USER=root"
    echo "TESSMARK_FS_PASSWORD=$(secret)"
    ;;
  start) remove; bash "$root/scripts/sandbox-db" start ;;
  stop) remove ;;
  *) echo "usage: $0 settings|start|stop" >&2; exit 2 ;;
esac
