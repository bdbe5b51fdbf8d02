#!/usr/bin/env bash
# The tests' sandbox database, for ctest's fixture "sandbox" and its environment file:
#   sandbox_fixture.sh settings   free ports and fresh passwords, as NAME=VALUE lines, and
#                                 -NAME lines for the caller's own TESSMARK_* variables to drop
#   sandbox_fixture.sh start      a fresh sandbox in $TESSMARK_SANDBOX_DIR (a stale one is stopped
#                                 and removed first)
#   sandbox_fixture.sh stop       stops it and removes its folder
#   sandbox_fixture.sh cluster-start|cluster-stop
#                                 the same for a three-node Galera cluster, for ctest's fixture
#                                 "sandbox_cluster": in $TESSMARK_SANDBOX_DIR-cluster, on the
#                                 ports of the TESSMARK_CLUSTER_* settings, same users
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
    # The cluster's nodes, its file-server port and the first of its nine Galera ports.
    p=$(free_port $((23306 + RANDOM % 2000)))
    hosts="127.0.0.1:$p"
    for _ in 2 3; do p=$(free_port $((p + 1))); hosts+=",127.0.0.1:$p"; done
    echo "TESSMARK_CLUSTER_DB_HOST=$hosts"
    echo "TESSMARK_CLUSTER_FS_PORT=$(free_port $((p + 1)))"
    g=$((13306 + RANDOM % 2000))
    while :; do
      g=$(free_port "$g")
      for ((k = 1; k < 9; k++)); do [[ $(free_port $((g + k))) == $((g + k)) ]] || break; done
      ((k == 9)) && break
      g=$((g + k + 1))
    done
    echo "TESSMARK_CLUSTER_GALERA_PORT=$g"
    ;;
  start) remove; bash "$root/scripts/sandbox-db" start ;;
  stop) remove ;;
  cluster-start | cluster-stop)
    [[ -n ${TESSMARK_SANDBOX_DIR:-} && -n ${TESSMARK_CLUSTER_DB_HOST:-} ]] ||
      { echo "sandbox_fixture: TESSMARK_SANDBOX_DIR or TESSMARK_CLUSTER_DB_HOST not set" >&2; exit 2; }
    export TESSMARK_SANDBOX_DIR=$TESSMARK_SANDBOX_DIR-cluster TESSMARK_DB_HOST=$TESSMARK_CLUSTER_DB_HOST
    export TESSMARK_FS_PORT=$TESSMARK_CLUSTER_FS_PORT TESSMARK_SANDBOX_GALERA_PORT=$TESSMARK_CLUSTER_GALERA_PORT
    remove
    if [[ $1 == cluster-start ]]; then bash "$root/scripts/sandbox-db" start --cluster 3; fi
    ;;
  *) echo "usage: $0 settings|start|stop|cluster-start|cluster-stop" >&2; exit 2 ;;
esac
