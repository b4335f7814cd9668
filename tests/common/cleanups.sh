# Shared by the shell tests: a private folder that goes away with the test, and a stack of commands
# that undo what the test started, run last first whichever way the test ends.
tmp=$(mktemp -d)
cleanups=()
on_exit() {
    local i
    for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
    rm -rf "$tmp"
}
trap on_exit EXIT
