#!/bin/bash
# Builds the libFuzzer harnesses (clang, ASan + UBSan with float-cast-overflow,
# uninitialised locals filled with a pattern), replays every regression case,
# then fuzzes each harness for SECONDS (all at once, in the background) from
# its seeds, its dictionary and the corpus of earlier runs.
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]   (default 60 s, every harness)
# Environment: NUVRA_FUZZ_JOBS  harnesses run at once (default: all)
#              NUVRA_FUZZ_FLAGS extra libFuzzer flags (e.g. -runs=1000000)
# Regression cases (fuzz/regression/NAME) must pass; cases of faults still
# being mended elsewhere (fuzz/pending/NAME) are reported, and keep their
# harness from being fuzzed while they fail.
# Folders: build-fuzz/ (build), build-fuzz/corpus/NAME (kept between runs),
# build-fuzz/findings/NAME (crash, OOM and timeout inputs), build-fuzz/logs.
# A finding, a failed regression case or a failed build exits non-zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
all=(settings jpeg action descriptor proplist png tiff mask)
harnesses=("$@")
[[ ${#harnesses[@]} -eq 0 ]] && harnesses=("${all[@]}")
dir=build-fuzz

targets="nuvra_fuzz_seeds"
for h in "${harnesses[@]}"; do targets+=" nuvra_fuzz_$h"; done
echo "== fuzz harnesses: build"
# Only the harnesses: the plug-in module is not linked against the sanitizer runtime here.
NUVRA_BUILD_TARGETS="$targets" bash scripts/build.sh "$dir" RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DNUVRA_FUZZ=ON \
  -DNUVRA_SANITIZE=fuzzer-no-link,address,undefined,float-cast-overflow \
  -DCMAKE_CXX_FLAGS=-ftrivial-auto-var-init=pattern \
  -DNUVRA_BUILD_TESTS=OFF -DNUVRA_BUILD_BENCH=OFF

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export NUVRA_SETTINGS_DIR="$scratch/settings"
"$dir/fuzz/nuvra_fuzz_seeds" "$scratch/seeds"
mkdir -p "$dir/logs"

# Memory: a reader may hold what its input really describes; a small file
# that makes it reserve gigabytes is a finding.
limits=(-rss_limit_mb=2560 -malloc_limit_mb=1024 -timeout=20)

echo "== fuzz harnesses: regression cases"
for h in "${harnesses[@]}"; do
  cases=(fuzz/regression/"$h"/*)
  [[ -e "${cases[0]}" ]] || continue
  if ! "$dir/fuzz/nuvra_fuzz_$h" "${limits[@]}" "${cases[@]}" >"$dir/logs/$h-regression.log" 2>&1 </dev/null; then
    echo "fuzz: $h: a regression case fails:" >&2
    grep -E 'Running:|ERROR|SUMMARY|runtime error' "$dir/logs/$h-regression.log" | tail -5 >&2
    exit 1
  fi
  echo "$h: ${#cases[@]} cases pass"
done

# Inputs of faults still being mended elsewhere: shown, not failed on. A
# harness with such a fault open is not fuzzed (it would find it again at
# once); it is as soon as its pending cases pass.
declare -A blocked=()
for h in "${harnesses[@]}"; do
  for c in fuzz/pending/"$h"/*; do
    [[ -e $c ]] || continue
    if "$dir/fuzz/nuvra_fuzz_$h" "${limits[@]}" "$c" >/dev/null 2>&1 </dev/null; then
      echo "$h: pending case $(basename "$c") passes now (move it to fuzz/regression/$h)"
    else
      echo "$h: pending case $(basename "$c") still fails"
      blocked[$h]=1
    fi
  done
done
fuzzed=()
for h in "${harnesses[@]}"; do
  if [[ ${blocked[$h]:-} ]]; then
    echo "$h: not fuzzed while a pending case fails"
  else
    fuzzed+=("$h")
  fi
done
harnesses=("${fuzzed[@]}")
[[ ${#harnesses[@]} -gt 0 ]] || exit 0

echo "== fuzz harnesses: ${seconds} s each"
run() {
  local h=$1
  mkdir -p "$dir/corpus/$h" "$dir/findings/$h"
  nice "$dir/fuzz/nuvra_fuzz_$h" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -dict="fuzz/dict/$h.dict" -artifact_prefix="$dir/findings/$h/" ${NUVRA_FUZZ_FLAGS:-} \
    "$dir/corpus/$h" "$scratch/seeds/$h" >"$dir/logs/$h.log" 2>&1 </dev/null
}
jobs=${NUVRA_FUZZ_JOBS:-${#harnesses[@]}}
pids=()
for h in "${harnesses[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run "$h" &
  pids+=($!)
done
failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  execs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$dir/logs/$h.log" | tail -1)
  rate=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$dir/logs/$h.log" | tail -1)
  if [[ $status -eq 0 ]]; then
    echo "$h: ${execs:-?} runs (${rate:-?}/s), no findings"
  else
    failed=1
    echo "$h: FINDING after ${execs:-?} runs (exit $status); log $dir/logs/$h.log" >&2
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$dir/logs/$h.log" | head -5 >&2
  fi
done
exit $failed
