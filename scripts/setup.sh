#!/usr/bin/env bash
# Installs the Debian packages the console needs, configures and builds it, then either starts
# the console ("run") or runs the whole test suite ("test"). "build" only builds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-build}"
build_dir="${CORVALA_BUILD_DIR:-$here/build}"

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6dbus6
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-tools
  libespeak-ng-dev espeak-ng-data
  libsndfile1-dev libsqlite3-dev sqlite3
  fonts-noto-cjk fonts-wqy-microhei
  libgtest-dev libgmock-dev
  xvfb xauth lame sqlite3
  pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_type="${CORVALA_BUILD_TYPE:-RelWithDebInfo}"
cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"

case "$mode" in
  build) ;;
  run)
    exec "$build_dir/corvala"
    ;;
  test)
    cd "$build_dir"
    # No display and no sound card are needed: the windows draw offscreen and every test picks
    # its own sink.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
    ;;
  *)
    echo "usage: $0 [build|run|test]" >&2
    exit 2
    ;;
esac
