#!/bin/bash
# The main job: installs what is missing, builds in Release trained on renders
# (in build-release/, apart from the tests' build/), and draws water onto the bundled sample
# picture. Any failing step stops it with that step's status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build-trained.sh build-release -DNUVRA_BUILD_TESTS=OFF -DNUVRA_BUILD_BENCH=OFF
mkdir -p out
build-release/bin/nuvra apply samples/mountains.png -o out/mountains-water.png
echo "Water drawn: $root/out/mountains-water.png"
