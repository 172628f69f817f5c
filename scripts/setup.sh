#!/bin/bash
# Installs the Debian packages Nuvra needs, when they are missing. Quiet when
# everything is present. Usage: scripts/setup.sh [--bench]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libpng-dev libtiff-dev libjpeg62-turbo-dev zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  imagemagick
)
if [[ "${1:-}" == "--bench" ]]; then
  # plasma-workspace-wallpapers: photographs (desktop-base's wallpapers are
  # all drawn), the bench's second kind of input.
  packages+=(gnuplot-nox gmic linux-perf time plasma-workspace-wallpapers)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "setup: missing packages: ${missing[*]}; run as root to install them" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
