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

echo "== the demo's Release build, trained on renders: golden renders, and the tests' build's bytes"
# Training changes how the code is laid out, never its arithmetic; these
# check that the pixels say so (a vectoriser the profile turned back on once
# moved a few).
NUVRA_BUILD_TARGETS="nuvra Nuvra nuvra_golden_tests" bash scripts/build-trained.sh build-release \
  -DNUVRA_BUILD_BENCH=OFF
rc=0
build-release/nuvra_golden_tests 2>&1 | tee "$logs/trained-golden" || rc=$?
if [[ $rc -ne 0 ]]; then
  status=1
  echo "test.sh: the trained build's golden renders exited with status $rc" >"$logs/trained-golden.status"
fi
same_passed=0 same_failed=0
same_dir=$(mktemp -d)
convert samples/mountains.png -depth 16 "$same_dir/mountains16.tif"
same_case() {  # name input extension [apply options...]
  local name=$1 input=$2 ext=$3 b ran=0
  shift 3
  for b in build build-release; do
    if NUVRA_SETTINGS_DIR=$same_dir/settings-$b "$b/bin/nuvra" apply "$input" \
      -o "$same_dir/$name-$b.$ext" -q --plugin "$b/bin/Nuvra.8bf" "$@" </dev/null; then
      ran=$((ran + 1))
    else
      echo "test.sh: $b's nuvra failed on the $name render (status $?)"
    fi
  done
  if [[ $ran -eq 2 ]] && cmp -s "$same_dir/$name-build.$ext" "$same_dir/$name-build-release.$ext"; then
    same_passed=$((same_passed + 1))
  else
    same_failed=$((same_failed + 1))
    status=1
    [[ $ran -eq 2 ]] && echo "test.sh: the trained build's $name render differs from the tests' build's"
  fi
}
same_case wave samples/mountains.png png
same_case flat samples/mountains.png png --set "water style=1"
same_case dice42 samples/mountains.png png --dice 42
same_case dice7-flat samples/mountains.png png --dice 7 --set "water style=1"
same_case wave16 "$same_dir/mountains16.tif" tif
rm -rf "$same_dir"
echo "trained build against the tests' build: $same_passed renders the same, $same_failed different"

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
for log in $(for t in $tsan_tests; do echo "$logs/tsan-$t"; done) "$logs/trained-golden"; do
  ok=$(gtest_count PASSED "$log") bad=$(gtest_count FAILED "$log") skip=$(gtest_count SKIPPED "$log")
  if [[ -f $log.status && ${bad:-0} -eq 0 ]]; then
    cat "$log.status" >&2
    bad=1
  fi
  passed=$((passed + ${ok:-0})) failed=$((failed + ${bad:-0})) skipped=$((skipped + ${skip:-0}))
done
passed=$((passed + same_passed)) failed=$((failed + same_failed))
echo "all: $passed passed, $failed failed, $skipped skipped"
[[ $status -eq 0 && $failed -eq 0 ]]
