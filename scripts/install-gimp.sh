#!/bin/bash
# Installs the GIMP bridge (nuvra-gimp, with Nuvra.8bf beside it) as a GIMP 2.10
# plug-in: into the user's plug-in folder ($GIMP2_DIRECTORY or
# ~/.config/GIMP/2.10, in plug-ins/nuvra-gimp/), or, run as root, into GIMP's
# system plug-in folder. Usage: scripts/install-gimp.sh [--user | --system] [BUILD_DIR]
# (BUILD_DIR: build/ by default; build it first with scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
where=auto
build="$root/build"
for a in "$@"; do
  case "$a" in
    --user) where=user ;;
    --system) where=system ;;
    -*) echo "install-gimp: unknown option $a" >&2; exit 2 ;;
    *) build=$a ;;
  esac
done
bridge="$build/gimp/nuvra-gimp"
plugin="$build/bin/Nuvra.8bf"
for f in "$bridge" "$plugin"; do
  if [[ ! -f "$f" ]]; then
    echo "install-gimp: $f is missing; build with libgimp2.0-dev installed (scripts/setup.sh --gimp)" >&2
    exit 1
  fi
done
if [[ $where == auto ]]; then
  where=user
  [[ $(id -u) -eq 0 ]] && where=system
fi
if [[ $where == system ]]; then
  # GIMP's own plug-in folder (/usr/lib/gimp/2.0/plug-ins on Debian).
  base="$(gimptool-2.0 --gimpplugindir)/plug-ins"
else
  base="${GIMP2_DIRECTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10}/plug-ins"
fi
dest="$base/nuvra-gimp"
mkdir -p "$dest"
install -m 0755 "$bridge" "$dest/nuvra-gimp"
install -m 0644 "$plugin" "$dest/Nuvra.8bf"
echo "install-gimp: installed into $dest (restart GIMP; Filters > Light and Shadow > Nuvra 2...)"
