#!/usr/bin/env bash
# Packs the MinGW-w64 Windows build into dist/ombrix-recorder-windows-x64.zip:
# stripped copies of both programs, the Qt DLLs and plugins they load, Qt's
# Portuguese texts, the MinGW runtime, libspng, assets, the README and the
# license texts. Before zipping, every DLL a shipped .exe or .dll imports
# must either be in the package or be part of Windows; a missing one fails
# here, by name, instead of on the user's machine.
#
# usage: scripts/package-windows.sh [BUILD_DIR]      (default build/windows)
# OMBRIX_QT_MINGW names the Qt folder (default ../shared/qt6-mingw) and
# OMBRIX_WINDOWS_DEPS the libraries' cache, as in scripts/windows-deps.sh.
set -euo pipefail
arg=${1:-}
cd "$(dirname "$0")/.."
build=build/windows
[ -n "$arg" ] && build=$(cd "$OLDPWD" && realpath -m -- "$arg")
qt=${OMBRIX_QT_MINGW:-../shared/qt6-mingw}
deps=${OMBRIX_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/ombrix/windows-deps}
name=ombrix-recorder-windows-x64
stage=dist/$name
zip=dist/$name.zip
die() { echo "package-windows: $*" >&2; exit 1; }

# The cross tools, and the packages whose texts go into the zip: Qt's
# translations and the Debian copyright files of what is shipped.
source scripts/lib/packages.sh
ensure_packages g++-mingw-w64-x86-64-posix qt6-translations-l10n libqt6core6 zlib1g libspng0 libjpeg62-turbo \
  libsimdjson14 nlohmann-json3-dev

for exe in ombrix-recorder ombrix-recorder-cli; do
  [ -f "$build/src/$exe.exe" ] || die "$build/src/$exe.exe is missing: build the Windows program first"
done
[ -f "$qt/bin/Qt6Core.dll" ] || die "no Qt for MinGW in $qt (set OMBRIX_QT_MINGW)"
[ -f "$deps/prefix/lib/libspng.dll" ] || die "no libspng.dll in $deps/prefix/lib: run scripts/windows-deps.sh"
runtime() { # the compiler's own copy of a runtime DLL
  local path
  path=$(x86_64-w64-mingw32-g++-posix -print-file-name="$1")
  [ -f "$path" ] || die "the compiler does not know $1"
  echo "$path"
}

rm -rf "$stage" "$zip"
mkdir -p "$stage"/{platforms,styles,tls,imageformats,translations,LICENSES}
cp "$build"/src/ombrix-recorder{,-cli}.exe "$stage/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do cp "$qt/bin/$dll.dll" "$stage/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$qt/plugins/tls/qschannelbackend.dll" "$stage/tls/"
# The window's icon is assets\icon.ico, and Qt reads .ico through a plugin.
cp "$qt/plugins/imageformats/qico.dll" "$stage/imageformats/"
# Only qtbase's catalog: the program loads it by name, and qt_pt_BR.qm
# merely points at it and at qtmultimedia's, which is not shipped.
cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$stage/translations/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do cp "$(runtime "$dll")" "$stage/"; done
cp "$deps/prefix/lib/libspng.dll" "$stage/"
cp -r assets "$stage/assets"
# Plain text for Notepad: CRLF line ends.
for text in README-windows.txt THIRD-PARTY.txt; do
  sed 's/\r$//; s/$/\r/' "packaging/windows/$text" >"$stage/$text"
done
chmod -R u+w "$stage"
# The build keeps its debug information; only the copies lose it.
find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip {} +

# license NAME FILE...: the texts of one component, under LICENSES\NAME.
license() {
  local dir="$stage/LICENSES/$1" file target
  shift
  mkdir -p "$dir"
  for file; do
    [ -f "$file" ] || die "license text $file is missing"
    target=$(basename "$file")
    [[ $target == *.txt || $target == *.md ]] || target+=.txt
    cp "$file" "$dir/$target"
  done
}
# listed COMPONENT VERSION: THIRD-PARTY.txt must name the version shipped.
listed() {
  grep -qF -- "$2" packaging/windows/THIRD-PARTY.txt ||
    die "THIRD-PARTY.txt does not name $1 $2, the version in the package: update it"
}
doc=/usr/share/doc
license Qt "$qt"/LICENSES/* "$doc/libqt6core6/copyright"
listed Qt "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' "$qt/lib/cmake/Qt6Core/Qt6CoreConfigVersionImpl.cmake")"
license Qt-translations "$doc/qt6-translations-l10n/copyright"
listed "Qt's translations" "$(dpkg-query -W -f='${Version}' qt6-translations-l10n)"
# The libraries from the cache: built from Debian's sources, so the
# matching Debian package's copyright file is their license text.
for entry in zlib:zlib1g libspng:libspng0 libjpeg-turbo:libjpeg62-turbo simdjson:libsimdjson14 \
  nlohmann-json:nlohmann-json3-dev; do
  lib=${entry%%:*} pkg=${entry#*:}
  built=$(cat "$deps/stamps/$lib" 2>/dev/null) || die "no build stamp for $lib: run scripts/windows-deps.sh"
  listed "$lib" "$built"
  text_from=$(dpkg-query -W -f='${source:Version}' "$pkg")
  [ "$text_from" = "$built" ] ||
    echo "package-windows: warning: $lib was built from $built, its copyright file is from $text_from" >&2
  license "$lib" "$doc/$pkg/copyright"
done
license libjpeg-turbo "$deps/prefix/share/doc/libjpeg-turbo/LICENSE.md" "$deps/prefix/share/doc/libjpeg-turbo/README.ijg"
license simdjson /usr/share/common-licenses/Apache-2.0
# The GCC runtime's copyright file carries the Runtime Library Exception.
license gcc-runtime "$doc/gcc-mingw-w64-x86-64-posix-runtime/copyright" /usr/share/common-licenses/GPL-3
listed "the GCC runtime" "$(dpkg-query -W -f='${Version}' gcc-mingw-w64-x86-64-posix-runtime)"
license winpthreads "$doc/mingw-w64-x86-64-dev/copyright"
listed winpthreads "$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"

# Windows' own DLLs among the imports, lower case without ".dll"; the
# api-ms-win-* names are Windows' API sets. Anything else must be shipped
# beside the programs, where Windows looks for it (plugins included).
system_dlls=(advapi32 authz bcrypt comdlg32 crypt32 d3d9 d3d11 dnsapi dwmapi dwrite dxgi gdi32 imm32 iphlpapi
  kernel32 mpr msvcrt netapi32 ole32 oleaut32 secur32 shcore shell32 shlwapi user32 userenv uxtheme version
  winhttp winmm ws2_32 wtsapi32)
shipped=" $(find "$stage" -maxdepth 1 -name '*.dll' -printf '%f\n' | tr '[:upper:]' '[:lower:]' | tr '\n' ' ') "
unresolved=()
while IFS= read -r -d '' binary; do
  headers=$(x86_64-w64-mingw32-objdump -p "$binary") || die "cannot read ${binary#"$stage"/}"
  mapfile -t imports < <(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers")
  for dll in "${imports[@]}"; do
    [[ $dll == api-ms-win-* || $shipped == *" $dll "* || " ${system_dlls[*]} " == *" ${dll%.dll} "* ]] ||
      unresolved+=("${binary#"$stage"/} imports $dll")
  done
done < <(find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -print0 | sort -z)
if [ ${#unresolved[@]} -gt 0 ]; then
  printf '  %s\n' "${unresolved[@]}" >&2
  die "DLLs neither shipped nor part of Windows: ship them, or add Windows' own to system_dlls above"
fi

(cd dist && python3 -m zipfile -c "$name.zip" "$name")
files=$(find "$stage" -type f | wc -l)
echo "$PWD/$zip: $(numfmt --to=iec-i --suffix=B --format=%.1f "$(stat -c %s "$zip")"), $files files"
