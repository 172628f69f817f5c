#!/bin/bash
# A Release build trained on renders. Usage: scripts/build-trained.sh DIR [cmake options...]
#
# The plug-in's code is first built in DIR/training counting what it runs
# (NUVRA_PROFILE_GENERATE), renders the bundled sample in both styles there,
# and is then built in DIR with those counts (NUVRA_PROFILE_USE), optimised at
# link time and scheduled for this processor: branches laid out, calls inlined
# and loops unrolled where renders spend their time. The pixels are those of
# every other build (test.sh compares them). Both builds are incremental; the
# counts are taken afresh on every call, so they always belong to the sources
# being built. NUVRA_BUILD_TARGETS and NUVRA_JOBS apply
# to the final build as in scripts/build.sh. Any failing step stops the script
# with its status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 1 ]]; then
  echo "usage: scripts/build-trained.sh DIR [cmake options...]" >&2
  exit 2
fi
dir=$(mkdir -p "$1" && cd "$1" && pwd)
shift
training=$dir/training
profile=$training/profile

NUVRA_BUILD_TARGETS="nuvra Nuvra" bash "$root/scripts/build.sh" "$training" Release \
  -DNUVRA_BUILD_TESTS=OFF -DNUVRA_BUILD_BENCH=OFF -DNUVRA_PROFILE_GENERATE="$profile"

# Counts of an earlier training belong to the sources as they were then.
rm -rf "$profile" "$training/runs"
mkdir -p "$training/runs"
# The training renders keep to their own settings folder.
export NUVRA_SETTINGS_DIR=$training/runs/settings QT_QPA_PLATFORM=offscreen
# On one processor: the workers' counts are atomic, and shared by many
# processors at once they would wait on each other most of the run.
cpu=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
for style in 2 1; do
  taskset -c "$cpu" "$training/bin/nuvra" apply "$root/samples/mountains.png" \
    -o "$training/runs/style$style.png" --set "water style=$style" >/dev/null
done
unset NUVRA_SETTINGS_DIR

bash "$root/scripts/build.sh" "$dir" Release -DNUVRA_PROFILE_USE="$profile" "$@"
