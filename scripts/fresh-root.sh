#!/usr/bin/env bash
# Proves that the suite passes on a fresh machine: makes a Debian 12 root with debootstrap (the standard
# set plus git) from the Debian mirror apt is configured with here, copies a clean clone of this
# repository's HEAD into it, and runs the build of scripts/run.sh and then the whole scripts/test.sh
# there, as root, with no bus, display or setting of this machine. Not run by CI, whose run it would
# double. Needs root (debootstrap, chroot, mount).
#
# Usage: scripts/fresh-root.sh [--root DIR] [--cpus LIST] [--times N] [--keep]
#   --root DIR   the root: made there when DIR holds none, reused as it is when it does (its packages
#                already installed), so reruns go quicker; a new folder, removed at the end, when not given
#   --cpus LIST  held to these cores (taskset -c LIST, e.g. 0,1 for a 2-core machine)
#   --times N    scripts/test.sh that many times in a row (1 when not given); stops at the first failure
#   --keep       keeps the new root at the end (a --root DIR is always kept)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir= cpus= times=1 keep=0
while [ $# -gt 0 ]; do
    case $1 in
        --root) dir=$2; keep=1; shift 2 ;;
        --cpus) cpus=$2; shift 2 ;;
        --times) times=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        *) echo "usage: $0 [--root DIR] [--cpus LIST] [--times N] [--keep]" >&2; exit 2 ;;
    esac
done
if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-root: needs root (debootstrap, chroot and mount); run it with sudo" >&2
    exit 2
fi
. "$root/scripts/deps.sh"
ensure_packages "${FRESH_ROOT_PACKAGES[@]}"

# The Debian mirror apt uses here: the first source of the main suite, in either format of apt's lists.
mirror() {
    local f suite=bookworm
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        # deb822: stanzas split by blank lines, each with its URIs and Suites.
        awk -v suite="$suite" '
            BEGIN { RS = ""; FS = "\n" }
            {
                uris = ""; ok = 0; deb = 0
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris); split(uris, u, /[ \t]+/) }
                    if ($i ~ /^Suites:/ && (" " $i " ") ~ (" " suite " ")) ok = 1
                    if ($i ~ /^Types:/ && $i ~ /deb( |$)/) deb = 1
                    if ($i ~ /^Enabled:[ \t]*no/) ok = 0
                }
                if (ok && deb && uris != "") { print u[1]; exit }
            }' "$f"
    done
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
        sed -n "s/^deb \(\[[^]]*\] \)\?\([^ ]*\) $suite .*/\2/p"
}
url=$( (mirror || true) | head -n 1)
[ -n "$url" ] || { echo "fresh-root: apt here names no mirror of Debian 12 (bookworm)" >&2; exit 1; }

if [ -z "$dir" ]; then dir=$(mktemp -d "${TMPDIR:-/var/tmp}/swatchly-root-XXXXXX"); fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
mounted=()
cleanup() {
    local i p
    # What the run left behind in the root, then the mounts, last first.
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$dir" ] && kill -KILL "${p#/proc/}" 2>/dev/null || true
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
    if [ "$keep" = 0 ]; then rm -rf --one-file-system "$dir"; else echo "fresh-root: the root is kept in $dir"; fi
}
trap cleanup EXIT

started=$(date +%s)
made=$dir/var/lib/swatchly-fresh-root # written once debootstrap and the lists are done
if [ ! -e "$made" ] && [ -n "$(ls -A "$dir")" ]; then
    echo "fresh-root: $dir is not empty and holds no finished root: name an empty or new folder" >&2
    keep=1
    exit 1
fi
if [ ! -e "$made" ]; then
    echo "fresh-root: making a Debian 12 root from $url in $dir"
    debootstrap --include=git bookworm "$dir" "$url" >"$dir.debootstrap.log" 2>&1 ||
        { tail -n 30 "$dir.debootstrap.log" >&2; echo "fresh-root: debootstrap failed" >&2; exit 1; }
    rm -f "$dir.debootstrap.log"
    # The same lists as apt here (the updates and security suites too), in place of debootstrap's one line.
    rm -f "$dir/etc/apt/sources.list"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && cp "$f" "$dir$f"
    done
    # As in any chroot: packages install their services but start none.
    printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
    chmod 755 "$dir/usr/sbin/policy-rc.d"
    touch "$made"
    echo "fresh-root: root made in $(( $(date +%s) - started )) s"
else
    echo "fresh-root: reusing the root in $dir"
fi
cp /etc/resolv.conf "$dir/etc/resolv.conf"

mount_in() { # TYPE SOURCE TARGET [OPTION...]
    local type=$1 source=$2 target=$dir$3
    shift 3
    mkdir -p "$target"
    if [ "$type" = bind ]; then mount --bind "$source" "$target"; else mount -t "$type" "$@" "$source" "$target"; fi
    mounted+=("$target")
}
mount_in proc proc /proc
mount_in sysfs sysfs /sys
mount_in bind /dev /dev
mount_in bind /dev/pts /dev/pts
mount_in tmpfs tmpfs /dev/shm -o mode=1777
# A /run of its own: the machine's holds its buses and sessions.
mount_in tmpfs tmpfs /run -o mode=755

# A clean clone of what is committed here, nothing of this checkout's builds or changes.
rm -rf "$dir/srv/swatchly"
git clone --quiet --no-local "$root" "$dir/srv/swatchly"
git -C "$dir/srv/swatchly" checkout --quiet --detach "$(git -C "$root" rev-parse HEAD)"
echo "fresh-root: testing $(git -C "$root" log -1 --format='%h %s' | cut -c1-72)"

held=()
[ -n "$cpus" ] && held=(taskset -c "$cpus")
# As a new root shell there: nothing of this one's environment.
in_root() {
    "${held[@]}" chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb /bin/bash -c "cd /srv/swatchly && $1"
}
# The same with a network of its own, only loopback in it: X servers listen on abstract sockets too,
# which a chroot shares with this machine, so its tests and this machine's X servers would meet.
in_root_alone() {
    unshare --net /bin/bash -c 'ip link set lo up && "$@"' in_root_alone "${held[@]}" chroot "$dir" /usr/bin/env -i \
        HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
        /bin/bash -c "cd /srv/swatchly && $1"
}
step=$(date +%s)
in_root "scripts/run.sh --build-only"
echo "fresh-root: scripts/run.sh --build-only passed in $(( $(date +%s) - step )) s"
# What scripts/test.sh installs first, while the root can reach the mirror.
in_root ". scripts/deps.sh && ensure_test_packages"
for ((run = 1; run <= times; run++)); do
    step=$(date +%s)
    if ! in_root_alone "scripts/test.sh"; then
        echo "fresh-root: scripts/test.sh FAILED (run $run of $times) after $(( $(date +%s) - step )) s" >&2
        exit 1
    fi
    echo "fresh-root: scripts/test.sh passed (run $run of $times) in $(( $(date +%s) - step )) s${cpus:+ on cores $cpus}"
done
