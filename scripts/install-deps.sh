#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need, and fetches
# the pinned packaged data that the build turns into linguistic data.
# Idempotent: does nothing (and prints nothing) when everything is already there.
set -euo pipefail
packages=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libespeak-ng-dev espeak-ng espeak-ng-data
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  flex libfl-dev fonts-wqy-zenhei fontconfig
  xvfb xauth sox openbox xdotool x11-utils
  python3 opencc unicode-data
)
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ] || ! command -v npm >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  command -v npm >/dev/null || missing+=(npm)
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

# Packaged linguistic data from the npm registry, pinned by version and checksum and
# kept in a cache outside the source tree, where the build reads it (CAFE_CACHE_DIR).
cache=${CAFE_CACHE_DIR:-/var/cache/cafecall}
npm_data=(
  "@pinyin-pro/data@1.3.1 pinyin-pro-data-1.3.1.tgz f9c8d16bcb6882fb94ae60d65068b154d952533a43948e62c4ac0ae0e6bbd36a"
)
for item in "${npm_data[@]}"; do
  read -r spec file sum <<<"$item"
  [ -f "$cache/npm/$file" ] && echo "$sum  $cache/npm/$file" | sha256sum -c --status && continue
  echo "install-deps: fetching $spec"
  mkdir -p "$cache/npm"
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$spec" >/dev/null)
  if ! echo "$sum  $tmp/$file" | sha256sum -c --status; then
    echo "install-deps: $spec does not match its pinned checksum" >&2
    rm -rf "$tmp"
    exit 1
  fi
  mv "$tmp/$file" "$cache/npm/$file"
  rm -rf "$tmp"
done
