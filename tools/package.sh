#!/usr/bin/env bash
# Builds the Debian package trawlix_VERSION_ARCH.deb with the release preset and prints its path.
# Only what the package holds is built (no tests, no benchmarks), with Debian's hardening flags.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
cd "$TRAWLIX_SRC"

bash tools/setup.sh >&2

# Debian's hardening flags, without its -g and -O2: the preset chooses optimisation, and the
# package is stripped anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags="$(printf '%s' "$cxxflags" | sed -e 's/\(^\| \)-g\( \|$\)/ /g' -e 's/\(^\| \)-O2\( \|$\)/ /g')"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# The package installs below /usr (and /etc). The install step must not build the whole tree.
cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" >&2
cmake --build --preset release --target trawlix_dist >&2

rm -f build/release/packages/trawlix_*.deb
(cd build/release && cpack -G DEB --config CPackConfig.cmake) >&2
deb="$(ls build/release/packages/trawlix_*.deb)"
echo "package: $deb" >&2
echo "$TRAWLIX_SRC/$deb"
