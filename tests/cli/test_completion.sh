#!/usr/bin/env bash
# The bash completion, run as bash runs it: COMP_WORDS and COMP_CWORD set,
# the function called, COMPREPLY read. File names with blanks in them; the
# options' --opt=value form; nothing but key names after "--". Once with
# bash-completion's helpers loaded (where installed) and once without.
#   test_completion.sh COMPLETION-SCRIPT RIMBOTA-SEND
set -u
script=$(realpath "$1")
send=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/my dir"
touch "$work/my file.ini" "$work/other.ini"
failures=0

run() { # run LOADER WORDS... : prints COMPREPLY one per line
    local loader=$1
    shift
    (
        cd "$work" || exit 1
        [ -n "$loader" ] && source "$loader"
        rimbota-send() { "$send" "$@"; }
        source "$script"
        compopt() { :; } # only real completion may call it
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        case $1 in
            rimbota-send) _rimbota_send ;;
            rimbota-tvsim) _rimbota_tvsim ;;
            rimbota-discover) _rimbota_discover ;;
        esac
        printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}

check() { # check LOADER EXPECTED WORDS...
    local loader=$1 expected=$2
    shift 2
    local got
    got=$(run "$loader" "$@")
    if [ "$got" != "$(printf '%b\n' "$expected" | sort)" ]; then
        echo "FAIL (${loader:-no bash-completion}): $*"
        echo "  expected: $(printf '%b' "$expected" | tr '\n' '|')"
        echo "  got:      $(tr '\n' '|' <<<"$got")"
        failures=$((failures + 1))
    fi
}

loaders=("")
[ -f /usr/share/bash-completion/bash_completion ] && loaders+=(/usr/share/bash-completion/bash_completion)
for l in "${loaders[@]}"; do
    check "$l" 'my dir\nmy file.ini' rimbota-send --settings my
    check "$l" 'my dir\nmy file.ini' rimbota-send --settings=my
    check "$l" 'my dir\nmy file.ini' rimbota-send -f my
    check "$l" '--answer' rimbota-send --ans
    check "$l" '--list-keys\n--list-tvs' rimbota-send --list-
    check "$l" '' rimbota-send --host ''
    check "$l" 'KEY_POWEROFF' rimbota-send KEY_POWEROF
    check "$l" '' rimbota-send -- --li # after "--": key names only, no options
    check "$l" 'KEY_POWEROFF' rimbota-send -- KEY_POWEROF
    check "$l" '--approve\n--approve-after' rimbota-tvsim --appr
    check "$l" 'ask\nauto' rimbota-tvsim --approve a
    check "$l" 'ask\nauto' rimbota-tvsim --approve=a
    check "$l" '' rimbota-tvsim -- --
    check "$l" '--json' rimbota-discover --js
done
[ $failures -eq 0 ] || exit 1
echo "completion: ${#loaders[@]} way(s), all cases pass"
