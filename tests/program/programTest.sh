#!/bin/bash
# Whole-program behaviour of quillongui under X: exit status, standard error
# and the error boxes, answered with xdotool as a person would.
#   programTest.sh STAGE_DIR CASE
set -u
# An X server of its own: windows, focus and keymap left by other tests
# cannot steer the keys sent here.
if [ -z "${QUILLON_OWN_X:-}" ]; then
    export QUILLON_OWN_X=1
    exec "$(dirname "$0")/../support/own-x-server" 1280x1024x24 "$0" "$@"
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

# Every wait is a deadline on the clock, polled.
wait_for() { # wait_for SECONDS COMMAND...: until COMMAND succeeds; status 1 at the deadline
    local limit=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$limit" ] || return 1
        sleep 0.1
    done
}

running() { kill -0 "$pid" 2>/dev/null; }
ended() { ! running; }

# Waits for a visible window whose title matches exactly; prints its id.
# Gives up early when the program has ended.
wait_window() { # title [seconds]
    local id=
    found() {
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
        [ -n "$id" ] || ! running
    }
    wait_for "${2:-40}" found "$1" && [ -n "$id" ] && echo "$id"
}

# With QUILLON_SHOTS naming a folder, saves the screen there as NAME.png.
shot() { # name
    [ -z "${QUILLON_SHOTS:-}" ] || import -window root "$QUILLON_SHOTS/$1.png" 2>/dev/null || :
}

visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
visible_id() { xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }

press() { # window keys...
    local w=$1
    shift
    xdotool windowfocus --sync "$w" 2>/dev/null || return 0
    xdotool key --clearmodifiers "$@"
}

# A key that reaches a window before it is ready for it is lost, so it is
# sent again until its effect shows, each try waiting longer; the first wait
# is long enough that a slow but working try is not repeated.
press_until() { # "CHECK" window keys...: CHECK is evaluated (a shell condition)
    local check=$1 wait
    shift
    for wait in 5 10 20; do
        press "$@"
        wait_for $wait eval "$check" && return 0
    done
    return 1
}

# Waits for the program to end; sets `status` to its exit status.
wait_exit() {
    wait_for 20 ended || fail "program still running"
    wait "$pid"
    status=$?
    pid=
}

# Answers a box with a key until it closes (or the program ends).
answer() { # window key
    press_until "! visible_id $1 || ended" "$1" "$2" || fail "the box stays open"
}

# Quits through File > Quit's shortcut.
quit() { # window
    press_until ended "$1" ctrl+q || fail "the program does not quit"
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
    answer "$w" Return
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
    press_until "visible 'Error\.\.\.'" "$w" ctrl+a || fail "no \"Error...\" box after the failing refresh"
    box=$(wait_window 'Error\.\.\.')
    shot fatal-error
    answer "$box" Return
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
    answer "$box" Return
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
