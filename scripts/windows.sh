# The Windows stages of ./test: the cross builds, their tests under Wine on a virtual display,
# the checks of the 32-bit release and its packages. Sourced after common.sh.

# Debian packages these stages use, besides TELQUORIN_PACKAGES.
WINDOWS_PACKAGES=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 xvfb xdotool xclip imagemagick
  nsis zip unzip p7zip-full
)

WINE=/usr/lib/wine/wine64
WINDOWS_VERSION=1.8

# What these stages start, so that the end of ./test stops exactly these.
XVFB_PID=""
WINE_STARTED=""
E2E_PIDS=()

windows_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$WINE_STARTED" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}

# Starts Xvfb on the first display number that nobody uses and exports DISPLAY.
start_display() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      echo "Xvfb on $DISPLAY (pid $XVFB_PID)"
      return 0
    fi
    XVFB_PID=""  # someone else took the number at the same moment
  done
  echo "no free display number" >&2
  return 1
}

# One Wine prefix under build/ for the whole run; its first start takes a while. Windows get
# no window manager here, so Wine draws their frames itself instead of waiting for one.
start_wine() {
  export WINEPREFIX="$PWD/build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  WINE_STARTED=1
  wineserver -p
  "$WINE" wineboot -u >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
}

windows_build_64() {
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 -j"$JOBS"
}

windows_unit_tests() {
  [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ] || start_display
  [ -n "$WINE_STARTED" ] || start_wine
  ctest --test-dir build/win64 --output-on-failure
}

windows_release_32() {
  cmake --preset win32-release >/dev/null
  cmake --build --preset win32-release -j"$JOBS" --target telquorin_win32_app
  local exe=build/win32-release/Telquorin.exe
  file "$exe"
  file "$exe" | grep -q "PE32 executable (GUI) Intel 80386" || { echo "not a 32-bit GUI program" >&2; return 1; }
  # Linked statically: nothing beyond the DLLs that every Windows has.
  local dlls
  dlls=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort)
  echo "imports:" $dlls
  local dll
  for dll in $dlls; do
    case "$dll" in
      KERNEL32.DLL|USER32.DLL|GDI32.DLL|SHELL32.DLL|COMCTL32.DLL|WS2_32.DLL|MSVCRT.DLL|ADVAPI32.DLL) ;;
      *) echo "imports a DLL that Windows does not bring: $dll" >&2; return 1 ;;
    esac
  done
  # The icon and the version 1.8 are in its resources.
  local resources version
  resources=$(7z l "$exe")
  case "$resources" in *GROUP_ICON*) ;; *) echo "no icon" >&2; return 1 ;; esac
  version=$(7z e -so "$exe" .rsrc/version.txt | tr -d '\0')
  echo "$version" | grep -E 'FILEVERSION|"FileVersion"'
  case "$version" in *'"1.8"'*) ;; *) echo "no version 1.8" >&2; return 1 ;; esac
}

windows_package() {
  local out=build/package
  local stage_dir="$out/Telquorin-$WINDOWS_VERSION"
  rm -rf "$out"
  mkdir -p "$stage_dir"
  cp build/win32-release/Telquorin.exe "$stage_dir/"
  # Text files for Windows end their lines in CR LF.
  sed 's/$/\r/' packaging/windows/README.txt >"$stage_dir/README.txt"
  sed 's/$/\r/' packaging/windows/Telquorin.INI >"$stage_dir/Telquorin.INI"

  local zip_file="$PWD/$out/Telquorin-$WINDOWS_VERSION-win32.zip"
  (cd "$out" && zip -q -r "$zip_file" "Telquorin-$WINDOWS_VERSION")
  unzip -l "$zip_file"

  local setup="$PWD/$out/Telquorin-$WINDOWS_VERSION-setup.exe"
  makensis -V2 -DVERSION="$WINDOWS_VERSION" -DOUTFILE="$setup" \
    -DEXE="$PWD/$stage_dir/Telquorin.exe" -DREADME="$PWD/$stage_dir/README.txt" \
    -DSETTINGS="$PWD/$stage_dir/Telquorin.INI" -DICON="$PWD/platform/win32/telquorin.ico" \
    packaging/windows/telquorin.nsi
  file "$setup"
  7z l "$setup" | sed -n '/^   Date/,$p'
  local listing
  listing=$(7z l "$setup")
  local f
  for f in Telquorin.exe README.txt Telquorin.INI Uninstall.exe; do
    case "$listing" in
      *"$f"*) ;;
      *) echo "installer lacks $f" >&2; return 1 ;;
    esac
  done
}
