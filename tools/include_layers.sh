#!/usr/bin/env bash
# Lists which folder of src/ includes which, with the number of include lines, one pair a line
# ("speech -> core 4"); includes within a folder are left out. The folders build on each other
# in one direction: platform <- ui <- core <- the subsystems (speech, music, scripts, shutdown,
# audio) <- app. tests/test_layers.cpp fails on an include against that direction.
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}"
cd "$src"
grep -rEo --include='*.h' --include='*.cpp' '^#include "[^/"]+/' . \
  | sed -E 's#^\./([^/]+)/[^:]*:\#include "([^/]+)/$#\1 -> \2#' \
  | awk '{ split($0, p, " -> "); if (p[1] != p[2]) print }' \
  | sort | uniq -c | awk '{ print $2, $3, $4, $1 }'
