#!/usr/bin/env bash
# Installs what is missing, builds, and starts the call server. Without a display the
# server runs offscreen. Extra arguments go to the server (for example --folder DIR);
# without --folder it runs on the sample data folder, made on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
case " $* " in
  *" --folder "*) exec build/server/服务端 "$@" ;;
esac
sample="${XDG_DATA_HOME:-$HOME/.local/share}/cafecall/sample"
bash scripts/make-sample.sh server "$sample"
echo "data folder: $sample"
exec build/server/服务端 --folder "$sample" "$@"
