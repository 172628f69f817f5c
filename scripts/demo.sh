#!/bin/bash
# The main job: installs what is missing, builds, and draws water onto the
# bundled sample picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build Release
mkdir -p out
build/bin/nuvra apply samples/mountains.png -o out/mountains-water.png
echo "Water drawn: $root/out/mountains-water.png"
