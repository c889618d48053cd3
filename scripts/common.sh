# Shared by ./run and ./test: installing what the build needs, and timing stages.

# Debian packages that building and running the Linux program need; the README's install
# line names the same.
TELQUORIN_BUILD_PACKAGES=(
  cmake make g++ pkg-config
  librsvg2-bin          # the icon's bitmaps from the SVG
  qt6-base-dev qt6-qpa-plugins libxcb1-dev
  qtkeychain-qt6-dev libsecret-1-0  # the secret in the desktop's Secret Service
  libwayland-dev qt6-wayland  # the Wayland clipboard's protocol, and Qt's Wayland platform
  libssl-dev            # TLS to the manager
)
# ./run on a machine without a display: a virtual one with a notification area, and its screenshot.
TELQUORIN_VIRTUAL_DISPLAY_PACKAGES=(xvfb xauth trayer xdotool imagemagick)
# What the tests use besides: only ./test installs these.
TELQUORIN_TEST_PACKAGES=(
  lintian               # the Debian package's check
  desktop-file-utils    # desktop-file-validate for the package's desktop entry
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev dpkg-dev
  openbox xclip x11-utils
  # Wayland sessions for the end-to-end test: two compositors (weston offers no data-control),
  # a copier; a session bus with a StatusNotifierItem watcher (and python3-dbus for the test's
  # tray host)
  sway xwayland weston wl-clipboard
  dbus-daemon dbus-bin libglib2.0-bin haskell-status-notifier-item-utils python3-dbus
  # a Secret Service of its own for the keychain's test
  gnome-keyring dbus
)
TELQUORIN_PACKAGES=("${TELQUORIN_BUILD_PACKAGES[@]}" "${TELQUORIN_VIRTUAL_DISPLAY_PACKAGES[@]}"
                    "${TELQUORIN_TEST_PACKAGES[@]}")

# install_packages [more...]: all the packages above and the ones named, as far as they are missing.
install_packages() {
  install_debian_packages "${TELQUORIN_PACKAGES[@]}" "$@"
}

# install_debian_packages package...: installs those of the named Debian packages that are
# missing, after fetching the archive's current lists.
install_debian_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "All packages present."
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

STAGE_NAMES=()
STAGE_SECONDS=()

# stage "name" command...: runs the command, prints and remembers how long it took.
stage() {
  local name="$1"
  shift
  echo
  echo "=== $name"
  local start=$SECONDS
  "$@"
  local took=$((SECONDS - start))
  STAGE_NAMES+=("$name")
  STAGE_SECONDS+=("$took")
  echo "=== $name: ${took}s"
}

print_stage_times() {
  echo
  echo "Stage times:"
  local i total=0
  for i in "${!STAGE_NAMES[@]}"; do
    printf '  %-40s %5ss\n' "${STAGE_NAMES[$i]}" "${STAGE_SECONDS[$i]}"
    total=$((total + STAGE_SECONDS[i]))
  done
  # CI ends a run at 90 minutes: the total shows how close to that the suite has grown.
  printf '  %-40s %5ss (%dm%02ds of 90m)\n' "total" "$total" $((total / 60)) $((total % 60))
}
