#!/usr/bin/env bash
# Lays out an installation folder and the machine-wide setting "InstallDir" that names it.
# Usage: install-layout.sh INSTALL_DIR BUILD_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
# Searches, pages and settings are the user's own, as the programs make them.
umask 077
dest="$1"
build="$2"

mkdir -p "$dest/Searches/results" "$dest/Channels" "$dest/resources" "$dest/Delivery/User"
if [ ! -f "$dest/Channels/mirrors.ini" ]; then
  port="$(TRAWLIX_HOME="$dest" own_server_port)"
  printf '[Mirrors]\r\nSan Francisco=http://127.0.0.1:%s/wp-bin\r\n' "$port" > "$dest/Channels/mirrors.ini"
fi
# Sounds and the help page, when the build has made them.
for f in "$build"/resources/*.wav "$TRAWLIX_SRC"/resources/*.html; do
  [ -f "$f" ] && cp -f "$f" "$dest/resources/"
done

# The downloader, under the name the gadget starts ("install" replaces the file, so a running
# downloader is not disturbed).
if [ -x "$build/downloader/trawlix-downloader" ]; then
  install -m 0755 "$build/downloader/trawlix-downloader" "$dest/RufoDownloader"
fi

escaped=$(printf '%s' "$dest" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
mkdir -p "$dest/xdg/Marbrook/Nimbra"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n"InstallDir"="%s"\r\n' "$escaped" \
  > "$dest/xdg/Marbrook/Nimbra/machine.reg.tmp"
mv -f "$dest/xdg/Marbrook/Nimbra/machine.reg.tmp" "$dest/xdg/Marbrook/Nimbra/machine.reg"
