# Shared by the boot tests: booting an image in QEMU, and making images.
# Sourced by bash scripts that set QUILLON (the installer), FIXTURES (the
# fixtures folder), BOOT_FILES (the built test bootmgr and bootx64.efi) and
# WORK (a scratch folder they remove).

OVMF_CODE=/usr/share/OVMF/OVMF_CODE_4M.fd
OVMF_VARS=/usr/share/OVMF/OVMF_VARS_4M.fd
PART_OFFSET=1048576
IMAGE_SIZE=64M
# Only stops a hung QEMU; a good boot takes about 0.5 s (BIOS), 4 s (UEFI).
BOOT_LIMIT=${BOOT_LIMIT:-120}

failures=0

note() { printf '%s\n' "$*"; }
fail() {
    printf 'FAIL: %s\n' "$*"
    failures=$((failures + 1))
}
die() {
    printf 'ERROR: %s\n' "$*" >&2
    exit 1
}
finish() {
    if [ "$failures" -ne 0 ]; then
        note "$failures failure(s)"
        exit 1
    fi
    note "all passed"
}

export MTOOLS_SKIP_CHECK=1

# Lines that mean the firmware or a loader reached a dead end and will not get
# further: waiting for them saves the full time-out on the negative controls.
DEAD_ENDS='No bootable device|^boot: |Failed to load|"EFI Internal Shell"|^Shell> |grub rescue>|BOOTMGR FAIL'

# boot MODE IMG NAME [LIMIT]: boots IMG (a snapshot: the file stays as it is)
# under SeaBIOS (MODE bios) or OVMF (MODE uefi), as an IDE disk or, with
# BOOT_BUS=usb, as a USB stick on an xHCI controller, and waits for the OK line, a
# dead end, QEMU's exit or LIMIT seconds. Sets BOOT_STATUS (QEMU's exit
# status, 124 after the time-out), BOOT_SECONDS, BOOT_LOG (the serial output
# without terminal escapes) and BOOT_OK (1 when the OK line came and QEMU
# exited with isa-debug-exit's success status 33).
boot() {
    local mode=$1 img=$2 name=$3 limit=${4:-$BOOT_LIMIT}
    local file ok_line args pid start end status log
    file=$WORK/$(tr -c 'A-Za-z0-9.-' '_' <<<"$name" | sed 's/_$//')
    log=$file.$mode.log
    : >"$log"
    args=(-accel tcg -m 256 -display none -net none -no-reboot
        -serial "file:$log" -device isa-debug-exit,iobase=0xf4,iosize=0x04)
    if [ "${BOOT_BUS:-ide}" = usb ]; then
        args+=(-drive "file=$img,format=raw,if=none,id=stick,snapshot=on"
            -device qemu-xhci -device usb-storage,drive=stick,bootindex=0)
    else
        args+=(-drive "file=$img,format=raw,if=ide,snapshot=on")
    fi
    case "$mode" in
        bios)
            ok_line='BOOTMGR OK'
            # SeaBIOS and syslinux print to the screen; graphics=off sends
            # that to the serial port too, so a failure shows in the log.
            args+=(-machine pc,graphics=off)
            ;;
        uefi)
            ok_line='EFI OK'
            cp "$OVMF_VARS" "$file.vars"
            args+=(-machine q35
                -drive "if=pflash,format=raw,unit=0,readonly=on,file=$OVMF_CODE"
                -drive "if=pflash,format=raw,unit=1,file=$file.vars")
            ;;
        *) die "boot: unknown mode $mode" ;;
    esac
    start=$(date +%s.%N)
    timeout --kill-after=5 "$limit" qemu-system-x86_64 "${args[@]}" </dev/null 2>"$log.stderr" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        if grep -aqE "$DEAD_ENDS" "$log" 2>/dev/null; then
            # Give it a moment to print the rest of the message.
            sleep 0.2
            kill "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
    status=0
    wait "$pid" || status=$?
    end=$(date +%s.%N)
    BOOT_STATUS=$status
    BOOT_SECONDS=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
    BOOT_LOG=$(sed -e 's/\x1b\[[0-9;=?]*[A-Za-z]//g' -e 's/\x1bc//g' -e 's/\r//g' "$log")
    BOOT_OK=0
    if [ "$status" -eq 33 ] && grep -qx "$ok_line" <<<"$BOOT_LOG"; then
        BOOT_OK=1
    fi
}

# The last lines of the boot log, indented, for a failure message.
boot_tail() {
    printf '%s\n' "$BOOT_LOG" | grep -v '^$' | tail -n "${1:-6}" | sed 's/^/    | /'
}

# expect_boot MODE IMG NAME: the image must boot to the OK line.
expect_boot() {
    boot "$1" "$2" "$3"
    if [ "$BOOT_OK" -eq 1 ]; then
        note "ok: $3 boots under $1 in $BOOT_SECONDS s"
    else
        fail "$3 does not boot under $1 (QEMU status $BOOT_STATUS after $BOOT_SECONDS s):"
        boot_tail 12
    fi
    GOOD_SECONDS=$BOOT_SECONDS
}

# expect_no_boot MODE IMG NAME [PATTERN]: the image must not reach the OK
# line; with PATTERN, the log must show that dead end (so the control fails
# for the reason it was made for). Without a dead end to wait for, the time
# allowed is ten times what the good image took, at least 10 s.
expect_no_boot() {
    local limit
    limit=$(awk -v g="${GOOD_SECONDS:-5}" 'BEGIN { l = 10 * g; if (l < 10) l = 10; printf "%d", l + 1 }')
    boot "$1" "$2" "$3" "$limit"
    if [ "$BOOT_OK" -eq 1 ] || grep -qE '^(BOOTMGR OK|EFI OK)$' <<<"$BOOT_LOG"; then
        fail "$3 still boots under $1"
    elif [ -n "${4:-}" ] && ! grep -qE "$4" <<<"$BOOT_LOG"; then
        fail "$3 fails under $1, but not with /$4/ (QEMU status $BOOT_STATUS after $BOOT_SECONDS s):"
        boot_tail 12
    else
        local why
        why=$(grep -oE "${4:-$DEAD_ENDS}" <<<"$BOOT_LOG" | tail -n 1) || true
        if [ -z "$why" ]; then
            if [ "$BOOT_STATUS" -eq 124 ]; then
                why="no OK line within $limit s"
            else
                why="QEMU ended with status $BOOT_STATUS, no OK line"
            fi
        fi
        note "ok: $3 does not boot under $1: $why (after $BOOT_SECONDS s)"
    fi
}

# install ISO IMG [ARGS...]: runs the installer on ISO into a fresh image
# file IMG of IMAGE_SIZE; dies when it fails.
install_image() {
    local iso=$1 img=$2 start end status=0
    shift 2
    rm -f "$img"
    truncate -s "$IMAGE_SIZE" "$img"
    start=$(date +%s.%N)
    "$QUILLON" --noColor "$@" --format "$iso" "$img" >"$img.out" 2>&1 || status=$?
    end=$(date +%s.%N)
    if [ "$status" -ne 0 ]; then
        sed 's/^/    | /' "$img.out" | tail -n 20
        die "quillon exited with $status on $(basename "$iso")"
    fi
    note "installed $(basename "$iso") into $(basename "$img") in $(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }') s"
}

# make_iso NAME [ARGS...]: a fixture ISO with the test loaders in it.
make_iso() {
    local name=$1
    shift
    "$FIXTURES/make-windows-iso" --bootmgr "$BOOT_FILES/bootmgr" --efi "$BOOT_FILES/bootx64.efi" \
        "$@" "$WORK/$name.iso" 2>"$WORK/$name.iso.log" || {
        sed 's/^/    | /' "$WORK/$name.iso.log"
        die "make-windows-iso $* failed"
    }
}

# variant SRC DST: a copy of an image to break for a negative control.
variant() {
    cp --sparse=always "$1" "$2"
}

# The first partition entry's boot flag, as a number.
boot_flag() {
    od -An -tu1 -j446 -N1 "$1" | tr -d ' '
}
