#!/usr/bin/env bash
# start.sh server|client [ARGS]: installs what is missing, builds, and starts the call
# server or client, offscreen when there is no display. ARGS go to the program; without
# --folder it runs on the sample data: the server on $XDG_DATA_HOME/cafecall/sample (made
# once), the client on cafecall/sample-client beside it (server 127.0.0.1, fresh copies of
# the sample's Client files).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=$1
shift
case "$kind" in
  server) program=build/server/服务端 ;;
  client) program=build/client/客户端 ;;
  *) echo "usage: $0 server|client [ARGS]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
case " $* " in
  *" --folder "*) exec "$program" "$@" ;;
esac
data="${XDG_DATA_HOME:-$HOME/.local/share}/cafecall"
bash scripts/make-sample.sh server "$data/sample"
folder=$data/sample
if [ "$kind" = client ]; then
  folder=$data/sample-client
  bash scripts/make-sample.sh client "$folder" "$data/sample"
fi
echo "data folder: $folder"
exec "$program" --folder "$folder" "$@"
