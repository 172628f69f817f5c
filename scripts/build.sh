#!/bin/bash
# Configures and builds incrementally. Usage: scripts/build.sh DIR TYPE [cmake options...]
#
# The folder is configured on every run with exactly the type and the NUVRA_
# options given here (options of ours left out return to their defaults), so a
# folder never keeps the settings of an earlier call; cmake is quick when
# nothing changed. NUVRA_BUILD_TARGETS limits what ninja builds, NUVRA_JOBS
# its parallelism. Any failing step stops the script with its status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 2 ]]; then
  echo "usage: scripts/build.sh DIR TYPE [cmake options...]" >&2
  exit 2
fi
dir=$1; type=$2; shift 2
cmake -S "$root" -B "$dir" -G Ninja -U 'NUVRA_*' -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
# Ninja's progress lines are left out; its status is the pipeline's (pipefail),
# and grep finding nothing to print is no failure.
ninja -C "$dir" ${NUVRA_JOBS:+-j"$NUVRA_JOBS"} ${NUVRA_BUILD_TARGETS:-} | { grep -v '^\[' || true; }
