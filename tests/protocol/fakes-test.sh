#!/bin/sh
# Checks that the test stand-ins in tests/fakes do what their header comments
# say, since the installation tests trust their records byte for byte.
# Usage: fakes-test.sh FAKES_DIR
set -u
fakes=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_bytes NAME EXPECTED_FILE ACTUAL_FILE
expect_bytes() {
    cmp -s -- "$2" "$3" || {
        fail "$1: bytes differ"
        od -c -- "$2" | sed 's/^/  expected /' >&2
        od -c -- "$3" | sed 's/^/  actual   /' >&2
    }
}

# expect_status NAME EXPECTED ACTUAL
expect_status() {
    [ "$2" = "$3" ] || fail "$1: exit status $3, expected $2"
}

nl='
'
cafe=$(printf 'caf\303\251')
tricky_args() {
    "$@" 'two words' "it's" 'say "hi"' '$HOME' '`id`' "line1${nl}line2" '' ' ' ';' "$cafe" '-x'
}

# Arguments survive byte for byte, the empty one included.
tricky_args printf '%s\0' >"$tmp/args.expected"
FAKE_QUILLON_ARGS=$tmp/args tricky_args "$fakes/quillon"
expect_status "quillon, no output" 0 $?
expect_bytes "quillon records tricky arguments" "$tmp/args.expected" "$tmp/args"

# No arguments gives an empty record, not one empty argument.
FAKE_QUILLON_ARGS=$tmp/none "$fakes/quillon"
[ -f "$tmp/none" ] && [ ! -s "$tmp/none" ] || fail "quillon without arguments: record not empty"
FAKE_QUILLON_ARGS=$tmp/one "$fakes/quillon" ''
printf '\0' >"$tmp/one.expected"
expect_bytes "quillon with one empty argument" "$tmp/one.expected" "$tmp/one"

# The output is replayed unchanged: CR LF, a NUL, a last line without an end.
printf '10%%\r\npulse\n\nCopying \0 files\n\377 bytes\nlast' >"$tmp/out"
FAKE_QUILLON_OUTPUT=$tmp/out "$fakes/quillon" >"$tmp/got"
expect_bytes "quillon replays output" "$tmp/out" "$tmp/got"

# The same bytes when slowed down, and the pauses come between the lines.
start=$(date +%s%N)
FAKE_QUILLON_OUTPUT=$tmp/out FAKE_QUILLON_DELAY=0.1 "$fakes/quillon" >"$tmp/slow"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
expect_bytes "quillon replays output slowly" "$tmp/out" "$tmp/slow"
# Six lines, five pauses of 100 ms.
[ "$elapsed_ms" -ge 500 ] || fail "quillon with a delay took only $elapsed_ms ms"

# Paused before every other line only: a pause less, the same bytes.
start=$(date +%s%N)
FAKE_QUILLON_OUTPUT=$tmp/out FAKE_QUILLON_DELAY=0.2 FAKE_QUILLON_DELAY_EVERY=2 "$fakes/quillon" >"$tmp/pairs"
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
expect_bytes "quillon replays output in pairs" "$tmp/out" "$tmp/pairs"
# Six lines: pauses before the third and the fifth.
[ "$elapsed_ms" -ge 400 ] || fail "quillon paused every other line took only $elapsed_ms ms"

printf 'a\nb\n' >"$tmp/ended"
FAKE_QUILLON_OUTPUT=$tmp/ended FAKE_QUILLON_DELAY=0.01 "$fakes/quillon" >"$tmp/ended.got"
expect_bytes "quillon slowly, last line ended" "$tmp/ended" "$tmp/ended.got"

# Standard error comes from its own file.
printf 'warning\n' >"$tmp/err"
FAKE_QUILLON_STDERR=$tmp/err FAKE_QUILLON_OUTPUT=$tmp/ended "$fakes/quillon" >"$tmp/o" 2>"$tmp/e"
expect_bytes "quillon standard error" "$tmp/err" "$tmp/e"
expect_bytes "quillon standard output beside standard error" "$tmp/ended" "$tmp/o"

# Exit status, and death by a signal after the output.
FAKE_QUILLON_EXIT=3 "$fakes/quillon"
expect_status "quillon exit status" 3 $?
FAKE_QUILLON_OUTPUT=$tmp/ended FAKE_QUILLON_SIGNAL=KILL FAKE_QUILLON_EXIT=3 "$fakes/quillon" >"$tmp/killed"
expect_status "quillon killed" 137 $?
expect_bytes "quillon output before the signal" "$tmp/ended" "$tmp/killed"

# --inspect: the facts file, its exit status, its delay and a line per call.
printf 'windows=11\nneededDiskBytes=1048576\n' >"$tmp/facts"
FAKE_QUILLON_INSPECT=$tmp/facts FAKE_QUILLON_INSPECT_CALLS=$tmp/calls FAKE_QUILLON_INSPECT_ARGS=$tmp/iargs \
    FAKE_QUILLON_ARGS=$tmp/not-written "$fakes/quillon" --forGui --inspect 'a b.iso' >"$tmp/facts.got"
expect_status "quillon --inspect" 0 $?
expect_bytes "quillon --inspect prints the facts" "$tmp/facts" "$tmp/facts.got"
printf '%s\0' --forGui --inspect 'a b.iso' >"$tmp/iargs.expected"
expect_bytes "quillon --inspect records its arguments" "$tmp/iargs.expected" "$tmp/iargs"
[ ! -e "$tmp/not-written" ] || fail "quillon --inspect recorded itself as an installation"
printf 'failure=notWindows\nmessage=no install.wim\n' >"$tmp/refused"
start=$(date +%s%N)
FAKE_QUILLON_INSPECT=$tmp/refused FAKE_QUILLON_INSPECT_EXIT=3 FAKE_QUILLON_INSPECT_DELAY=0.3 \
    FAKE_QUILLON_INSPECT_CALLS=$tmp/calls "$fakes/quillon" --forGui --inspect x.iso >"$tmp/refused.got"
expect_status "quillon --inspect refusing" 3 $?
[ $((($(date +%s%N) - start) / 1000000)) -ge 300 ] || fail "quillon --inspect did not wait"
expect_bytes "quillon --inspect refusing prints its lines" "$tmp/refused" "$tmp/refused.got"
printf '%s\n' "--forGui --inspect a b.iso" "--forGui --inspect x.iso" >"$tmp/calls.expected"
expect_bytes "quillon --inspect appends a line per call" "$tmp/calls.expected" "$tmp/calls"

# --inspect --sha256: percentages, then the digest; an error; a stop by SIGTERM.
digest=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
FAKE_QUILLON_SHA256=$digest "$fakes/quillon" --forGui --inspect --sha256 x.iso >"$tmp/sha"
expect_status "quillon --sha256" 0 $?
{ for p in 0 10 20 30 40 50 60 70 80 90 100; do printf '%d%%\n' "$p"; done; echo "sha256=$digest"; } >"$tmp/sha.expected"
expect_bytes "quillon --sha256 output" "$tmp/sha.expected" "$tmp/sha"
FAKE_QUILLON_SHA256_ERROR='cannot read sector 8' "$fakes/quillon" --forGui --inspect --sha256 x.iso \
    >"$tmp/sha.out" 2>"$tmp/sha.err"
expect_status "quillon --sha256 failing" 3 $?
printf 'Error: cannot read sector 8\n' >"$tmp/sha.err.expected"
expect_bytes "quillon --sha256 error" "$tmp/sha.err.expected" "$tmp/sha.err"
FAKE_QUILLON_SHA256_DELAY=0.2 FAKE_QUILLON_SHA256_STOPPED=$tmp/stopped \
    "$fakes/quillon" --forGui --inspect --sha256 x.iso >/dev/null &
sha_pid=$!
sleep 0.3
kill -TERM "$sha_pid"
wait "$sha_pid"
expect_status "quillon --sha256 stopped" 8 $?
[ -e "$tmp/stopped" ] || fail "quillon --sha256 did not record its stop"

# The fake gksudo runs its command with exactly its arguments and records its own.
printf '%s\0' --description 'Quillon app' -- "$fakes/quillon" >"$tmp/gk.expected"
tricky_args printf '%s\0' >>"$tmp/gk.expected"
FAKE_GKSUDO_ARGS=$tmp/gk FAKE_QUILLON_ARGS=$tmp/gkq FAKE_QUILLON_EXIT=4 \
    tricky_args "$fakes/gksudo" --description 'Quillon app' -- "$fakes/quillon"
expect_status "gksudo passes the exit status" 4 $?
expect_bytes "gksudo records its arguments" "$tmp/gk.expected" "$tmp/gk"
tricky_args printf '%s\0' >"$tmp/gkq.expected"
expect_bytes "gksudo passes the arguments on" "$tmp/gkq.expected" "$tmp/gkq"

# The shape quillongui uses: an inner sh script, standard error merged.
FAKE_QUILLON_ARGS=$tmp/inner FAKE_QUILLON_STDERR=$tmp/err FAKE_QUILLON_OUTPUT=$tmp/ended \
    PATH="$fakes:$PATH" sh -c "gksudo --description Quillon -- sh -c 'quillon --forGui '\''a b'\'' 2>&1'" >"$tmp/merged"
expect_status "gksudo and quillon through sh" 0 $?
printf '%s\0' --forGui 'a b' >"$tmp/inner.expected"
expect_bytes "quillon through gksudo and sh" "$tmp/inner.expected" "$tmp/inner"
cat "$tmp/err" "$tmp/ended" >"$tmp/merged.expected"
expect_bytes "merged output through gksudo" "$tmp/merged.expected" "$tmp/merged"

# As a run over several targets: each target's lines named after it, one
# failing, the result lines and the results line; the first failure's code.
FAKE_QUILLON_SEVERAL=1 FAKE_QUILLON_FAIL_TARGET='/dev/b c' FAKE_QUILLON_FAIL_MESSAGE='No room left.' \
    "$fakes/quillon" --forGui --format src /dev/a '/dev/b c' >"$tmp/several"
expect_status "quillon over several targets, one failing" 6 $?
printf '%s\n' '/dev/a: Partitioning /dev/a...' '/dev/a: Formatting...' '/dev/b c: Partitioning /dev/b c...' \
    '/dev/b c: Formatting...' 'Copying files...' '40%' '/dev/a: Verifying...' '/dev/b c: No room left.' '100%' \
    'result=0 /dev/a' 'result=6 /dev/b c' 'Results: /dev/a: done; /dev/b c: failed (exit code 6).' >"$tmp/several.expected"
expect_bytes "quillon over several targets" "$tmp/several.expected" "$tmp/several"
# One target is named by none of its lines, and has no result lines.
FAKE_QUILLON_SEVERAL=1 "$fakes/quillon" --forGui --format src /dev/a >"$tmp/one-target"
expect_status "quillon over one target" 0 $?
printf '%s\n' 'Partitioning /dev/a...' 'Formatting...' 'Copying files...' '40%' 'Verifying...' '100%' 'Done.' \
    >"$tmp/one-target.expected"
expect_bytes "quillon over one target" "$tmp/one-target.expected" "$tmp/one-target"

# Each call is counted.
FAKE_GKSUDO_CALLS=$tmp/gksudo-calls "$fakes/gksudo" true
FAKE_GKSUDO_CALLS=$tmp/gksudo-calls "$fakes/gksudo" -- true
printf 'called\ncalled\n' >"$tmp/gksudo-calls.expected"
expect_bytes "gksudo counts its calls" "$tmp/gksudo-calls.expected" "$tmp/gksudo-calls"

for bad in "--bogus true" "--description" ""; do
    # shellcheck disable=SC2086
    "$fakes/gksudo" $bad 2>/dev/null
    expect_status "gksudo with arguments '$bad'" 2 $?
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "fakes: all checks passed"
