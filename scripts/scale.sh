#!/bin/bash
# Scale: the final render of a 20000 x 15000 8-bit picture and of an
# 8000 x 6000 32-bit float one through the real plug-in and host library
# (nuvra_host_bench), with their peak memory against the benchmark's bound
# (1.5 x the source image with its mip levels + 64 MB, for what the render
# itself adds to the process; the process peak, host images included, is
# shown beside it); then Ctrl-C sent to `nuvra apply` of the large picture at
# random times: exit 6, no output and no temporary file left.
# Needs about 6 GB of memory and 2 GB of disk.
# Usage: scripts/scale.sh        Environment: NUVRA_SCALE_BUILD (build-scale),
# NUVRA_SCALE_ABORTS (Ctrl-C runs, default 3), NUVRA_SCALE_SEED (default 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${NUVRA_SCALE_BUILD:-build-scale}
aborts=${NUVRA_SCALE_ABORTS:-3}
RANDOM=${NUVRA_SCALE_SEED:-1}
NUVRA_BUILD_TARGETS="nuvra Nuvra nuvra_bench_scene nuvra_host_bench" \
  bash scripts/build.sh "$build" Release -DNUVRA_BUILD_TESTS=OFF
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NUVRA_SETTINGS_DIR=$work/settings

# Bytes of the source image with its mip levels: 4 channels of the host's
# depth in every level, each level half the one above (rounded up, and even
# from 3 pixels on) down to 1 x 1.
source_mip_bytes() {
  awk -v w="$1" -v h="$2" -v bpp="$3" 'function next_size(s,  n) {
      n = int((s + 1) / 2); if (n >= 3 && n % 2) n++; return n }
    BEGIN { total = w * h
      while (w > 1 || h > 1) { w = next_size(w); h = next_size(h); total += w * h }
      printf "%.0f\n", total * bpp }'
}
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p"; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

status=0
# render NAME FILE WIDTH HEIGHT BYTES_PER_PIXEL [--set ...]
render() {
  local name=$1 file=$2 w=$3 h=$4 bpp=$5
  shift 5
  local line
  line=$("$bin/nuvra_host_bench" "$file" "$work/unused.tif" --no-output "$@")
  local before peak host seconds sm limit own
  before=$(field rss_before_kb <<<"$line") peak=$(field peak_rss_kb <<<"$line")
  host=$(field host_image_kb <<<"$line") seconds=$(field render_s <<<"$line")
  sm=$(source_mip_bytes "$w" "$h" "$bpp")
  limit=$(awk -v s="$sm" 'BEGIN { printf "%.0f", (1.5 * s / 1048576 + 64) * 1024 }')
  own=$((peak - before))
  local verdict=met
  ((own <= limit)) || { verdict=MISSED; status=1; }
  printf '%s: %d x %d rendered in %.1f s; source + mips %s MB; the render adds %s MB to the process (bound %s MB: %s); process peak %s MB (host images %s MB, before the render %s MB)\n' \
    "$name" "$w" "$h" "$seconds" "$(mb $((sm / 1024)))" "$(mb "$own")" "$(mb "$limit")" "$verdict" \
    "$(mb "$peak")" "$(mb "$host")" "$(mb "$before")"
}

echo "scale: drawing the pictures"
"$bin/nuvra_bench_scene" 20000 15000 "$work/large"
rm -f "$work/large16.tif" "$work/large32.tif"
"$bin/nuvra_bench_scene" 8000 6000 "$work/mid"
rm -f "$work/mid8.png" "$work/mid16.tif"

render "20000 x 15000 8-bit" "$work/large8.png" 20000 15000 4
render "20000 x 15000 8-bit flat style" "$work/large8.png" 20000 15000 4 --set "water style=1"
render "8000 x 6000 32-bit float" "$work/mid32.tif" 8000 6000 16
render "8000 x 6000 32-bit float flat style" "$work/mid32.tif" 8000 6000 16 --set "water style=1"

# Ctrl-C at a random time of a large run (reading the picture included).
mkdir "$work/out"
for ((i = 0; i < aborts; ++i)); do
  for style in 2 1; do
    delay=$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 2 + r % 2000 / 100 }')
    code=0
    "$bin/nuvra" apply -q "$work/large8.png" -o "$work/out/large-water.png" --record "$work/out/large.json" \
      --set "water style=$style" 2>"$work/abort.err" &
    pid=$!
    sleep "$delay"
    kill -INT "$pid" 2>/dev/null || true
    signalled=$(date +%s.%N)
    wait "$pid" || code=$?
    took=$(awk -v a="$signalled" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    left=$(ls -A "$work/out" | wc -l)
    if [[ $code -eq 6 && $left -eq 0 ]]; then
      echo "scale: Ctrl-C after $delay s (style $style): exit 6 $took s later, nothing written"
    elif [[ $code -eq 0 ]]; then
      echo "scale: Ctrl-C after $delay s (style $style): the run had already finished"
      rm -f "$work/out"/*
    else
      echo "scale: Ctrl-C after $delay s (style $style): exit $code, $left files left: $(ls -A "$work/out")" >&2
      cat "$work/abort.err" >&2
      status=1
    fi
  done
done
exit $status
