#!/usr/bin/env bash
# Builds the libraries the Windows program links (besides Qt, which comes
# ready-built in ../shared/qt6-mingw) for MinGW-w64 from Debian's own source
# packages, into a per-machine cache:
#   zlib, libspng (PNG), libjpeg-turbo, simdjson, GoogleTest, and the
#   header-only nlohmann/json and cpp-httplib (the tests' fake peers).
# A library already built from the same source version is skipped, so a
# second run takes seconds. Prints the install prefix on its last line.
#
# usage: scripts/windows-deps.sh
# OMBRIX_WINDOWS_DEPS sets the cache folder (default ~/.cache/ombrix/windows-deps).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

cache=${OMBRIX_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrix/windows-deps}
prefix="$cache/prefix"
mkdir -p "$cache/src" "$cache/build" "$cache/stamps" "$prefix"

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

source scripts/lib/packages.sh
ensure_packages g++-mingw-w64-x86-64-posix cmake ninja-build nasm dpkg-dev

# Source entries next to the machine's own binary ones for Debian's
# archives: the same mirrors, suites, components and keys, only the type
# differs. Other vendors' repositories often serve no sources.
derived=/etc/apt/sources.list.d/ombrix-deb-src.sources
add_source_entries() {
  local entries=""
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] || continue
    [ "$file" = "$derived" ] && continue
    # deb822 stanzas whose types include deb but not deb-src
    entries+=$(awk '
      BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; has_src = 0; out = ""
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^#/) continue
          if ($i ~ /^Types:/) { types = $i; if ($i ~ /deb-src/) has_src = 1; continue }
          out = out $i "\n"
        }
        if (types ~ /(^Types:| )deb( |$)/ && !has_src && out ~ /URIs:[^\n]*debian/)
          printf "Types: deb-src\n%s\n", out
      }' "$file")
  done
  local list
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$list" ] || continue
    # one-line entries: "deb [options] URI suite components..."
    entries+=$(awk '$1 == "deb" && /debian/ {
        uri = 2; if ($2 ~ /^\[/) { for (uri = 2; uri <= NF && $uri !~ /\]$/; uri++); uri++ }
        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $uri, $(uri + 1)
        for (i = uri + 2; i <= NF; i++) printf " %s", $i
        printf "\n\n"
      }' "$list")
  done
  [ -n "$entries" ] || { echo "no apt sources to derive source entries from" >&2; exit 1; }
  printf '%s\n' "$entries" | $SUDO tee "$derived" >/dev/null
  $SUDO apt-get update
}

# The source versions apt offers for a source package, newest first.
source_versions() {
  local -a all
  mapfile -t all < <(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u)
  # insertion sort by dpkg's ordering, which knows epochs and tildes
  local i j t
  for ((i = 1; i < ${#all[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${all[j]}" gt "${all[j - 1]}" || break
      t=${all[j]}
      all[j]=${all[j - 1]}
      all[j - 1]=$t
    done
  done
  [ ${#all[@]} -eq 0 ] || printf '%s\n' "${all[@]}"
}

# Source entries are added once, when apt offers no source packages yet.
ensure_sources() {
  if [ -z "$(source_versions zlib)" ]; then add_source_entries; fi
  if [ -z "$(source_versions zlib)" ]; then
    echo "apt offers no source packages even with $derived" >&2
    exit 1
  fi
}

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOMBRIX_MINGW_ROOTS="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix")

# with_cmake TREE NAME [cmake options...]: configures, builds and installs.
with_cmake() {
  local tree=$1 name=$2
  shift 2
  local log="$cache/build/$name.log"
  { cmake -S "$tree" -B "$cache/build/$name" "${cmake_common[@]}" "$@" &&
    cmake --build "$cache/build/$name" &&
    cmake --install "$cache/build/$name"; } >"$log" 2>&1 || { tail -n 30 "$log"; exit 1; }
}

# zlib by hand: Debian's source leaves out the Windows resource file its
# CMake build wants for the DLL, and only the static library is needed.
zlib_by_hand() {
  local tree=$1
  local out="$cache/build/zlib"
  mkdir -p "$out" "$prefix/include" "$prefix/lib"
  local c
  for c in "$tree"/*.c; do
    x86_64-w64-mingw32-gcc-posix -O2 -I"$tree" -c "$c" -o "$out/$(basename "$c" .c).o"
  done
  rm -f "$prefix/lib/libz.a"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libz.a" "$out"/*.o
  cp "$tree/zlib.h" "$tree/zconf.h" "$prefix/include/"
  # libspng's pkg-config file requires zlib's
  mkdir -p "$prefix/lib/pkgconfig"
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$tree/zlib.h")
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$prefix" "$version" >"$prefix/lib/pkgconfig/zlib.pc"
}

# build NAME SOURCE-PACKAGE BUILDER [arguments...]: fetches the newest
# source the mirror serves (a suite's newest may be listed and not served)
# and runs BUILDER on its tree, unless that version is built already.
build() {
  local name=$1 package=$2 builder=$3
  shift 3
  ensure_sources
  local stamp="$cache/stamps/$name" src="$cache/src/$name" version="" v
  for v in $(source_versions "$package"); do
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$v" ]; then
      echo "== $name $v: built already"
      return
    fi
    rm -rf "$src"
    mkdir -p "$src"
    if (cd "$src" && apt-get source --only-source -qq "$package=$v" >/dev/null 2>&1); then
      version=$v
      break
    fi
  done
  [ -n "$version" ] || { echo "no source of $package could be fetched" >&2; exit 1; }
  echo "== $name $version: building"
  rm -rf "$cache/build/$name"
  mkdir -p "$cache/build"
  local tree
  tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d | head -n1)
  "$builder" "$tree" "$name" "$@"
  rm -rf "$src" "$cache/build/$name"
  echo "$version" >"$stamp"
}

build zlib zlib zlib_by_hand
build libspng libspng with_cmake -DSPNG_SHARED=ON -DSPNG_STATIC=ON -DBUILD_EXAMPLES=OFF
build libjpeg-turbo libjpeg-turbo with_cmake -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF
build simdjson simdjson with_cmake -DSIMDJSON_DEVELOPER_MODE=OFF -DBUILD_SHARED_LIBS=OFF
build googletest googletest with_cmake -DBUILD_SHARED_LIBS=OFF
build nlohmann-json nlohmann-json3 with_cmake -DJSON_BuildTests=OFF
build cpp-httplib cpp-httplib with_cmake -DHTTPLIB_REQUIRE_OPENSSL=OFF -DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF \
  -DHTTPLIB_USE_ZLIB_IF_AVAILABLE=OFF -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF

echo "$prefix"
