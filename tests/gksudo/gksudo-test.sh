#!/bin/sh
# Tests of gksudo, its root-side helper and its polkit action, without a real
# password or person: pkexec is replaced by a stand-in first on PATH.
# Usage: gksudo-test.sh SECTION STAGE_BINDIR HELPER POLICY INSTALLED_POLICY INSTALLED_HELPER FAKES BUILD_DIR
#   SECTION: options | root | user | relocated | policy
#   POLICY: the staged policy; INSTALLED_POLICY: the one installed, which
#   names INSTALLED_HELPER (the configured prefix's); BUILD_DIR: the build
#   tree, for `cmake --install` elsewhere.
# Exit 77 (skipped) for the root section when not run as root.
set -u
section=$1
gksudo=$2/gksudo
helper=$3
policy=$4
installed_policy=$5
installed_helper=$6
fakes=$7
build_dir=$8

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
# Records written by the command or the stand-ins, possibly as another user.
mkdir "$tmp/w" && chmod 1777 "$tmp/w"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_status() { # NAME EXPECTED ACTUAL
    [ "$2" = "$3" ] || fail "$1: exit status $3, expected $2"
}
expect_bytes() { # NAME EXPECTED_FILE ACTUAL_FILE
    cmp -s -- "$2" "$3" || {
        fail "$1: bytes differ"
        od -c -- "$2" | sed 's/^/  expected /' >&2
        od -c -- "$3" | sed 's/^/  actual   /' >&2
    }
}
expect_lines() { # NAME EXPECTED_COUNT FILE PATTERN: FILE has N lines, all matching
    n=$(wc -l <"$3")
    [ "$n" -eq "$2" ] || fail "$1: $n line(s) on standard error, expected $2: $(cat "$3")"
    [ "$2" -eq 0 ] || grep -q -- "$4" "$3" || fail "$1: no '$4' in: $(cat "$3")"
}
expect_absent() { # NAME FILE
    [ ! -e "$2" ] || fail "$1: $2 exists"
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$section: $failures failure(s)" >&2
        exit 1
    fi
    echo "$section: all checks passed"
    exit 0
}

nl='
'
cafe=$(printf 'caf\303\251')
tricky_args() {
    "$@" 'two words' "it's" 'say "hi"' '$HOME' '`touch '"$tmp"'/w/injected`' \
        "line1${nl}line2" '' ' ' '; touch '"$tmp"'/w/injected' "$cafe" '--description'
}
# A command that records its arguments, prints bytes with no final line end,
# and ends with 5: the shape quillongui uses (sh -c SCRIPT).
recorder='printf "%s\0" "$@" >"$0"; printf "out\0put\r\n\377 last"; exit 5'
printf 'out\0put\r\n\377 last' >"$tmp/recorder.out"

# user_world: gksudo run as a user (nobody when we are root) through a
# stand-in pkexec first on PATH; defines as_user and run_user.
user_world() {
    # As root, run gksudo as nobody; otherwise as ourselves.
    if [ "$(id -u)" = 0 ]; then
        as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
    else
        as_user() { "$@"; }
    fi
    # The build tree may be out of nobody's reach: then use a copy of the
    # stage tree, which gksudo finds its helper in as well.
    if ! as_user test -x "$gksudo" || ! as_user test -x "$helper"; then
        stage=$(cd "$(dirname "$gksudo")/.." && pwd)
        cp -R "$stage" "$tmp/copy"
        chmod -R a+rX "$tmp/copy"
        gksudo=$tmp/copy/${gksudo#"$stage"/}
        helper=$tmp/copy/${helper#"$stage"/}
    fi

    # PATH for gksudo: the stand-in pkexec, id, and a `true` that must not be
    # the one the helper runs.
    mkdir "$tmp/bin" "$tmp/nopkexec"
    for tool in id tr iconv sed readlink; do
        ln -s "$(command -v "$tool")" "$tmp/bin/$tool"
    done
    ln -s "$(command -v id)" "$tmp/nopkexec/id"
    ln -s "$(command -v readlink)" "$tmp/nopkexec/readlink"
    printf '#!/bin/sh\ntouch %s/w/user-true-ran\n' "$tmp" >"$tmp/bin/true"
    # The stand-in records its arguments and environment, then does what
    # $tmp/w/mode says: exit with that status, or "run" its program like
    # pkexec (in its own process) with a hostile environment added.
    cat >"$tmp/bin/pkexec" <<STANDIN
#!/bin/sh
printf '%s\\0' "\$@" >$tmp/w/pkexec.args
/usr/bin/env >$tmp/w/pkexec.env
mode=\$(cat $tmp/w/mode)
[ "\$mode" = run ] || exit "\$mode"
while [ \$# -gt 0 ]; do case \$1 in --*) shift ;; *) break ;; esac; done
exec /usr/bin/env LD_LIBRARY_PATH=/nowhere LD_PRELOAD= FOO=bar IFS=x \
    PATH=$tmp/bin:/usr/bin:/bin LC_ALL=../../evil LANGUAGE=fr:en "\$@"
STANDIN
    chmod 755 "$tmp/bin/pkexec" "$tmp/bin/true" "$tmp/bin" "$tmp/nopkexec"

    # run_user PATHDIR ARGS...: gksudo as the user, from $tmp, with a
    # hostile environment of the user's own.
    run_user() {
        dir=$1
        shift
        (cd "$tmp" && as_user /usr/bin/env -i PATH="$dir" HOME=/nonexistent LANG=C.UTF-8 \
            LC_MESSAGES=/tmp/evil SHELL=/bin/evil LD_LIBRARY_PATH=/nowhere FOO=bar \
            "$gksudo" "$@") >"$tmp/out" 2>"$tmp/err"
    }
}

case $section in
options)
    # Option errors end with 2 and a usage line before anything runs.
    for args in "--bogus touch $tmp/w/ran" "-x touch $tmp/w/ran" "" "--" \
                "--description" "--description Quillon" "--description Quillon --"; do
        # shellcheck disable=SC2086
        "$gksudo" $args >"$tmp/out" 2>"$tmp/err"
        expect_status "gksudo $args" 2 $?
        expect_lines "gksudo $args" 2 "$tmp/err" "^usage: gksudo "
        [ ! -s "$tmp/out" ] || fail "gksudo $args: wrote to standard output"
    done
    "$gksudo" --bogus true 2>"$tmp/err"
    grep -q "^gksudo: unknown option: --bogus$" "$tmp/err" || fail "unknown option not named: $(cat "$tmp/err")"
    expect_absent "option errors run nothing" "$tmp/w/ran"

    "$gksudo" --help >"$tmp/out" 2>"$tmp/err"
    expect_status "gksudo --help" 0 $?
    grep -q "^usage: gksudo " "$tmp/out" || fail "--help: no usage on standard output"
    finish ;;

root)
    [ "$(id -u)" = 0 ] || { echo "root section needs root; skipped"; exit 77; }
    # A pkexec first on PATH must not be used when already root.
    mkdir "$tmp/bin"
    printf '#!/bin/sh\ntouch %s/w/pkexec-ran\nexit 99\n' "$tmp" >"$tmp/bin/pkexec"
    chmod 755 "$tmp/bin/pkexec"

    PATH="$tmp/bin:$PATH" tricky_args "$gksudo" --description 'Quillon  run' -- \
        sh -c "$recorder" "$tmp/w/args" >"$tmp/out" 2>"$tmp/err"
    expect_status "root: exit code of the command" 5 $?
    expect_bytes "root: standard output" "$tmp/recorder.out" "$tmp/out"
    tricky_args printf '%s\0' >"$tmp/args.expected"
    expect_bytes "root: arguments" "$tmp/args.expected" "$tmp/w/args"
    expect_lines "root: standard error" 0 "$tmp/err" ""
    expect_absent "root: pkexec not used" "$tmp/w/pkexec-ran"
    expect_absent "root: no argument was run" "$tmp/w/injected"

    # The fake installer through gksudo, environment kept as the GUI tests use it.
    FAKE_QUILLON_ARGS=$tmp/w/q FAKE_QUILLON_EXIT=0 PATH="$tmp/bin:$PATH" \
        tricky_args "$gksudo" "$fakes/quillon"
    expect_status "root: fake installer" 0 $?
    expect_bytes "root: fake installer arguments" "$tmp/args.expected" "$tmp/w/q"

    # Without --, the first word that is no option ends the options.
    "$gksudo" sh -c 'printf "%s\n" "$@"' sh --description -- x >"$tmp/out"
    printf -- '--description\n--\nx\n' >"$tmp/expected"
    expect_bytes "root: options after the command are its own" "$tmp/expected" "$tmp/out"
    "$gksudo" --description=Quillon -- sh -c 'exit 0'
    expect_status "root: --description=TEXT" 0 $?

    # A command named like an assignment is run, not taken for one.
    mkdir "$tmp/cmd"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >%s/w/assignment-ran\n' "$tmp" >"$tmp/cmd/A=b"
    chmod 755 "$tmp/cmd" "$tmp/cmd/A=b"
    "$gksudo" -- "$tmp/cmd/A=b" C=d
    expect_status "root: command named A=b" 0 $?
    printf 'C=d\n' >"$tmp/expected"
    expect_bytes "root: command named A=b" "$tmp/expected" "$tmp/w/assignment-ran"

    "$gksudo" -- no-such-command-quillon 2>"$tmp/err"
    expect_status "root: missing command" 127 $?
    expect_lines "root: missing command" 1 "$tmp/err" "no-such-command-quillon: command not found"
    finish ;;

user)
    user_world
    # No pkexec on PATH.
    run_user "$tmp/nopkexec" --description Quillon -- touch "$tmp/w/ran"
    expect_status "no pkexec" 127 $?
    expect_lines "no pkexec" 1 "$tmp/err" "pkexec is not installed"

    # pkexec's own failures, before the helper runs.
    # Dismissed or refused: one plain sentence on standard output as well.
    for case in "126 dismissed" "127 no polkit agent" "1 pkexec failed with status 1"; do
        code=${case%% *}
        echo "$code" >"$tmp/w/mode"
        run_user "$tmp/bin" --description Quillon -- touch "$tmp/w/ran"
        expect_status "pkexec exits $code" "$code" $?
        expect_lines "pkexec exits $code" 1 "$tmp/err" "${case#* }"
        case $code in
            126) echo "Authentication was dismissed: nothing was done." ;;
            127) echo "Authentication was refused or could not be asked for: nothing was done." ;;
        esac >"$tmp/expected"
        expect_bytes "pkexec exits $code: standard output" "$tmp/expected" "$tmp/out"
    done
    expect_absent "refused: nothing run" "$tmp/w/ran"
    # The sentence in the user's language, from the installer's catalog.
    if command -v gettext >/dev/null 2>&1; then
        ln -s "$(command -v gettext)" "$tmp/bin/gettext"
        echo 126 >"$tmp/w/mode"
        (cd "$tmp" && as_user /usr/bin/env -i PATH="$tmp/bin" LANG=C.UTF-8 LANGUAGE=fr "$gksudo" -- true) \
            >"$tmp/out" 2>"$tmp/err"
        expect_status "dismissed, in French" 126 $?
        echo "L'authentification a été abandonnée : rien n'a été fait." >"$tmp/expected"
        expect_bytes "dismissed, in French: standard output" "$tmp/expected" "$tmp/out"
        echo "gksudo: l'authentification a été abandonnée ; la commande n'a pas été exécutée" >"$tmp/expected"
        expect_bytes "dismissed, in French: standard error" "$tmp/expected" "$tmp/err"
        # A usage error, with its usage line.
        (cd "$tmp" && as_user /usr/bin/env -i PATH="$tmp/bin" LANG=C.UTF-8 LANGUAGE=fr "$gksudo" --bogus true) \
            >"$tmp/out" 2>"$tmp/err"
        expect_status "usage error, in French" 2 $?
        printf '%s\n' "gksudo: option inconnue : --bogus" \
            "usage : gksudo [--description TEXTE] [--] COMMANDE [ARG...]" >"$tmp/expected"
        expect_bytes "usage error, in French" "$tmp/expected" "$tmp/err"
        rm "$tmp/bin/gettext"
    fi

    # pkexec lets the helper run: arguments, output and exit code go through.
    echo run >"$tmp/w/mode"
    tricky_args run_user "$tmp/bin" --description 'Quillon  two words' -- \
        sh -c "$recorder" "$tmp/w/args"
    expect_status "run: exit code of the command" 5 $?
    expect_bytes "run: standard output" "$tmp/recorder.out" "$tmp/out"
    expect_lines "run: standard error" 0 "$tmp/err" ""
    tricky_args printf '%s\0' >"$tmp/args.expected"
    expect_bytes "run: arguments" "$tmp/args.expected" "$tmp/w/args"
    expect_absent "run: no argument was run" "$tmp/w/injected"
    {
        printf '%s\0' --disable-internal-agent "$helper" 'Quillon  two words' sh -c "$recorder" "$tmp/w/args"
        tricky_args printf '%s\0'
    } >"$tmp/pkexec.expected"
    expect_bytes "run: pkexec arguments" "$tmp/pkexec.expected" "$tmp/w/pkexec.args"
    # Quillon's own prompt: the helper's name that only its action names.
    run_user "$tmp/bin" --description Quillon -- true
    expect_status "run: Quillon" 0 $?
    printf '%s\0' --disable-internal-agent "$helper-quillon" Quillon true >"$tmp/expected"
    expect_bytes "run: Quillon's helper name" "$tmp/expected" "$tmp/w/pkexec.args"
    # pkexec gets only the well-formed locale: SHELL or a LC_ with '/' would
    # make it refuse.
    grep -v '^PWD=' "$tmp/w/pkexec.env" >"$tmp/pkexec.env"
    printf 'LANG=C.UTF-8\n' >"$tmp/expected"
    expect_bytes "run: environment given to pkexec" "$tmp/expected" "$tmp/pkexec.env"

    # The command's environment and working directory are the helper's own.
    run_user "$tmp/bin" -- sh -c 'pwd; /usr/bin/env | LC_ALL=C sort'
    expect_status "run: environment" 0 $?
    {
        echo /
        echo HOME=/root
        echo LANG=C.UTF-8
        echo LANGUAGE=fr:en
        echo LOGNAME=root
        # System folders first, then Quillon's own, found beside the helper.
        echo "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin:$(cd "$(dirname "$gksudo")" && pwd -P)"
        echo PWD=/
        echo USER=root
    } >"$tmp/expected"
    expect_bytes "run: working directory and environment" "$tmp/expected" "$tmp/out"

    # The description cannot add lines, escapes or reordering to the prompt:
    # control characters (C0, DEL, C1), line and paragraph separators and
    # direction marks become blanks, bytes that are not UTF-8 go; the
    # command itself is untouched.
    hostile=$(printf 'Quillon\nFake line\tx\033[31mred\177\302\205nel\342\200\250ls\342\200\256rlo\342\201\246fsi\377 caf\303\251\r')
    run_user "$tmp/bin" --description "$hostile" -- sh -c 'exit 0' "$nl"
    expect_status "run: hostile description" 0 $?
    printf '%s\0' --disable-internal-agent "$helper" \
        "$(printf 'Quillon Fake line x [31mred  nel ls rlo fsi caf\303\251 ')" sh -c 'exit 0' "$nl" >"$tmp/expected"
    expect_bytes "run: description made one line" "$tmp/expected" "$tmp/w/pkexec.args"
    # Nothing but controls left: still one blank line, not the command's name.
    run_user "$tmp/bin" --description "$nl" -- sh -c 'exit 0'
    printf '%s\0' --disable-internal-agent "$helper" ' ' sh -c 'exit 0' >"$tmp/expected"
    expect_bytes "run: description of a line break" "$tmp/expected" "$tmp/w/pkexec.args"

    # A command whose name looks like an assignment is still run as the
    # command (env alone would take it for one more variable).
    mkdir "$tmp/cmd"
    printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" >%s/w/assignment-ran\n' "$tmp" >"$tmp/cmd/A=b"
    chmod 755 "$tmp/cmd" "$tmp/cmd/A=b"
    run_user "$tmp/bin" -- "$tmp/cmd/A=b" C=d
    expect_status "run: command named A=b" 0 $?
    printf '%s\n' "$tmp/cmd/A=b" C=d >"$tmp/expected"
    if [ -e "$tmp/w/assignment-ran" ]; then
        expect_bytes "run: command named A=b, its arguments" "$tmp/expected" "$tmp/w/assignment-ran"
    else
        fail "run: the command named A=b did not run"
    fi

    # The default description is the command's name.
    run_user "$tmp/bin" /bin/sh -c 'exit 0'
    printf '%s\0' --disable-internal-agent "$helper" sh /bin/sh -c 'exit 0' >"$tmp/expected"
    expect_bytes "run: default description" "$tmp/expected" "$tmp/w/pkexec.args"

    # The user's PATH does not choose what runs as root.
    run_user "$tmp/bin" --description Quillon -- true
    expect_status "run: true" 0 $?
    expect_absent "run: the user's true was not run" "$tmp/w/user-true-ran"

    # The command's own 126 and 127 come back without a line of gksudo's.
    for code in 126 127; do
        run_user "$tmp/bin" -- sh -c "exit $code"
        expect_status "run: command's own $code" "$code" $?
        expect_lines "run: command's own $code" 0 "$tmp/err" ""
    done
    run_user "$tmp/bin" -- no-such-command-quillon
    expect_status "run: command not found" 127 $?
    # The helper says it in the locale pkexec kept (LANGUAGE=fr:en here).
    if command -v gettext >/dev/null 2>&1; then
        expect_lines "run: command not found" 1 "$tmp/err" "^gksudo: no-such-command-quillon : commande introuvable$"
    else
        expect_lines "run: command not found" 1 "$tmp/err" "no-such-command-quillon: command not found"
    fi

    # The helper alone: a command is required.
    "$helper" Quillon 2>"$tmp/err"
    expect_status "helper without a command" 2 $?
    finish ;;

relocated)
    # Installed under any prefix, gksudo finds its helper, and the helper
    # Quillon's programs, beside themselves; both find the catalogs.
    stage=$(cd "$(dirname "$gksudo")/.." && pwd)
    elsewhere=$tmp/elsewhere
    if ! cmake --install "$build_dir" --prefix "$elsewhere" >"$tmp/install.log" 2>&1; then
        cat "$tmp/install.log" >&2
        fail "cmake --install --prefix $elsewhere failed"
        finish
    fi
    gksudo=$elsewhere/${gksudo#"$stage"/}
    helper=$elsewhere/${helper#"$stage"/}
    user_world
    real_helper=$(cd "$(dirname "$helper")" && pwd -P)/gksudo-run
    real_bindir=$(cd "$(dirname "$gksudo")" && pwd -P)

    echo run >"$tmp/w/mode"
    run_user "$tmp/bin" --description Quillon -- sh -c 'printf "%s\n" "$PATH"'
    expect_status "relocated: run" 0 $?
    printf '%s\0' --disable-internal-agent "$real_helper-quillon" Quillon sh -c 'printf "%s\n" "$PATH"' >"$tmp/expected"
    expect_bytes "relocated: pkexec runs the helper of the same tree" "$tmp/expected" "$tmp/w/pkexec.args"
    case $(cat "$tmp/out") in
        *":$real_bindir") ;;
        *) fail "relocated: the command's PATH does not end with $real_bindir: $(cat "$tmp/out")" ;;
    esac
    [ -x "$real_bindir/quillon" ] || fail "relocated: no quillon in $real_bindir"

    # Started through a link from another folder: the tree of the file itself.
    mkdir "$tmp/links"
    ln -s "$gksudo" "$tmp/links/gksudo"
    chmod 755 "$tmp/links"
    gksudo=$tmp/links/gksudo
    run_user "$tmp/bin" -- true
    expect_status "relocated, through a link: run" 0 $?
    printf '%s\0' --disable-internal-agent "$real_helper" true true >"$tmp/expected"
    expect_bytes "relocated, through a link: pkexec args" "$tmp/expected" "$tmp/w/pkexec.args"

    if command -v gettext >/dev/null 2>&1; then
        ln -s "$(command -v gettext)" "$tmp/bin/gettext"
        echo 126 >"$tmp/w/mode"
        (cd "$tmp" && as_user /usr/bin/env -i PATH="$tmp/bin" LANG=C.UTF-8 LANGUAGE=fr "$gksudo" -- true) \
            >"$tmp/out" 2>"$tmp/err"
        echo "L'authentification a été abandonnée : rien n'a été fait." >"$tmp/expected"
        expect_bytes "relocated: the sentence from the tree's own catalog" "$tmp/expected" "$tmp/out"
        rm "$tmp/bin/gettext"
    fi

    rm "$real_helper"
    echo run >"$tmp/w/mode"
    run_user "$tmp/bin" -- true
    expect_status "relocated, helper removed" 127 $?
    expect_lines "relocated, helper removed" 1 "$tmp/err" "helper $real_helper is missing"
    # The installed policy names the configured prefix's helper: polkitd
    # reads actions from /usr/share/polkit-1/actions only, so it is of use
    # there and at that prefix alone.
    [ -n "$(find "$elsewhere" -name org.quillon.gksudo.policy)" ] || fail "relocated: no policy installed"
    finish ;;

policy)
    # Which helper the staged gksudo hands to pkexec, for a command and for
    # Quillon.
    user_world
    echo 0 >"$tmp/w/mode"
    run_user "$tmp/bin" -- true
    staged_run=$(tr '\0' '\n' <"$tmp/w/pkexec.args" | sed -n 2p)
    run_user "$tmp/bin" --description Quillon -- true
    staged_run_quillon=$(tr '\0' '\n' <"$tmp/w/pkexec.args" | sed -n 2p)
    [ "$staged_run_quillon" != "$staged_run" ] || fail "gksudo hands pkexec one helper path for both prompts"
    dtd=/usr/share/polkit-1/policyconfig-1.dtd
    quillon_action=org.quillon.gksudo.quillon
    # xpath FILE ACTION PATH: the text at PATH inside ACTION.
    xpath() {
        xmllint --xpath "string(//action[@id='$2']/$3)" "$1"
    }
    # says FILE WHAT TEXT PHRASE...: TEXT holds every PHRASE; says_not: none.
    says() {
        where=$1 what=$2 text=$3
        shift 3
        for phrase in "$@"; do
            case $text in
                *"$phrase"*) ;;
                *) fail "$where: $what does not say '$phrase': $text" ;;
            esac
        done
    }
    says_not() {
        where=$1 what=$2 text=$3
        shift 3
        for phrase in "$@"; do
            case $text in
                *"$phrase"*) fail "$where: $what says '$phrase': $text" ;;
            esac
        done
    }
    for triple in "$staged_run $staged_run_quillon $policy" \
                  "$installed_helper $installed_helper-quillon $installed_policy"; do
        set -- $triple
        file=$3
        if [ -f "$dtd" ]; then
            xmllint --noout --dtdvalid "$dtd" "$file" || fail "$file: not valid against $dtd"
        else
            xmllint --noout "$file" || fail "$file: not well-formed XML"
        fi
        # Never an implicit authorization, for anyone.
        if grep -Eq '<allow_[a-z_]*>[[:space:]]*yes' "$file"; then
            fail "$file: grants without authentication"
        fi
        for action in org.quillon.gksudo $quillon_action; do
            [ -n "$(xpath "$file" "$action" description)" ] || fail "$file: no action $action"
            if [ "$action" = "$quillon_action" ]; then run=$2; else run=$1; fi
            for who in allow_any allow_inactive allow_active; do
                value=$(xpath "$file" "$action" "defaults/$who")
                case $value in
                    auth_admin|auth_admin_keep) ;;
                    *) fail "$file: $action: $who is '$value'" ;;
                esac
            done
            # pkexec takes the first action naming the exact path it runs:
            # one path for each.
            path=$(xpath "$file" "$action" "annotate[@key='org.freedesktop.policykit.exec.path']")
            [ -n "$path" ] && [ "$path" = "$run" ] || fail "$file: $action: exec.path '$path' is not gksudo's helper '$run'"
            case $path in /*) ;; *) fail "$file: $action: exec.path '$path' is not absolute" ;; esac
            [ "$(xpath "$file" "$action" icon_name)" = quillon ] || fail "$file: $action: icon_name is not quillon"
            # auth_admin: Debian's administrators (group sudo) type their own password.
            # shellcheck disable=SC2016
            says "$file" "$action's message" "$(xpath "$file" "$action" "message[not(@xml:lang)]")" \
                administrator "your own password" '$(command_line)'
            # shellcheck disable=SC2016
            says "$file" "$action's French message" "$(xpath "$file" "$action" "message[@xml:lang='fr']")" \
                administrateur "votre propre mot de passe" '$(command_line)'

        done
        # Quillon's prompt for its description alone (the helper's first
        # argument); any other command gets the generic one.
        [ "$(xpath "$file" $quillon_action "annotate[@key='org.freedesktop.policykit.exec.argv1']")" = Quillon ] ||
            fail "$file: $quillon_action is not limited to the description Quillon"
        [ -z "$(xpath "$file" org.quillon.gksudo "annotate[@key='org.freedesktop.policykit.exec.argv1']")" ] ||
            fail "$file: the generic action is limited to one description"
        says "$file" "Quillon's message" "$(xpath "$file" $quillon_action "message[not(@xml:lang)]")" Quillon erased
        says "$file" "Quillon's French message" "$(xpath "$file" $quillon_action "message[@xml:lang='fr']")" Quillon effacé
        says_not "$file" "the generic message" "$(xpath "$file" org.quillon.gksudo "message[not(@xml:lang)]")" \
            Quillon Windows erased
        says_not "$file" "the generic French message" "$(xpath "$file" org.quillon.gksudo "message[@xml:lang='fr']")" \
            Quillon Windows effacé
    done
    [ -x "$staged_run" ] && [ "$staged_run" = "$(cd "$(dirname "$helper")" && pwd -P)/gksudo-run" ] ||
        fail "staged gksudo does not run the staged helper $helper but '$staged_run'"
    finish ;;

*)
    echo "unknown section: $section" >&2
    exit 2 ;;
esac
