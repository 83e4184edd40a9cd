# shellcheck shell=bash
# Booting the lab's guest (made by make-guest) under QEMU and talking to it
# over its serial console. Sourced by bash scripts (tests/lab/lab-test,
# benchmarks/lab-usb) that define die and note.
#
#   guest_start DIR GUEST LIMIT APPEND [QEMU ARGS...]
#       boots GUEST (make-guest's output folder) in the background with the
#       system disk, the console and the monitor on FIFOs in DIR, extra
#       kernel parameters APPEND and the given devices; at most LIMIT seconds.
#   guest_wait ANSWER    polls the console until the guest prints its result
#       line or QEMU ends, calling ANSWER NAME for each "LAB REQUEST NAME";
#       sets GUEST_RESULT (the "LAB RESULT: ..." line, empty if none).
#   guest_stop           waits for the guest to power off; sets GUEST_STATUS.
#   guest_console        the console so far, without terminal escapes.
#   guest_answer NAME    tells the guest its request NAME was done.
#   guest_monitor CMD    sends CMD to QEMU's monitor.
#   guest_report SECONDS  after guest_stop: the guest's result lines, and a
#       failure unless its result line says it had none.
#   monitor_refusals     a failure for each command QEMU's monitor refused.
#   make_lab_dvd ISO     the lab's DVD: the fixture medium with the boot
#       tests' loaders and a 48 MiB sources/filler.bin, so that a copy can be
#       stopped midway (needs boot-lib.sh's make_iso and WORK).
# GUEST_PID is QEMU's process while it runs, for the caller's clean-up.

GUEST_PID=

guest_start() {
    local dir=$1 guest=$2 limit=$3 append=$4
    shift 4
    GUEST_DIR=$dir
    : >"$dir/console.log"
    mkfifo "$dir/con.in" "$dir/con.out" "$dir/mon.in" "$dir/mon.out"
    timeout --kill-after=5 "$limit" qemu-system-x86_64 -accel tcg -cpu max -M q35 -smp 2 -m "${GUEST_MEMORY:-768}" \
        -nodefaults -display none -no-reboot -net none \
        -kernel "$guest/vmlinuz" -initrd "$guest/initrd.cpio" \
        -append "console=ttyS0 panic=-1 loglevel=4${append:+ $append}" \
        -chardev pipe,id=con,path="$dir/con" -serial chardev:con \
        -chardev pipe,id=mon,path="$dir/mon" -mon chardev=mon,mode=readline \
        -drive file="$guest/system.img",if=none,id=sys,format=raw \
        -device virtio-blk-pci,drive=sys,serial=LABSYSTEM \
        "$@" </dev/null 2>"$dir/qemu.stderr" &
    GUEST_PID=$!
    # Read-write opens of the FIFOs never block; QEMU holds the other ends.
    exec 7<>"$dir/con.in" 8<>"$dir/mon.in"
    cat <"$dir/con.out" >>"$dir/console.log" &
    cat <"$dir/mon.out" >"$dir/monitor.log" &
}

guest_console() { sed -e 's/\x1b\[[0-9;=?]*[A-Za-z]//g' -e 's/\r//g' "$GUEST_DIR/console.log"; }
guest_monitor() { printf '%s\n' "$*" >&8; }
guest_answer() { printf 'go %s\n' "$1" >&7; }

guest_wait() {
    local answer=$1 handled=0 requests
    GUEST_RESULT=
    while kill -0 "$GUEST_PID" 2>/dev/null; do
        mapfile -t requests < <(guest_console | grep -ao 'LAB REQUEST [a-z0-9-]*' | cut -d' ' -f3)
        while [ "$handled" -lt "${#requests[@]}" ]; do
            "$answer" "${requests[$handled]}"
            handled=$((handled + 1))
        done
        GUEST_RESULT=$(guest_console | grep -ao 'LAB RESULT: .*' | head -n 1) || true
        [ -z "$GUEST_RESULT" ] || return 0
        sleep 0.2
    done
    GUEST_RESULT=$(guest_console | grep -ao 'LAB RESULT: .*' | head -n 1) || true
}

guest_stop() {
    # After the result line the guest only syncs and powers off.
    for _ in $(seq 50); do kill -0 "$GUEST_PID" 2>/dev/null || break; sleep 0.2; done
    GUEST_STATUS=0
    wait "$GUEST_PID" || GUEST_STATUS=$?
    GUEST_PID=
    exec 7>&- 8>&-
    wait
}

guest_report() {
    local seconds=$1
    guest_console | grep -a '^LAB \(ok\|FAIL\|  \|devices\)' || true
    case "$GUEST_RESULT" in
        "LAB RESULT: failures=0 "*) note "ok: the guest's checks passed ($GUEST_RESULT) after $seconds s" ;;
        "") fail "the guest gave no result line (QEMU status $GUEST_STATUS after $seconds s); its last lines:"
            guest_console | grep -v '^$' | tail -n 25 | sed 's/^/    | /'
            sed 's/^/    | /' "$GUEST_DIR/qemu.stderr" ;;
        *) fail "the guest's checks: $GUEST_RESULT" ;;
    esac
}

monitor_refusals() {
    # The monitor echoes each command after its prompt, and answers drive_add "OK".
    if sed -e 's/\x1b\[[0-9;=?]*[A-Za-z]//g' -e 's/\r/\n/g' "$GUEST_DIR/monitor.log" |
        grep -avE '^(\(qemu\).*|OK|QEMU .* monitor .*|)$' >"$GUEST_DIR/monitor.errors"; then
        fail "QEMU's monitor refused a command:"
        sed 's/^/    | /' "$GUEST_DIR/monitor.errors"
    fi
}

make_lab_dvd() {
    local iso=$1 tree=$WORK/dvd-tree
    make_iso lab-normal
    xorriso -osirrox on -indev "$WORK/lab-normal.iso" -extract / "$tree" >/dev/null 2>&1 ||
        die "cannot unpack the fixture ISO"
    chmod -R u+w "$tree"
    head -c 48M /dev/urandom >"$tree/sources/filler.bin"
    genisoimage -quiet -iso-level 3 -J -joliet-long -D -input-charset utf-8 -udf -allow-limited-size \
        -V CCCOMA_X64FRE_EN-US_DV9 -o "$iso" "$tree" 2>/dev/null || die "genisoimage failed"
    rm -rf "$tree" "$WORK/lab-normal.iso"
}
