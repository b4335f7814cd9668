#!/bin/sh
# Makes the Wine prefix that each Wine test copies for itself, so wineboot runs once per test run.
# Usage: make-prefix.sh DIR   (DIR/prefix is made; anything there before is removed)
set -eu
rm -rf "$1"
mkdir -p "$1"
dir=$(cd "$1" && pwd) # Wine wants the prefix's path whole
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export WINEPREFIX="$dir/prefix" HOME="$home" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
wineboot --init
# A crash ends the program instead of waiting for a click on Wine's crash dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
# Web and mail addresses alike go to the system's opener (else mail goes to /usr/bin/open first).
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d xdg-open /f
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Mailers /d xdg-open /f
# Monitors as Xinerama tells them: the nested servers' heads of the monitor tests. (With XRandR, Wine
# sees their one output instead.) The test of a change of the screen turns XRandR on in its own prefix.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f
wineserver -w
# The user's folders are links into the home of this run: plain folders instead, so nothing leaks out.
for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
        rm "$link"
        mkdir "$link"
    fi
done
