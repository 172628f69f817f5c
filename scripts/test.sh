#!/bin/bash
# Every test: the normal build, then an ASan+UBSan build of the whole suite,
# then the thread pool under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build"
bash scripts/build.sh build RelWithDebInfo
echo "== tests"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh build-asan Debug -DNUVRA_SANITIZE=address,undefined -DNUVRA_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600

echo "== thread pool under ThreadSanitizer"
NUVRA_BUILD_TARGETS=nuvra_render_tests bash scripts/build.sh build-tsan RelWithDebInfo \
  -DNUVRA_SANITIZE=thread -DNUVRA_BUILD_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 build-tsan/nuvra_render_tests
