#!/bin/bash
# Soak: RUNS consecutive `nuvra apply --dice SEED` runs (random settings as
# the dialog's Dice draws them, a random water style and glue) on pictures of
# random size, depth (8, 16, 32-bit float), colour mode (gray, RGB) and
# transparency, all sharing one settings folder as a user's runs would.
# Fails on any failed or crashed run, on an output that does not read back
# at the input's size, when a seed run again gives other bytes, or when
# memory grows: before every 25th run comes the same reference run, whose
# peak RSS must stay where it was.
# Usage: scripts/soak.sh [RUNS]   (default 500)
# Environment: NUVRA_SOAK_BUILD (build folder, default build), NUVRA_SOAK_SEED
# (the draw of sizes and seeds, default 1), NUVRA_SOAK_MAX_SIDE (default 640).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-500}
build=${NUVRA_SOAK_BUILD:-build}
max_side=${NUVRA_SOAK_MAX_SIDE:-640}
RANDOM=${NUVRA_SOAK_SEED:-1}
NUVRA_BUILD_TARGETS="nuvra Nuvra" bash scripts/build.sh "$build" RelWithDebInfo
nuvra=$build/bin/nuvra
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NUVRA_SETTINGS_DIR=$work/settings

# picture FILE WIDTH HEIGHT DEPTH GRAY ALPHA SEED
picture() {
  local file=$1 w=$2 h=$3 depth=$4 gray=$5 alpha=$6 seed=$7
  local args=(-seed "$seed" -size "${w}x${h}" plasma:fractal)
  [[ $gray == 1 ]] && args+=(-colorspace Gray)
  [[ $alpha == 1 ]] && args+=(\( +clone -colorspace Gray -negate \) -alpha off -compose CopyOpacity -composite)
  if [[ $depth == 32 ]]; then
    args+=(-define quantum:format=floating-point -depth 32 -compress zip)
  else
    args+=(-depth "$depth")
  fi
  [[ $gray == 1 && $depth != 32 ]] && args+=(-define png:color-type=$([[ $alpha == 1 ]] && echo 4 || echo 0))
  convert "${args[@]}" "$file"
}

# One run: "apply" with the run's arguments; prints the peak RSS in kB.
apply() {
  local log=$work/run.log status=0
  /usr/bin/time -f '%M' -o "$work/rss" timeout 300 "$nuvra" apply -q "$@" >"$log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    echo "soak: nuvra apply $* failed (exit $status):" >&2
    cat "$log" >&2
    return 1
  fi
  tail -1 "$work/rss"
}

# The reference run: a fixed picture and seed, the least peak of three.
picture "$work/ref.png" 320 240 8 0 0 7
reference() {
  local a b c
  a=$(apply "$work/ref.png" -o "$work/ref-out.png" --dice 99 --set "water style=2")
  b=$(apply "$work/ref.png" -o "$work/ref-out.png" --dice 99 --set "water style=2")
  c=$(apply "$work/ref.png" -o "$work/ref-out.png" --dice 99 --set "water style=2")
  printf '%s\n' "$a" "$b" "$c" | sort -n | head -1
}

ref_rss=()
declare -a sample_args sample_out
failures=0 started=$(date +%s)
for ((run = 0; run < runs; ++run)); do
  if ((run % 25 == 0)); then ref_rss+=("$(reference)"); fi
  w=$((RANDOM % max_side + 1)) h=$((RANDOM % max_side + 1))
  depths=(8 16 32); depth=${depths[RANDOM % 3]}
  gray=$((RANDOM % 2)) alpha=$((RANDOM % 2))
  ext=tif
  [[ $depth != 32 && $((RANDOM % 2)) == 1 ]] && ext=png
  seed=$(((RANDOM << 15 | RANDOM) % 4294967296))
  style=$((RANDOM % 3)) glue=$((RANDOM % 69 + 1))
  in=$work/in.$ext out=$work/out.$ext
  picture "$in" "$w" "$h" "$depth" "$gray" "$alpha" "$run"
  args=("$in" -o "$out" --dice "$seed" --set "water style=$style" --set "glue=GL$(printf %02d "$glue")")
  rss=$(apply "${args[@]}")
  size=$(identify -format '%w %h' "$out")
  if [[ $size != "$w $h" ]]; then
    echo "soak: run $run (${w}x${h}): the output is $size" >&2
    exit 1
  fi
  printf 'run %d: %dx%d %d-bit %s%s .%s dice %s style %d glue %d: peak %d kB\n' "$run" "$w" "$h" "$depth" \
    "$([[ $gray == 1 ]] && echo gray || echo RGB)" "$([[ $alpha == 1 ]] && echo '+alpha' || true)" "$ext" \
    "$seed" "$style" "$glue" "$rss" >>"$work/runs.txt"
  # Every tenth run is made again later: the same seed must give the same bytes.
  if ((run % 10 == 0)); then
    keep=$work/keep-$run
    mkdir -p "$keep"
    cp "$in" "$keep/in.$ext"
    cp "$out" "$keep/out.$ext"
  fi
done
ref_rss+=("$(reference)")

same=0
for keep in "$work"/keep-*; do
  in=$(ls "$keep"/in.*)
  ext=${in##*.}
  run=${keep##*-}
  line=$(grep "^run $run:" "$work/runs.txt")
  seed=$(sed -E 's/.* dice ([0-9]+) .*/\1/' <<<"$line")
  style=$(sed -E 's/.* style ([0-9]+) .*/\1/' <<<"$line")
  glue=$(sed -E 's/.* glue ([0-9]+):.*/\1/' <<<"$line")
  apply "$in" -o "$keep/again.$ext" --dice "$seed" --set "water style=$style" \
    --set "glue=GL$(printf %02d "$glue")" >/dev/null
  if ! cmp -s "$keep/out.$ext" "$keep/again.$ext"; then
    echo "soak: $line: run again, the output differs" >&2
    failures=1
  fi
  same=$((same + 1))
done

elapsed=$(($(date +%s) - started))
peaks=$(sed -E 's/.*peak ([0-9]+) kB/\1/' "$work/runs.txt" | sort -n)
echo "soak: $runs runs in ${elapsed} s, no failure; peak RSS per run $(head -1 <<<"$peaks")..$(tail -1 <<<"$peaks") kB"
echo "soak: reference run peak RSS (every 25 runs, kB): ${ref_rss[*]}"
echo "soak: $same seeds run again: $([[ $failures == 0 ]] && echo 'the same bytes' || echo 'DIFFERENT bytes')"
echo "soak: settings folder after the runs: $(du -sk "$NUVRA_SETTINGS_DIR" | cut -f1) kB in $(find "$NUVRA_SETTINGS_DIR" -type f | wc -l) files"
[[ ${NUVRA_SOAK_LOG:-} ]] && cp "$work/runs.txt" "$NUVRA_SOAK_LOG"
# Memory: the reference run's peak may not climb by more than 8 MB over the soak.
first=${ref_rss[0]} last=${ref_rss[${#ref_rss[@]} - 1]} highest=$(printf '%s\n' "${ref_rss[@]}" | sort -n | tail -1)
if ((highest - first > 8192)); then
  echo "soak: the reference run's peak RSS grew from $first kB to $highest kB" >&2
  failures=1
fi
exit $failures
