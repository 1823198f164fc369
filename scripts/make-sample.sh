#!/usr/bin/env bash
# Makes the sample data folders from the readable sources in scripts/sample (UTF-8, LF),
# written in code page 936 with CR LF line ends as the programs read them.
#   make-sample.sh server DIR          the server's data folder; an existing DIR is left alone
#   make-sample.sh client DIR SERVER   a client folder for the server folder SERVER on this PC:
#                                      ServerIP.INI (made once) and fresh copies of SERVER/Client
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)/sample"

# Writes one source file in the programs' encoding.
convert() {
  iconv -f UTF-8 -t CP936 "$1" | sed 's/$/\r/' > "$2"
}

case "${1:-}" in
  server)
    dir=${2:?folder}
    [ -e "$dir" ] && exit 0
    tmp="$dir.tmp.$$"
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/Client" "$tmp/Music" "$tmp/VoiceTxT"
    (cd "$src" && find . -type f) | while read -r f; do convert "$src/$f" "$tmp/$f"; done
    # Renamed into place whole, so a half-made folder is never taken for a sample.
    mv "$tmp" "$dir"
    ;;
  client)
    dir=${2:?folder} server=${3:?server folder}
    mkdir -p "$dir"
    if [ ! -e "$dir/ServerIP.INI" ]; then
      convert <(printf '[服务器]\n服务器IP=127.0.0.1\n') "$dir/ServerIP.INI"
    fi
    for f in Client.INI Sel.txt Pay.txt Info.TXT; do
      found=$(find "$server/Client" -maxdepth 1 -iname "$f" -print -quit)
      [ -n "$found" ] || continue
      # The client opens the information text as Info.txt.
      [ "$f" = Info.TXT ] && f=Info.txt
      cp "$found" "$dir/$f"
    done
    ;;
  *)
    echo "usage: $0 server DIR | client DIR SERVER" >&2
    exit 2
    ;;
esac
