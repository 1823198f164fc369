#!/usr/bin/env bash
# Installs what is missing, builds, and starts the call client. Extra arguments go to the
# client; without --folder it runs on a folder that holds ServerIP.INI (server 127.0.0.1)
# and fresh copies of the sample server's Client files, so it calls the server that
# scripts/run-server.sh starts on this PC.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
case " $* " in
  *" --folder "*) exec build/client/客户端 "$@" ;;
esac
data="${XDG_DATA_HOME:-$HOME/.local/share}/cafecall"
bash scripts/make-sample.sh server "$data/sample"
bash scripts/make-sample.sh client "$data/sample-client" "$data/sample"
echo "data folder: $data/sample-client"
exec build/client/客户端 --folder "$data/sample-client" "$@"
