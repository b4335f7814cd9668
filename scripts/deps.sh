# Installs the Debian packages a step needs, once: sourced by run.sh and test.sh.
# Usage: ensure_packages pkg...   (as root, or through sudo)
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "swatchly: installing ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then sudo=(sudo); else
            echo "swatchly: need root or sudo to install: ${missing[*]}" >&2
            return 1
        fi
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -q >&2 || return 1
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" >&2
}

# What building and running the program needs.
BUILD_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-xtest0-dev libgl-dev
                libpipewire-0.3-dev fonts-liberation fonts-dejavu-core xdg-utils
                libwayland-dev libwayland-bin librust-wayland-protocols-dev)
# The test and benchmark libraries, and what the real-X tests drive and read the program with.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xdotool xclip x11-utils x11-xserver-utils imagemagick libxcb-xfixes0-dev openbox xfwm4 feh
               xserver-xephyr)
# The fake desktop portal of the portal tests: a script of Debian's Python on a private session bus.
TEST_PACKAGES+=(python3 python3-dbus python3-gi)
# GNOME and KDE Plasma run headless for the tests of their own screens: the shell, its portal, PipeWire
# and a bus of their own; KWin; a Qt client that shows them a picture as a native Wayland program.
TEST_PACKAGES+=(gnome-shell xdg-desktop-portal xdg-desktop-portal-gnome pipewire wireplumber xwayland dbus-bin
                dbus-daemon kwin-wayland plasma-wayland-protocols qt6-wayland)
# sway (wlroots) and weston run headless for the tests of the screencopy source and of a desktop that
# gives out no pixels at all.
TEST_PACKAGES+=(sway swaybg weston xwayland)
# The accessibility tests walk the program's tree as a screen reader does: the AT-SPI bus and registry,
# and Debian's Python bindings for them (run with the system's python3).
TEST_PACKAGES+=(at-spi2-core python3-pyatspi)
# The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers' runtime.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# The Windows program (cross-built with mingw-w64; googletest for its sources) and Wine to test it;
# without Xinerama's 32-bit library Wine sees one monitor however many the X server has, and without
# XRandR's (and the Render library it needs) it never hears that the screen changed while it runs.
WINDOWS_PACKAGES=(cmake make g++-mingw-w64-i686 googletest)
WINE_PACKAGES=(wine wine32:i386 libxinerama1:i386 libxrandr2:i386 libxrender1:i386)
# The packages: the Debian one (dpkg-shlibdeps, dpkg-buildflags), the Windows installer (makensis), and
# the checks of what they install.
DEB_PACKAGE_PACKAGES=(dpkg-dev file)
WINDOWS_PACKAGE_PACKAGES=(nsis)
PACKAGE_CHECK_PACKAGES=(lintian desktop-file-utils appstream mandoc)
# What scripts/fresh-root.sh makes a fresh Debian root with.
FRESH_ROOT_PACKAGES=(debootstrap)

# Usage: ensure_architecture ARCH   (as root, or through sudo); the next ensure_packages updates the lists.
ensure_architecture() {
    dpkg --print-foreign-architectures | grep -qx "$1" && return 0
    echo "swatchly: adding the $1 architecture" >&2
    if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture "$1"; else sudo dpkg --add-architecture "$1"; fi
}

# Everything scripts/test.sh needs. Wine's 32-bit part runs the Windows installer's test.
ensure_test_packages() {
    ensure_architecture i386 &&
        ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" \
            "${WINE_PACKAGES[@]}" "${DEB_PACKAGE_PACKAGES[@]}" "${WINDOWS_PACKAGE_PACKAGES[@]}" \
            "${PACKAGE_CHECK_PACKAGES[@]}"
}

# Usage: build_swatchly ROOT [TARGET [CMAKE_OPTION...]]   (every target when none is named, or "")
build_swatchly() {
    local root=$1 target=()
    [ -n "${2:-}" ] && target=(--target "$2")
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:3}" >/dev/null &&
        cmake --build "$root/build" -j "$(nproc)" "${target[@]}"
}
