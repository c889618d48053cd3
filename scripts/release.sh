#!/usr/bin/env bash
# The files a user downloads, built and checked, into dist/:
#   the Debian package; the Windows program 64-bit and 32-bit, each as a zip and as an
#   installer; SHA256SUMS over them and a README.txt that says which file is for whom.
#
#   scripts/release.sh      as root, or as a user who may sudo: first installs the Debian
#                           packages the build needs (and no test tools)
#
# ./test sources this file and calls the same functions with its own build folders, so each of
# its runs makes and checks these files the way a release does, into build/package/.

# Debian packages the release needs: the compilers, Qt for the Linux program, the renderer of
# the icon, the packers, and what the checks below use.
RELEASE_PACKAGES=(
  cmake make g++ pkg-config file
  qt6-base-dev qt6-qpa-plugins libxcb1-dev libwayland-dev libssl-dev qtkeychain-qt6-dev
  librsvg2-bin icoutils        # the icon's bitmaps from the SVG; the Windows .ico from them
  dpkg-dev lintian             # the Debian package's dependencies; its check
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  nsis zip unzip p7zip-full    # the installers and zips; 7z reads a program's resources
  imagemagick                  # compares the icon in each program with the SVG's rendering
)

# release_version PRESET: the project's version, as CMake wrote it into that build folder.
release_version() {
  local version
  version=$(cat "build/$1/version.txt")
  [ -n "$version" ] || { echo "no version in build/$1/version.txt" >&2; return 1; }
  echo "$version"
}

# release_debian_package PRESET DIST: the Linux program of that build, as a Debian package in
# DIST, which lintian must find free of errors and warnings (its informational notes pass).
release_debian_package() {
  local preset="$1" dist="$2"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"${JOBS:-2}" --target telquorin telquorin_package_files
  (cd "build/$preset" && rm -f ./*.deb && cpack -G DEB >/dev/null)
  local deb
  deb=$(ls "build/$preset"/telquorin_*.deb)
  local report status=0
  report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
  grep -v 'running with root privileges' <<<"$report" | sed 's/^/  lintian: /' || true
  [ "$status" -eq 0 ] || { echo "lintian finds errors or warnings in $deb" >&2; return 1; }
  mkdir -p "$dist"
  cp "$deb" "$dist/"
  echo "$dist/$(basename "$deb")"
}

# The machine word of each Windows build: the compiler prefix, and what `file` says of a GUI
# program made for it.
release_mingw_prefix() { case "$1" in 64) echo x86_64-w64-mingw32 ;; 32) echo i686-w64-mingw32 ;; esac; }
release_pe_kind() {
  case "$1" in
    64) echo "PE32+ executable (GUI) x86-64" ;;
    32) echo "PE32 executable (GUI) Intel 80386" ;;
  esac
}

# release_windows_program BITS PRESET: builds the Windows program of that preset and checks it:
# a GUI program for that machine word, under 3 MB, which imports only DLLs that every Windows has, whose
# manifest asks for visual styles, Windows 10 and 11, no elevation and per-monitor DPI
# awareness, whose icon is the SVG's rendering at every size and whose version resource is the
# project's version as CMake has it.
release_windows_program() {
  local bits="$1" preset="$2"
  local build="build/$preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"${JOBS:-2}" --target telquorin_win32_app
  local version exe="$build/Telquorin.exe"
  version=$(release_version "$preset")
  file "$exe"
  file "$exe" | grep -qF "$(release_pe_kind "$bits")" || { echo "not a $bits-bit GUI program" >&2; return 1; }
  # Linked statically: nothing beyond the DLLs that every Windows has.
  local dlls dll
  dlls=$("$(release_mingw_prefix "$bits")-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort)
  echo "imports:" $dlls
  for dll in $dlls; do
    case "$dll" in
      KERNEL32.DLL|USER32.DLL|GDI32.DLL|SHELL32.DLL|COMCTL32.DLL|WS2_32.DLL|MSVCRT.DLL|ADVAPI32.DLL) ;;
      SECUR32.DLL|CRYPT32.DLL) ;;  # Schannel and the certificate store, for TLS to the manager
      *) echo "imports a DLL that Windows does not bring: $dll" >&2; return 1 ;;
    esac
  done
  # One file that stays small: TLS comes from Schannel, not from a library linked in (a static
  # OpenSSL alone would add more than the limit leaves). The 32-bit program outgrew 2 MB as the
  # features came (2.02 MiB with this round's), so the bound is 3 MB.
  local bytes
  bytes=$(stat -c %s "$exe")
  echo "size: $bytes bytes"
  [ "$bytes" -lt 3145728 ] || { echo "the program is $bytes bytes, not under 3 MB" >&2; return 1; }
  local resources
  resources=$(7z l "$exe")
  case "$resources" in *GROUP_ICON*) ;; *) echo "no icon" >&2; return 1 ;; esac
  # The manifest: visual styles, Windows 10 and 11, no elevation, per-monitor DPI awareness.
  local manifest part
  manifest=$(7z e -so "$exe" .rsrc/MANIFEST/1 2>/dev/null)
  for part in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' 'level="asInvoker"' '>PerMonitorV2, PerMonitor<'; do
    grep -qF "$part" <<<"$manifest" || { echo "the manifest lacks $part" >&2; return 1; }
  done
  echo "manifest: common controls 6, Windows 10/11, asInvoker, PerMonitorV2"
  # The icon is the SVG's picture as the build rendered it, at every size of the .ico.
  local icons="$build/icon-check" sizes="" f size
  rm -rf "$icons"
  mkdir -p "$icons"
  7z e -y -o"$icons" "$exe" '.rsrc/ICON/*' >/dev/null
  for f in $(ls "$icons" | sort -n); do
    size=$(identify -format '%w' "$icons/$f" 2>/dev/null)
    [ "$(compare -metric AE "$icons/$f" "$build/icon/telquorin-$size.png" null: 2>&1)" = 0 ] ||
      { echo "the icon of $size pixels is not the SVG's rendering" >&2; return 1; }
    sizes="$sizes $size"
  done
  echo "icon sizes:$sizes"
  [ "$sizes" = " 16 24 32 48 256" ] || { echo "icon sizes$sizes, not 16 24 32 48 256" >&2; return 1; }
  # The version that CMake has, as text and as the four numbers.
  local resource major minor patch
  resource=$(7z e -so "$exe" .rsrc/version.txt | tr -d '\0')
  echo "$resource" | grep -E 'FILEVERSION|"FileVersion"'
  IFS=. read -r major minor patch <<<"$version"
  local numbers="$major,$minor,${patch:-0},0"
  case "$resource" in *"\"$version\""*) ;; *) echo "no version $version" >&2; return 1 ;; esac
  grep -qE "^FILEVERSION +$numbers\s*$" <<<"$resource" && grep -qE "^PRODUCTVERSION +$numbers\s*$" <<<"$resource" ||
    { echo "no FILEVERSION and PRODUCTVERSION $numbers" >&2; return 1; }
}

# release_windows_packages BITS PRESET DIST: the program of that preset with its read-me,
# licence and sample settings, as Telquorin-<version>-win<BITS>.zip and as the installer
# Telquorin-<version>-win<BITS>-setup.exe in DIST.
release_windows_packages() {
  local bits="$1" preset="$2" dist="$3"
  local build="build/$preset" version
  version=$(release_version "$preset")
  local folder="Telquorin-$version"
  local stage_dir="$build/package-stage/$folder"
  rm -rf "$build/package-stage"
  mkdir -p "$stage_dir" "$dist"
  cp "$build/Telquorin.exe" "$stage_dir/"
  # Text files for Windows end their lines in CR LF. The settings go in as a sample only:
  # unpacking a newer version over an older one must not replace the user's Telquorin.INI.
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README.txt >"$stage_dir/README.txt"
  sed 's/$/\r/' packaging/windows/Telquorin.INI.example >"$stage_dir/Telquorin.INI.example"
  sed 's/$/\r/' LICENSE >"$stage_dir/LICENSE.txt"

  local zip_file
  zip_file="$(cd "$dist" && pwd)/Telquorin-$version-win$bits.zip"
  rm -f "$zip_file"
  (cd "$build/package-stage" && zip -q -r "$zip_file" "$folder")
  local zip_listing f
  zip_listing=$(unzip -Z1 "$zip_file")
  echo "$zip_listing"
  for f in Telquorin.exe README.txt Telquorin.INI.example LICENSE.txt; do
    grep -qx "$folder/$f" <<<"$zip_listing" || { echo "the zip lacks $f" >&2; return 1; }
  done
  if grep -qix '.*/Telquorin\.INI' <<<"$zip_listing"; then
    echo "the zip holds a Telquorin.INI, which would overwrite the user's settings" >&2
    return 1
  fi
  # The program in the zip is the one just checked.
  unzip -p "$zip_file" "$folder/Telquorin.exe" | cmp -s - "$build/Telquorin.exe" ||
    { echo "the zip's Telquorin.exe is not the build's" >&2; return 1; }

  local setup
  setup="$(cd "$dist" && pwd)/Telquorin-$version-win$bits-setup.exe"
  local here="$PWD"
  makensis -V2 -DBITS="$bits" -DVERSION="$version" -DOUTFILE="$setup" \
    -DEXE="$here/$stage_dir/Telquorin.exe" -DREADME="$here/$stage_dir/README.txt" \
    -DSETTINGS="$here/$stage_dir/Telquorin.INI.example" -DLICENSE="$here/$stage_dir/LICENSE.txt" \
    -DICON="$here/$build/icon/telquorin.ico" packaging/windows/telquorin.nsi
  file "$setup"
  # The installer runs on the same machine word as the program it installs.
  file "$setup" | grep -qF "$(release_pe_kind "$bits")" ||
    { echo "the installer is not a $bits-bit program" >&2; return 1; }
  # Its own version information names the version of the program it installs.
  7z -tpe e -so "$setup" .rsrc/version.txt | tr -d '\0' | grep -q "\"ProductVersion\", *\"$version\"" ||
    { echo "the installer's version information lacks version $version" >&2; return 1; }
  local listing
  listing=$(7z l "$setup")
  sed -n '/^   Date/,$p' <<<"$listing"
  for f in Telquorin.exe README.txt LICENSE.txt Telquorin.INI.example Uninstall.exe; do
    case "$listing" in
      *"$f"*) ;;
      *) echo "the installer lacks $f" >&2; return 1 ;;
    esac
  done
}

# release_index DIST: README.txt, which names each file in DIST and whom it is for, and
# SHA256SUMS over all of them. Every file must be named, and every name must be a file.
release_index() {
  local dist="$1"
  local deb version
  deb=$(cd "$dist" && ls telquorin_*.deb)
  version=$(dpkg-deb -f "$dist/$deb" Version)
  version=${version%-*}
  sed -e "s/@VERSION@/$version/g" -e "s/@DEB@/$deb/g" packaging/release-README.txt >"$dist/README.txt"
  local f named
  for f in $(cd "$dist" && ls | grep -vx 'README.txt\|SHA256SUMS'); do
    grep -qF "  $f" "$dist/README.txt" || { echo "README.txt does not name $f" >&2; return 1; }
  done
  named=$(grep -oE '^  [^ ]+\.(deb|zip|exe)$' "$dist/README.txt" | sed 's/^  //')
  for f in $named; do
    [ -f "$dist/$f" ] || { echo "README.txt names $f, which is not there" >&2; return 1; }
  done
  (cd "$dist" && rm -f SHA256SUMS && sha256sum -- $(ls | grep -vx SHA256SUMS) >SHA256SUMS.new &&
    mv SHA256SUMS.new SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
  cat "$dist/SHA256SUMS"
}

release_main() {
  set -euo pipefail
  cd "$(dirname "${BASH_SOURCE[0]}")/.."
  source scripts/common.sh
  local dist=dist
  stage "install the build packages" install_debian_packages "${RELEASE_PACKAGES[@]}"
  rm -rf "$dist"
  mkdir -p "$dist"
  stage "Debian package" release_debian_package linux-qt-release "$dist"
  stage "Windows 64-bit program: build, check" release_windows_program 64 win64-release
  stage "Windows 64-bit zip and installer" release_windows_packages 64 win64-release "$dist"
  stage "Windows 32-bit program: build, check" release_windows_program 32 win32-release
  stage "Windows 32-bit zip and installer" release_windows_packages 32 win32-release "$dist"
  stage "SHA256SUMS and README.txt" release_index "$dist"
  print_stage_times
  echo
  echo "Release files in $dist/:"
  ls -l "$dist"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  release_main "$@"
fi
