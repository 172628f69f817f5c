#!/bin/bash
# Configures (once) and builds incrementally. Usage: scripts/build.sh DIR TYPE [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; type=$2; shift 2
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
fi
ninja -C "$dir" ${NUVRA_BUILD_TARGETS:-} | grep -v '^\[' || true
test "${PIPESTATUS[0]}" -eq 0
