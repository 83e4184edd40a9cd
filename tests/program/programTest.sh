#!/bin/bash
# Whole-program behaviour of quillongui under X: exit status, standard error
# and the error boxes, answered with xdotool as a person would.
#   programTest.sh STAGE_DIR CASE
set -u
# An X server of its own: windows, focus and keymap left by other tests
# cannot steer the keys sent here.
if [ -z "${QUILLON_OWN_X:-}" ]; then
    export QUILLON_OWN_X=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
stage=$1
case_name=$2
gui="$stage/bin/quillongui"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$work/stderr" ] && { echo "--- program's standard error:" >&2; cat "$work/stderr" >&2; }
    exit 1
}

# Listing scripts of a test data directory (the working directory's data/
# wins over the installed one).
listing() { # name body
    mkdir -p "$work/cwd/data"
    printf '#!/bin/sh\n%s\n' "$2" >"$work/cwd/data/$1"
    chmod +x "$work/cwd/data/$1"
}

start() { # args...
    (cd "$work/cwd" && exec "$gui" "$@") 2>"$work/stderr" &
    pid=$!
}

# Waits for a visible window whose title matches exactly; prints its id.
wait_window() { # title [seconds]
    local limit=$(( ${2:-40} * 10 )) i=0 id
    while [ $i -lt $limit ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# With QUILLON_SHOTS naming a folder, saves the screen there as NAME.png.
shot() { # name
    [ -z "${QUILLON_SHOTS:-}" ] || import -window root "$QUILLON_SHOTS/$1.png" 2>/dev/null || :
}

visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

press() { # window keys...
    local w=$1
    shift
    xdotool windowfocus "$w" 2>/dev/null
    sleep 0.2
    xdotool key --clearmodifiers "$@"
}

# Waits for the program to end; sets `status` to its exit status.
wait_exit() {
    local i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
    kill -0 "$pid" 2>/dev/null && fail "program still running"
    wait "$pid"
    status=$?
    pid=
}

# Quits through File > Quit's shortcut; asks again while a busy machine has
# not yet given the window the focus.
quit() { # window
    local tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 10 ]; do
        press "$1" ctrl+q
        sleep 1
        tries=$((tries + 1))
    done
}

quiet_listings() {
    listing listUsb 'exit 0'
    listing listDvdDrive 'exit 0'
}

mkdir -p "$work/cwd"
case "$case_name" in
normal-close)
    # Arguments, a help switch among them, are not read.
    quiet_listings
    start --help -v extra
    w=$(wait_window Quillon) || fail "main window never appeared"
    visible Error && fail "an error box appeared"
    quit "$w"
    wait_exit
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    [ -s "$work/stderr" ] && fail "standard error not empty"
    ;;
init-error)
    # The first discovery fails while the window is being built.
    listing listUsb 'echo one; echo two; echo three; exit 3'
    listing listDvdDrive 'exit 0'
    start
    w=$(wait_window 'Error\.\.\.') || fail "no \"Error...\" box"
    visible Quillon && fail "main window shown despite the error"
    shot init-error
    press "$w" Return
    wait_exit
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    [ -s "$work/stderr" ] && fail "standard error not empty"
    ;;
fatal-error)
    # Discovery works at start and fails on the next refresh (Ctrl+A toggles
    # "Show all drive", which refreshes).
    listing listUsb '[ -e ran ] && { echo broken; exit 1; }; : > ran; echo /dev/sdz; echo Stick'
    listing listDvdDrive 'exit 0'
    start
    w=$(wait_window Quillon) || fail "main window never appeared"
    # Every refresh after the first fails, so pressing again while a busy
    # machine has not yet focused the window does no harm.
    box=
    for attempt in 1 2 3 4 5; do
        press "$w" ctrl+a
        box=$(wait_window 'Error\.\.\.' 4) && break
    done
    [ -n "$box" ] || fail "no \"Error...\" box after the failing refresh"
    shot fatal-error
    press "$box" Return
    wait_exit
    [ "$status" = 1 ] || fail "exit status $status, expected 1"
    expected_tail=$(printf "Description: Can't read usb list !\nbroken")
    grep -q "^Error from 'MainPanel.cpp' at line [0-9]*$" "$work/stderr" || fail "standard error lacks the place line"
    [ "$(tail -n 2 "$work/stderr")" = "$expected_tail" ] || fail "standard error lacks the description"
    ;;
missing-locale)
    # An installation without catalogs: the locator says so, then the window opens.
    prefix="$work/prefix"
    mkdir -p "$prefix/bin" "$prefix/share/quillon"
    cp "$gui" "$prefix/bin/"
    cp -r "$stage/share/quillon/data" "$prefix/share/quillon/"
    quiet_listings
    gui="$prefix/bin/quillongui"
    start
    box=$(wait_window Error) || fail "no \"Error\" box for the missing catalog directory"
    visible Quillon && fail "main window shown before the box was closed"
    press "$box" Return
    w=$(wait_window Quillon) || fail "main window never appeared after the box"
    quit "$w"
    wait_exit
    [ "$status" = 0 ] || fail "exit status $status, expected 0"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
