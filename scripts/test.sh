#!/bin/bash
# Every test: the normal build, then an ASan+UBSan build of the whole suite,
# then the thread pool under ThreadSanitizer. Ends with one line that counts
# all the tests run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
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

echo "== thread pool and render drivers under ThreadSanitizer"
NUVRA_BUILD_TARGETS=nuvra_render_tests bash scripts/build.sh build-tsan RelWithDebInfo \
  -DNUVRA_SANITIZE=thread -DNUVRA_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 build-tsan/nuvra_render_tests | tee "$logs/tsan"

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
tsan=$(grep -E '^\[  PASSED  \] [0-9]+ tests?' "$logs/tsan" | sed -E 's/.*\] ([0-9]+) tests?.*/\1/')
passed=$((passed + ${tsan:-0}))
echo "all: $passed passed, $failed failed, $skipped skipped"
