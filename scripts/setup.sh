#!/bin/bash
# Installs the Debian packages Nuvra needs, when they are missing. Quiet when
# everything is present. Usage: scripts/setup.sh [--bench] [--gimp]
# --gimp: GIMP 2.10 and libgimp, for the GIMP bridge (nuvra-gimp) and its tests
# (which run GIMP in batch mode, and once on a virtual display).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libpng-dev libtiff-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core fonts-liberation
  imagemagick tidy libimage-exiftool-perl
  clang-14 libclang-rt-14-dev time
)
for option in "$@"; do
  case "$option" in
    --bench) packages+=(gnuplot-nox gmic linux-perf time) ;;
    --gimp) packages+=(gimp libgimp2.0-dev xvfb xauth) ;;
    *) echo "setup: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  # (No pipe into grep -q: under pipefail its early exit could fail dpkg-query.)
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [[ $status != "install ok installed" ]]; then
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
