#!/bin/bash
# Every test: the normal build, then an ASan+UBSan build of the whole suite,
# then the thread pool under ThreadSanitizer. Ends with one line that counts
# all the tests run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --gimp  # the GIMP bridge and its tests run inside GIMP
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== build"
bash scripts/build.sh build RelWithDebInfo
echo "== tests"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300 | tee "$logs/normal"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh build-asan Debug -DNUVRA_SANITIZE=address,undefined -DNUVRA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600 | tee "$logs/asan"

echo "== thread pool, render drivers, renderer and PSD output under ThreadSanitizer"
tsan_tests="nuvra_render_tests nuvra_water_tests nuvra_output_tests"
NUVRA_BUILD_TARGETS="$tsan_tests" bash scripts/build.sh build-tsan RelWithDebInfo \
  -DNUVRA_SANITIZE=thread -DNUVRA_BUILD_BENCH=OFF
: >"$logs/tsan"
for t in $tsan_tests; do
  TSAN_OPTIONS=halt_on_error=1 "build-tsan/$t" | tee -a "$logs/tsan"
done

# ctest: "N% tests passed, F tests failed out of T"; skipped tests are listed
# as "(Skipped)" and counted among the passed ones.
passed=0 failed=0 skipped=0
for log in "$logs/normal" "$logs/asan"; do
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  skip=$(grep -c '(Skipped)' "$log" || true)
  passed=$((passed + total - bad - skip)) failed=$((failed + bad)) skipped=$((skipped + skip))
done
for n in $(grep -E '^\[  PASSED  \] [0-9]+ tests?' "$logs/tsan" | sed -E 's/.*\] ([0-9]+) tests?.*/\1/'); do
  passed=$((passed + n))
done
echo "all: $passed passed, $failed failed, $skipped skipped"
