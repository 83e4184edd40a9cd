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
