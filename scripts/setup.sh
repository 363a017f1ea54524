#!/usr/bin/env bash
# Installs the Debian packages that are missing, configures and builds, then:
#   run    builds the console alone, installs it into its run folder (the program, Data.db and
#          BKMusic/, by default ~/.local/share/corvala, with a desktop entry and an icon) and
#          starts it from there;
#   test   builds everything (the tests and the benchmark too) and runs the whole test suite;
#   build  builds everything.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-build}"
build_dir="${CORVALA_BUILD_DIR:-$here/build}"

# What the console needs to be built and to run.
program_packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6dbus6 qt6-translations-l10n
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libespeak-ng-dev espeak-ng-data
  libsndfile1-dev libsqlite3-dev
  fonts-noto-cjk fonts-wqy-microhei
)
# What the tests and the benchmark need besides.
test_packages=(
  libgtest-dev libgmock-dev
  desktop-file-utils
  espeak-ng
  lame
  dbus-daemon
  pulseaudio pulseaudio-utils
  sqlite3
  xvfb
)

install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_type="${CORVALA_BUILD_TYPE:-RelWithDebInfo}"
configure() {
  cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
}

case "$mode" in
  run)
    install_missing "${program_packages[@]}"
    configure -DCORVALA_BUILD_TESTS=OFF -DCORVALA_BUILD_BENCH=OFF
    cmake --build "$build_dir" -j"$(nproc)" --target corvala make_datastore
    cmake --install "$build_dir"
    program="$(head -n 1 "$build_dir/installed-program")"
    echo "Starting $program"
    exec "$program"
    ;;
  test|build)
    install_missing "${program_packages[@]}" "${test_packages[@]}"
    configure -DCORVALA_BUILD_TESTS=ON -DCORVALA_BUILD_BENCH=ON
    cmake --build "$build_dir" -j"$(nproc)"
    if [ "$mode" = test ]; then
      cd "$build_dir"
      # No display and no sound card are needed: the windows draw offscreen and every test picks
      # its own sink.
      QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
    fi
    ;;
  *)
    echo "usage: $0 [run|test|build]" >&2
    exit 2
    ;;
esac
