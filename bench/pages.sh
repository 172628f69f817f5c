#!/bin/bash
# Figures of the web pages: the presets page of a folder of 100 presets and
# the memory-dots page of 25 filled dots, each with its thumbnails, through
# the host program and the real plug-in: wall time, CPU use and peak memory
# (GNU time). The dots page is measured over the host's own picture
# (384 x 256) and over a 1000 x 750 scene given with --image; its figure
# includes the run's final render of that picture. Writes
# bench/results/pages.md.
#
#   bash bench/pages.sh
#
# Environment: NUVRA_BENCH_BUILD (build folder, default build-bench),
# NUVRA_BENCH_RUNS (runs per figure, default 5), NUVRA_BENCH_JOBS (build jobs, 8).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVRA_BENCH_BUILD:-$root/build-bench}
runs=${NUVRA_BENCH_RUNS:-5}
results=$root/bench/results
work=$build/pages-work

bash "$root/scripts/setup.sh" --bench
echo "pages: building in $build (Release)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j"${NUVRA_BENCH_JOBS:-8}" nuvra Nuvra nuvra_bench_scene nuvra_bench_pages_input >/dev/null
bin=$build/bin
rm -rf "$work"
mkdir -p "$work/site" "$results"
"$bin/nuvra_bench_pages_input" "$work/presets" 100 "$work/settings" 25
"$bin/nuvra_bench_scene" 1000 750 "$work/scene" >/dev/null

cores=$(nproc)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# Median of numbers on stdin.
median() { sort -g | awk '{v[NR] = $1} END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# measure NAME NOTE COMMAND...: runs it $runs times; one table row.
rows=""
measure() {
  local name=$1 note=$2
  shift 2
  : >"$work/times"
  for _ in $(seq "$runs"); do
    rm -rf "$work/site/web_images" "$work/site/"*.html
    NUVRA_SETTINGS_DIR=$work/settings /usr/bin/time -f "%e %U %S %M" -o "$work/one" "$@" >/dev/null
    cat "$work/one" >>"$work/times"
  done
  local wall cpu rss
  wall=$(awk '{print $1}' "$work/times" | median)
  cpu=$(awk '{print ($2 + $3) / ($1 > 0 ? $1 : 1)}' "$work/times" | median)
  rss=$(awk '{print $4 / 1024}' "$work/times" | median)
  local images
  images=$(find "$work/site/web_images" -name '*.jpg' | wc -l)
  printf '%-28s %8.3f s  %5.1f cores  %6.1f MB  %3d images\n' "$name" "$wall" "$cpu" "$rss" "$images"
  rows+=$(printf '| %s | %.3f | %.1f | %.1f | %d | %s |' "$name" "$wall" "$cpu" "$rss" "$images" "$note")$'\n'
}

measure presets_page_100 "100 presets, 128 x 128 thumbnails read from the files (no render)" \
  "$bin/nuvra" presets-page "$work/presets" -o "$work/site/presets.html"
measure dots_page_25 "25 dots rendered at 256 x 170 from the host's 384 x 256 picture" \
  "$bin/nuvra" dots-page -o "$work/site/dots.html"
measure dots_page_25_scene "25 dots rendered at 256 x 192 from a 1000 x 750 scene (--image)" \
  "$bin/nuvra" dots-page -o "$work/site/dots.html" --image "$work/scene8.png"

load_end=$(cut -d' ' -f1-3 /proc/loadavg)
{
  echo "# Web page figures"
  echo
  echo "Run of $(date -u '+%Y-%m-%d %H:%M') UTC on $cores cores, load average $load_start at the start"
  echo "and $load_end at the end. Each figure is the median of $runs runs of the host program with"
  echo "the real plug-in (plug-in load, the run's final render of its picture and the page with its"
  echo "thumbnails), measured with GNU time. Made by \`bash bench/pages.sh\`."
  echo
  echo "| measure | wall s | CPU (cores busy) | peak RSS MB | images | note |"
  echo "|---|---|---|---|---|---|"
  printf '%s' "$rows"
} >"$results/pages.md"
echo "pages: wrote $results/pages.md"
