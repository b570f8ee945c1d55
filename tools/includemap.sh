#!/usr/bin/env bash
# Prints which source folder includes which, and fails when a folder includes one above it.
# Folders from the bottom up; a folder may include its own and lower ranks only. The server and
# the downloader stand beside the window but use only the bottom libraries (up to saved/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

declare -A rank=(
  [platform]=0 [protocol]=0
  [settings]=1
  [saved]=2
  [results]=3
  [search]=4 [dialup]=4
  [ui]=5 [server]=5 [downloader]=5
  [app]=6 [resources]=6
)
# The highest rank a folder may include, where it is lower than the folder's own rank less one.
declare -A ceiling=([server]=2 [downloader]=2)

# Includes between folders of one rank, each allowed one way only: the settings window shows the
# server's sources and the download folder; the server reads the downloader's record of saved pages.
beside=(
  "ui/settings/sourcespage.cpp -> server/"
  "ui/settings/settingswindow.cpp -> downloader/"
  "server/savedpages.cpp -> downloader/"
)

# An entry ending in "/" allows every file of that folder.
allowed() {
  local entry
  for entry in "${beside[@]}"; do
    [[ "$1 -> $2" == "$entry" || ("$entry" == */ && "$1 -> $2" == "$entry"*) ]] && return 0
  done
  return 1
}

folders=()
for f in "${!rank[@]}"; do [[ -d $f ]] && folders+=("$f"); done

declare -A edges=()
failures=()
while IFS=: read -r file _ line; do
  target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
  from=${file%%/*}
  to=${target%%/*}
  [[ -n "${rank[$to]:-}" && "$from" != "$to" ]] || continue
  edges["$from -> $to"]=$((${edges["$from -> $to"]:-0} + 1))
  limit=$((rank[$from] - 1))
  [[ -n "${ceiling[$from]:-}" ]] && limit=${ceiling[$from]}
  if ((rank[$to] > limit)) && ! allowed "$file" "$target"; then
    failures+=("$file includes $target ($from is rank ${rank[$from]}, may use up to rank $limit)")
  fi
done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "[a-z]+/' "${folders[@]}" | sort)

for from in $(printf '%s\n' "${!rank[@]}" | sort); do
  printf '%-10s (rank %d) ->' "$from" "${rank[$from]}"
  for edge in $(printf '%s\n' "${!edges[@]}" | sed 's/ -> /→/' | sort); do
    [[ ${edge%%→*} == "$from" ]] && printf ' %s(%d)' "${edge#*→}" "${edges["$from -> ${edge#*→}"]}"
  done
  printf '\n'
done

if ((${#failures[@]})); then
  printf 'upward include: %s\n' "${failures[@]}" >&2
  exit 1
fi
