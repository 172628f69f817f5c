#!/bin/bash
# The benchmark suite: installs what it needs, builds in Release, draws a
# 4000 x 3000 scene, and measures the final render through the real plug-in
# and host (8-bit, 16-bit, 32-bit float; the default look and the flat
# style) with the PNG and TIFF encoding of each result, the dialog's preview
# (all cores and 2 cores), the host image load with its mip levels, PSD
# writing, a profile split by render stage, G'MIC's reflection filter on the
# same picture, and whole processes side by side (`nuvra apply` against
# `gmic`, the same PNG files in and out) on the drawn scene and on two
# photographs. Prints a table and writes bench/results/results.md,
# results.csv and chart.png.
#
#   bash bench/run.sh
#
# Environment: NUVRA_BENCH_BUILD (build folder, default build-bench in the
# repository), NUVRA_BENCH_RUNS (runs of the main figures, default 5),
# NUVRA_BENCH_QUICK_RUNS (runs of the secondary ones, default 3).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${NUVRA_BENCH_BUILD:-$root/build-bench}
runs=${NUVRA_BENCH_RUNS:-5}
quick=${NUVRA_BENCH_QUICK_RUNS:-3}
results=$root/bench/results
work=$build/bench-work
W=4000 H=3000

bash "$root/scripts/setup.sh" --bench
echo "bench: building in $build (Release, trained on renders as the demo's build is)"
NUVRA_BUILD_TARGETS="nuvra Nuvra nuvra_bench_scene nuvra_host_bench nuvra_render_bench" \
  bash "$root/scripts/build-trained.sh" "$build"
bin=$build/bin
mkdir -p "$work" "$results"
export QT_QPA_PLATFORM=offscreen

cores=$(nproc)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
cpu_model=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//' || echo unknown)

# The scene (drawn again whenever the generator changed).
if [[ ! "$work/scene8.png" -nt "$bin/nuvra_bench_scene" ]]; then
  echo "bench: drawing the ${W}x${H} scene"
  "$bin/nuvra_bench_scene" $W $H "$work/scene"
  "$bin/nuvra_bench_scene" 1000 750 "$work/small"
fi

# Photographs of the same size: Debian's wallpapers (plasma-workspace-wallpapers;
# desktop-base ships only drawn ones), scaled to cover 4000 x 3000 and
# cropped to it, 8-bit RGB PNG without profiles.
photos=(EveningGlow Path)
for name in "${photos[@]}"; do
  src=/usr/share/wallpapers/$name/contents/images/2560x1600.jpg
  if [[ ! -s "$work/photo_$name.png" ]]; then
    echo "bench: scaling the photograph $name to ${W}x${H}"
    convert "$src" -resize "${W}x${H}^" -gravity center -extent "${W}x${H}" -strip -depth 8 \
      -define png:color-type=2 "$work/photo_$name.png"
  fi
done

csv=$work/results.csv.tmp
echo "measure,unit,runs,median,min,max,p95,target,status,note" >"$csv"
# row MEASURE UNIT RUNS MEDIAN MIN MAX P95 TARGET STATUS NOTE
row() { printf '%s,%s,%s,%s,%s,%s,%s,%s,%s,"%s"\n' "$@" >>"$csv"; }

# Median, min, max and p95 (nearest rank) of numbers on stdin.
stats() {
  sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) { print "nan nan nan nan"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    p = int(0.95 * NR); if (p < 0.95 * NR) p++; if (p < 1) p = 1
    printf "%.4f %.4f %.4f %.4f\n", m, v[1], v[NR], v[p] }'
}
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p"; }  # a key=value field of a line
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
verdict() { awk "BEGIN { print ($1) ? \"met\" : \"missed\" }"; }

# 1. Final renders through the real plug-in and the host library.
declare -A render_median cpu_util render_cpu_s encode_median
echo "bench: final renders"
for depth in 8 16 32; do
  ext=$([[ $depth == 8 ]] && echo png || echo tif)
  for style in 2 1; do
    n=$([[ $depth == 8 ]] && echo "$runs" || echo "$quick")
    set_args=()
    [[ $style == 1 ]] && set_args=(--set "water style=1")
    log=$work/final_${depth}_${style}.log
    : >"$log"
    for ((i = 0; i < n; ++i)); do
      "$bin/nuvra_host_bench" "$work/scene$depth.$ext" "$work/out${depth}_$style.$ext" "${set_args[@]}" >>"$log"
    done
    read -r med lo hi p95 < <(field render_s <"$log" | stats)
    read -r util _ < <(awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); f[kv[1]] = kv[2] }
                             print 100 * f["render_cpu_s"] / f["render_s"] / '"$cores"' }' "$log" | stats)
    read -r dec _ < <(field decode_s <"$log" | stats)
    read -r enc enc_lo enc_hi _ < <(field encode_s <"$log" | stats)
    read -r render_cpu _ < <(field render_cpu_s <"$log" | stats)
    peak=$(field peak_rss_kb <"$log" | sort -n | tail -1)
    before=$(field rss_before_kb <"$log" | sort -n | tail -1)
    look=$([[ $style == 2 ]] && echo "default look" || echo "flat style")
    key=final_${depth}bit_$([[ $style == 2 ]] && echo default || echo flat)
    render_median[$key]=$med
    cpu_util[$key]=$util
    mps=$(calc "$W * $H / 1e6 / $med" 2)
    row "$key" s "$n" "$med" "$lo" "$hi" "$p95" "" "" \
      "$look, ${depth}-bit; $mps MP/s; CPU $(calc "$util" 0) % of $cores cores ($(calc "$render_cpu" 1) CPU-s); decode $(calc "$dec" 2) s and encode $(calc "$enc" 2) s not included; peak RSS $((peak / 1024)) MB (host images and baseline $((before / 1024)) MB)"
    render_cpu_s[$key]=$render_cpu
    encode_median[$key]="$enc $enc_lo $enc_hi"
    if [[ $key == final_8bit_default ]]; then
      peak_8=$peak
      before_8=$before
    fi
  done
done
# Encoding the 12 MP results (8-bit PNG, 16-bit and 32-bit TIFF), timed in
# every run of the default look; the PNG's size against libpng's own at
# zlib level 3 with its adaptive filters (ImageMagick's -quality 35).
for depth in 8 16 32; do
  read -r enc enc_lo enc_hi <<<"${encode_median[final_${depth}bit_default]}"
  format=$([[ $depth == 8 ]] && echo PNG || echo TIFF)
  row "encode_${depth}bit_$(tr A-Z a-z <<<"$format")" s "$([[ $depth == 8 ]] && echo "$runs" || echo "$quick")" \
    "$enc" "$enc_lo" "$enc_hi" "" "" "" "$format writing of the 12 MP ${depth}-bit result, all cores"
done
convert "$work/out8_2.png" -strip -quality 35 "$work/out8_libpng.png"
png_bytes=$(stat -c %s "$work/out8_2.png")
libpng_bytes=$(stat -c %s "$work/out8_libpng.png")
png_pixels_same=$(compare -metric AE "$work/out8_2.png" "$work/out8_libpng.png" null: 2>&1 || true)

# Parallel efficiency: the same render on one core and on all, at 1000 x 750.
echo "bench: one core against all"
# Medians of both: a single one-core run moved the figure by several points
# with the machine's load. A failed run ends the loop and the bench (errexit
# does not reach into the command substitution).
one=$(for ((i = 0; i < quick; ++i)); do
  taskset -c 0 "$bin/nuvra_host_bench" "$work/small8.png" "$work/small_out.png" --no-output |
    field render_s || exit 1
done | stats | cut -d' ' -f1)
all=$(for ((i = 0; i < quick; ++i)); do
  "$bin/nuvra_host_bench" "$work/small8.png" "$work/small_out.png" --no-output | field render_s || exit 1
done | stats | cut -d' ' -f1)
efficiency=$(calc "100 * $one / $all / $cores" 1)
row speedup_1000x750_default x "$quick" "$(calc "$one / $all" 2)" "" "" "" ">= $(calc "0.85 * $cores" 1)" \
  "$(verdict "$efficiency >= 85")" "1 core $(calc "$one" 2) s, $cores cores $(calc "$all" 2) s: parallel efficiency $efficiency %"

# 2.-4. The preview, the load with mip levels and PSD writing, in-process.
echo "bench: preview, load, PSD"
"$bin/nuvra_render_bench" "$work/scene8.png" --runs "$quick" --psd-dir "$work" \
  >"$work/render_all.csv" 2>"$work/render_all.err"
taskset -c 0,1 "$bin/nuvra_render_bench" "$work/scene8.png" --runs "$quick" --only preview \
  >"$work/render_2cores.csv" 2>/dev/null
source_mip_bytes=$(field source_mip_bytes <"$work/render_all.err" | head -1)
# measure,runs,median_ms,p95_ms,min_ms,max_ms,note -> rows of ours
import_rows() {  # FILE SUFFIX NOTE_PREFIX
  tail -n +2 "$1" | while IFS=, read -r m n med p95 lo hi note; do
    unit=ms
    [[ $m == *_ns ]] && unit=ns
    row "$m$2" "$unit" "$n" "$med" "$lo" "$hi" "$p95" "" "" "$3$note"
  done
}
import_rows "$work/render_all.csv" "" ""
import_rows "$work/render_2cores.csv" "_2cores" "taskset -c 0,1; "

# 5. Where the time goes: a profile of the default look at 1000 x 750.
echo "bench: profile"
profile_note="perf not usable here"
if perf stat -e cpu-clock true >/dev/null 2>&1; then
  perf record -q -e cpu-clock -F 4000 -o "$work/perf.data" \
    "$bin/nuvra_host_bench" "$work/small8.png" "$work/small_out.png" --no-output >/dev/null 2>&1 || true
  perf report -i "$work/perf.data" --no-children --stdio -g none -F period,dso,sym \
    --percent-limit 0 2>/dev/null | grep -v '^#' |
    awk -v pixels=750000 -f "$root/bench/profile_split.awk" | sort -t, -k2 -g -r >"$work/profile.csv"
  perf report -i "$work/perf.data" --no-children --stdio -g none --sort sym --percent-limit 1.5 \
    2>/dev/null | grep -E '^ +[0-9]' | head -12 >"$work/profile_top.txt" || true
  profile_note="perf record -e cpu-clock, default look, 1000 x 750, 8-bit, the whole process"
  while IFS=, read -r stage ms share nspp; do
    row "profile: $stage" "ns/pixel" 1 "$nspp" "" "" "" "" "" "$share % of CPU ($ms ms)"
  done <"$work/profile.csv"
  # The preview on 2 cores: how much of its CPU the calling thread (the
  # process's first thread: compositing, host requests, job set-up) takes.
  taskset -c 0,1 perf record -q -e cpu-clock -F 4000 -o "$work/perf_preview.data" \
    "$bin/nuvra_render_bench" "$work/scene8.png" --runs 1 --only preview >/dev/null 2>&1 || true
  perf report -i "$work/perf_preview.data" --no-children --stdio -g none --sort pid \
    --percent-limit 0 2>/dev/null | grep -E '^ +[0-9]' >"$work/profile_threads.txt" || true
  main_share=$(awk 'NR == 1 { sub(/%/, "", $1); print $1 }' "$work/profile_threads.txt")
  [[ -n $main_share ]] && row "profile: preview calling thread" "%" 1 "$main_share" "" "" "" "" "" \
    "share of the 2-core preview run's CPU spent on the calling thread (load, compositing, host requests, job set-up); the rest is the workers'"
fi

# 6. G'MIC's reflection filter on the same picture, timed by its own tic/toc
# so that file I/O is left out. The parameters are the filter's GUI
# defaults (height 50 %, attenuation 1, colour 110,160,190,190, no waves,
# wave smoothness 1.5, angles 0 and -3.3, focale 7, zoom 1.5).
gmic_median=""
if command -v gmic >/dev/null; then
  echo "bench: G'MIC fx_reflect"
  for ((i = 0; i < runs; ++i)); do
    gmic -input "$work/scene8.png" tic fx_reflect 50,1,110,160,190,190,0,1.5,0,-3.3,7,1.5 toc 2>&1 |
      sed 's/\x1b\[[0-9;]*m//g' | sed -n 's/.*Elapsed time: \([0-9.]*\) s.*/\1/p'
  done >"$work/gmic.txt"
  read -r gmic_median glo ghi gp95 < <(stats <"$work/gmic.txt")
  row gmic_fx_reflect_8bit s "$runs" "$gmic_median" "$glo" "$ghi" "$gp95" "" "" \
    "G'MIC $(gmic version 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | grep -o 'Version [0-9.]*' | head -1) fx_reflect, tic/toc"
fi

# 7. Whole processes side by side, as a user waits for them: `nuvra apply`
# (default look) against `gmic` with fx_reflect's GUI defaults as above,
# both reading the same PNG and writing a PNG, runs alternating, on the
# drawn scene and on the photographs. Wall time and CPU time (user + system)
# by /usr/bin/time.
declare -A whole_ratio whole_cpu_ratio
if command -v gmic >/dev/null; then
  echo "bench: whole processes, nuvra apply against gmic"
  whole_load_start=$(cut -d' ' -f1-3 /proc/loadavg)
  inputs=(scene8)
  for name in "${photos[@]}"; do inputs+=("photo_$name"); done
  for input in "${inputs[@]}"; do
    : >"$work/whole_nuvra_$input.txt"
    : >"$work/whole_gmic_$input.txt"
  done
  for ((i = 0; i < runs; ++i)); do
    for input in "${inputs[@]}"; do
      /usr/bin/time -f "%e %U %S" -o "$work/whole.time" \
        "$bin/nuvra" apply "$work/$input.png" -o "$work/whole_nuvra.png" -q
      cat "$work/whole.time" >>"$work/whole_nuvra_$input.txt"
      /usr/bin/time -f "%e %U %S" -o "$work/whole.time" \
        gmic -input "$work/$input.png" fx_reflect 50,1,110,160,190,190,0,1.5,0,-3.3,7,1.5 \
        -output "$work/whole_gmic.png" >/dev/null 2>&1
      cat "$work/whole.time" >>"$work/whole_gmic_$input.txt"
    done
  done
  whole_load_end=$(cut -d' ' -f1-3 /proc/loadavg)
  for input in "${inputs[@]}"; do
    for prog in nuvra gmic; do
      f=$work/whole_${prog}_$input.txt
      read -r wmed wlo whi wp95 < <(awk '{ print $1 }' "$f" | stats)
      read -r cmed clo chi cp95 < <(awk '{ print $2 + $3 }' "$f" | stats)
      what=$([[ $prog == nuvra ]] && echo "nuvra apply" || echo "gmic -input ... fx_reflect ... -output")
      row "whole_${prog}_$input" s "$runs" "$wmed" "$wlo" "$whi" "$wp95" "" "" \
        "$what, PNG in and out, wall time; CPU $(calc "$cmed" 2) s (min $(calc "$clo" 2), max $(calc "$chi" 2))"
      eval "${prog}_wall=$wmed ${prog}_cpu=$cmed"
    done
    whole_ratio[$input]=$(calc "$nuvra_wall / $gmic_wall" 2)
    whole_cpu_ratio[$input]=$(calc "$nuvra_cpu / $gmic_cpu" 2)
  done
fi

# The figures against their targets.
final=${render_median[final_8bit_default]}
if [[ -n $gmic_median ]]; then
  ratio=$(calc "$final / $gmic_median" 2)
  row "target: final render / G'MIC" ratio "$runs" "$ratio" "" "" "" "<= 1.0" "$(verdict "$ratio <= 1.0")" \
    "Nuvra $(calc "$final" 2) s against G'MIC $(calc "$gmic_median" 2) s (tic/toc), 12 MP 8-bit default look"
fi
for input in "${!whole_ratio[@]}"; do
  r=${whole_ratio[$input]}
  row "target: whole process / gmic ($input)" ratio "$runs" "$r" "" "" "" "<= 0.6" "$(verdict "$r <= 0.6")" \
    "wall time of nuvra apply over gmic's, same PNG in and out, alternating; CPU time ratio ${whole_cpu_ratio[$input]}; load $whole_load_start before, $whole_load_end after"
done
flat=${render_median[final_8bit_flat]}
flat_util=${cpu_util[final_8bit_flat]}
row "target: final render (flat style)" s "$runs" "$flat" "" "" "" "<= 0.35; CPU >= 85 %" \
  "$(verdict "$flat <= 0.35 && $flat_util >= 85")" "12 MP 8-bit; CPU $(calc "$flat_util" 0) % of $cores cores"
read -r enc8 _ <<<"${encode_median[final_8bit_default]}"
size_ratio=$(calc "$png_bytes / $libpng_bytes" 3)
row "target: PNG encode (12 MP 8-bit)" s "$runs" "$enc8" "" "" "" "<= 0.25; size <= 1.05" \
  "$(verdict "$enc8 <= 0.25 && $size_ratio <= 1.05")" \
  "default look's result, $png_bytes bytes = $size_ratio x libpng's at zlib level 3 ($libpng_bytes bytes; pixels differing: $png_pixels_same)"
cpu_default=${render_cpu_s[final_8bit_default]}
row "target: CPU-seconds of the default render (12 MP)" s "$runs" "$cpu_default" "" "" "" "<= 20" \
  "$(verdict "$cpu_default <= 20")" "12 MP 8-bit default look, the render's user + system time"
# What the wave field alone costs: its share of the profile times
# the 12 MP render's CPU time, spread perfectly over every core.
wave_share=$(awk -F, '$1 == "tracing: wave field" { print $3 }' "$work/profile.csv" 2>/dev/null || true)
if [[ -n $wave_share && -n $gmic_median ]]; then
  read -r final_cpu _ < <(field render_cpu_s <"$work/final_8_2.log" | stats)
  bound=$(calc "$final_cpu * $wave_share / 100 / $cores" 2)
  row "bound: wave field alone on $cores cores" s "" "$bound" "" "" "" "" "" \
    "$wave_share % of the render's $(calc "$final_cpu" 1) CPU-s with perfect scaling and everything else free: $(calc "$bound / $gmic_median" 2) x G'MIC"
fi
fit=$(awk -F, '$1 == "preview_fit" { print $3 }' "$work/render_all.csv")
fit2=$(awk -F, '$1 == "preview_fit" { print $3 }' "$work/render_2cores.csv")
if [[ -n ${main_share:-} ]]; then
  row "bound: 2-core preview without the calling thread" ms "" \
    "$(calc "$fit2 * (1 - $main_share / 100)" 1)" "" "" "" "" "" \
    "the workers' share of the 2-core preview if the calling thread cost nothing"
fi
row "target: preview at fit scale" ms "" "$fit" "" "" "" "<= 50" "$(verdict "$fit <= 50")" "median, $cores cores"
row "target: preview at fit scale (2 cores)" ms "" "$fit2" "" "" "" "<= 100" "$(verdict "$fit2 <= 100")" \
  "median, taskset -c 0,1"
limit_mb=$(calc "1.5 * $source_mip_bytes / 1048576 + 64" 1)
peak_mb=$(calc "$peak_8 / 1024" 1)
own_mb=$(calc "($peak_8 - $before_8) / 1024" 1)
# The bound is for what the render adds to the process (as scripts/scale.sh
# checks it): the host's own images and the program are there before it.
row "target: render memory (12 MP 8-bit)" MB "$runs" "$own_mb" "" "" "" "<= $limit_mb" \
  "$(verdict "$own_mb <= $limit_mb")" \
  "the render's own growth (1.5 x source + mips + 64 MB); process peak $peak_mb MB with the host images; source + mips $(calc "$source_mip_bytes / 1048576" 1) MB"
util=${cpu_util[final_8bit_default]}
row "target: parallel efficiency" "%" "$runs" "$(calc "$util" 1)" "" "" "" ">= 80" "$(verdict "$util >= 80")" \
  "CPU utilisation of the 12 MP 8-bit render over $cores cores; 1-core speed-up gives $efficiency %"
row "target: one core against all (1000 x 750)" "%" "$quick" "$efficiency" "" "" "" ">= 85" "$(verdict "$efficiency >= 85")" \
  "speed-up of $cores cores over one, per core"

load_end=$(cut -d' ' -f1-3 /proc/loadavg)
mv "$csv" "$results/results.csv"

# The Markdown table.
{
  echo "# Nuvra benchmarks"
  echo
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $cores cores ($cpu_model), load average"
  echo "$load_start at the start and $load_end at the end. Scene ${W} x ${H} (12 MP) drawn by"
  echo "nuvra_bench_scene; default look unless noted. Times are medians of the runs with the"
  echo "min-max spread. Made by \`bash bench/run.sh\`."
  echo
  echo "| measure | unit | runs | median | min | max | p95 | target | status | note |"
  echo "|---|---|---|---|---|---|---|---|---|---|"
  tail -n +2 "$results/results.csv" | awk -F'"' '{ n = split($1, a, ","); line = "|"
    for (i = 1; i < n; ++i) line = line " " a[i] " |"; print line " " $2 " |" }'
  if [[ -s $work/profile_top.txt ]]; then
    echo
    echo "Hottest functions ($profile_note):"
    echo
    echo '```'
    cat "$work/profile_top.txt"
    echo '```'
  fi
} >"$results/results.md"

# The chart: final renders and G'MIC in seconds, previews in milliseconds.
awk -F, 'NR > 1 && $2 == "s" && $4 != "" { gsub(/"/, "", $1); print $1, $4, $5, $6 }' \
  "$results/results.csv" | grep -v '^target' >"$work/chart_s.dat"
awk -F, 'NR > 1 && $1 ~ /^preview/ { print $1, $4, $5, $6 }' "$results/results.csv" >"$work/chart_ms.dat"
gnuplot <<EOF
set terminal pngcairo size 1100,520 font "DejaVu Sans,9" noenhanced
set output "$results/chart.png"
set multiplot layout 1,2 title "Nuvra, ${W} x ${H}, $cores cores (medians, min-max bars)"
set style data histogram
set style histogram errorbars gap 1 lw 1
set style fill solid 0.6 border -1
set boxwidth 0.8
set xtics rotate by -35 scale 0
set grid ytics
unset key
set title "final renders and G'MIC fx_reflect (s)"
set yrange [0:*]
plot "$work/chart_s.dat" using 2:3:4:xtic(1) lc rgb "#4b76b0"
set title "dialog preview (ms); targets 50 and 150 ms"
plot "$work/chart_ms.dat" using 2:3:4:xtic(1) lc rgb "#c9803a", 50 with lines dt 2 lc rgb "red", 150 with lines dt 2 lc rgb "dark-red"
unset multiplot
EOF

column -s, -t < <(cut -d, -f1-9 "$results/results.csv")
echo "bench: wrote $results/results.md, results.csv and chart.png"
