#!/bin/bash
# The dialog's figures on a 4000 x 3000 scene through the real plug-in and
# host, on Qt's offscreen platform: Parameters to the first preview, a
# slider's release to the repainted preview at fit scale (all cores and
# `taskset -c 0,1`), and the resident memory after 20 opens and closes in
# one process. Writes bench/results/dialog.md.
#
#   bash bench/dialog.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVRA_BENCH_BUILD:-$root/build-bench}
work=$build/bench-work
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -j8 -C "$build" Nuvra nuvra_bench_scene nuvra_dialog_bench >/dev/null
bin=$build/bin
mkdir -p "$work"
export QT_QPA_PLATFORM=offscreen
export NUVRA_SETTINGS_DIR=$work/settings
mkdir -p "$NUVRA_SETTINGS_DIR" && chmod 700 "$NUVRA_SETTINGS_DIR"
[[ -f "$work/scene8.png" ]] || "$bin/nuvra_bench_scene" 4000 3000 "$work/scene"

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
all=$("$bin/nuvra_dialog_bench" "$work/scene8.png" --plugin "$bin/Nuvra.8bf" --runs 5 --opens 20)
two=$(taskset -c 0,1 "$bin/nuvra_dialog_bench" "$work/scene8.png" --plugin "$bin/Nuvra.8bf" --runs 5 --opens 5)
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p"; }
{
  echo "# Dialog figures ($(date -u +%Y-%m-%d), $(nproc) cores, 4000 x 3000, medians)"
  echo
  echo "| measure | all cores | taskset -c 0,1 | target |"
  echo "|---|---|---|---|"
  echo "| Parameters to first preview (ms) | $(field first_preview_ms <<<"$all") | $(field first_preview_ms <<<"$two") | <= 400 (all cores) |"
  echo "| slider release to repainted preview (ms) | $(field release_ms <<<"$all") | $(field release_ms <<<"$two") | <= 50 / <= 200 |"
  echo "| resident growth over 20 opens (kB) | $(field rss_growth_kb <<<"$all") | | <= 2048 |"
  echo
  echo "Load average at the start: $load_start; at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "The resident growth is counted from the second open (the first warms the allocator's"
  echo "per-thread arenas of the render workers)."
} | tee "$root/bench/results/dialog.md"
