#!/bin/bash
# Prints, per source folder, which other folders its #include lines reach and
# through how many files (a file of folder A including a header of folder B),
# then the reaches that go against the layering below (a folder should use
# only the folders before it in the list).
#
#   bash docs/folder_includes.sh            # the summary
#   bash docs/folder_includes.sh -v         # also the files behind each reach
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
verbose=${1:-}
cd "$root"
folders="platform imaging settings resources water render output host ui app gimp"
rank() { local i=0; for f in $folders; do [[ $f == "$1" ]] && { echo $i; return; }; i=$((i + 1)); done; }
against=""
for from in $folders; do
  [[ -d $from ]] || continue
  line="$from ->"
  for to in $folders; do
    [[ $to == "$from" ]] && continue
    files=$(grep -rlE "^#include \"$to/" "$from" --include='*.h' --include='*.cpp' | sort || true)
    [[ -z $files ]] && continue
    line+=" $to($(wc -l <<<"$files"))"
    if (( $(rank "$to") > $(rank "$from") )) || [[ $from == app && $to != platform ]] ||
      [[ $from == gimp && $to != platform && $to != app ]]; then
      against+=$(printf '\n  %s -> %s: %s' "$from" "$to" "$(tr '\n' ' ' <<<"$files")")
    elif [[ $verbose == -v ]]; then
      detail+=$(printf '\n  %s -> %s: %s' "$from" "$to" "$(tr '\n' ' ' <<<"$files")")
    fi
  done
  echo "$line"
done
if [[ $verbose == -v ]]; then printf '\nWith the layering:%s\n' "${detail:-}"; fi
printf '\nAgainst the layering (%s; app/ uses only platform/, gimp/ only app/ and platform/):%s\n' "${folders// /, }" "${against:- none}"
