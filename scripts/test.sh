#!/bin/bash
# Every test: the normal build, then an ASan+UBSan build of the whole suite,
# then the thread pool under ThreadSanitizer. Ends with one line that counts
# all the tests run. A failed build stops the script at once; a failed test
# stage lets the later stages run and makes the script exit 1 after the count.
# NUVRA_JOBS sets the parallelism of the builds and of ctest (default: all
# processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --gimp  # the GIMP bridge and its tests run inside GIMP
jobs=${NUVRA_JOBS:-$(nproc)}
export NUVRA_JOBS=$jobs
export QT_QPA_PLATFORM=offscreen
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
status=0

echo "== build"
bash scripts/build.sh build RelWithDebInfo
echo "== tests"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300 2>&1 | tee "$logs/normal" || status=1

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh build-asan Debug -DNUVRA_SANITIZE=address,undefined -DNUVRA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600 2>&1 | tee "$logs/asan" ||
  status=1

echo "== thread pool, render drivers, renderer, PSD output and the dialog's previews under ThreadSanitizer"
tsan_tests="nuvra_render_tests nuvra_water_tests nuvra_output_tests nuvra_ui_tests"
# Qt is not built with ThreadSanitizer: reports with a Qt library in their stack are set aside.
tsan_options="halt_on_error=1 suppressions=$root/tests/support/tsan-qt.supp"
NUVRA_BUILD_TARGETS="$tsan_tests" bash scripts/build.sh build-tsan RelWithDebInfo \
  -DNUVRA_SANITIZE=thread -DNUVRA_BUILD_BENCH=OFF
for t in $tsan_tests; do
  # The test programs give themselves a scratch settings folder (tests/support).
  rc=0
  TSAN_OPTIONS=$tsan_options "build-tsan/$t" 2>&1 | tee "$logs/tsan-$t" || rc=$?
  if [[ $rc -ne 0 ]]; then
    status=1
    echo "test.sh: $t exited with status $rc" >"$logs/tsan-$t.status"
  fi
done

echo "== build and tests with clang (warnings are errors)"
bash scripts/build.sh build-clang RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS=-Werror -DNUVRA_BUILD_BENCH=OFF
ctest --test-dir build-clang -j"$jobs" --output-on-failure --timeout 300 2>&1 | tee "$logs/clang" ||
  status=1

echo "== fuzz harnesses, a few seconds each, and a short soak"
bash scripts/fuzz.sh 5 || status=1
bash scripts/soak.sh 20 || status=1

# ctest: "N% tests passed, F tests failed out of T"; skipped tests are listed
# as "(Skipped)" and counted among the passed ones. A run without that line
# broke off and counts as one failure.
passed=0 failed=0 skipped=0
for log in "$logs/normal" "$logs/asan" "$logs/clang"; do
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  if [[ -z $line ]]; then
    echo "test.sh: no ctest summary in the $(basename "$log") run" >&2
    failed=$((failed + 1))
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  skip=$(grep -c '(Skipped)' "$log" || true)
  passed=$((passed + total - bad - skip)) failed=$((failed + bad)) skipped=$((skipped + skip))
done
# GoogleTest: "[  PASSED  ] N tests.", "[  FAILED  ] N tests, listed below:",
# "[  SKIPPED ] N tests". A program that stopped (a race halts it) without
# counting a failure of its own counts as one.
gtest_count() { sed -nE "s/^\[  $1 *\] ([0-9]+) tests?.*/\1/p" "$2" | tail -1; }
for t in $tsan_tests; do
  log=$logs/tsan-$t
  ok=$(gtest_count PASSED "$log") bad=$(gtest_count FAILED "$log") skip=$(gtest_count SKIPPED "$log")
  if [[ -f $log.status && ${bad:-0} -eq 0 ]]; then
    cat "$log.status" >&2
    bad=1
  fi
  passed=$((passed + ${ok:-0})) failed=$((failed + ${bad:-0})) skipped=$((skipped + ${skip:-0}))
done
echo "all: $passed passed, $failed failed, $skipped skipped"
[[ $status -eq 0 && $failed -eq 0 ]]
