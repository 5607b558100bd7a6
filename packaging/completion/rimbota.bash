# bash completion for rimbota-send, rimbota-tvsim and rimbota-discover.
# Installed once under each command's name.

# File names for the word being completed, blanks and all.
_rimbota_files() {
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

# Sets cur, prev, words, cword and split, with --opt=value taken apart.
_rimbota_init() {
    split=false
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return 1
        return 0
    fi
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    if [[ $cur == --*=* ]]; then
        prev=${cur%%=*}
        cur=${cur#*=}
        split=true
    elif [[ $cur == = && $prev == --* ]]; then # bash splits "--opt=" at the "="
        cur=
        split=true
    elif [[ $prev == = && $cword -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
        split=true
    fi
    return 0
}

# Whether "--" came before the word being completed.
_rimbota_after_dashes() {
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && return 0
    done
    return 1
}

_rimbota_options() {
    COMPREPLY=($(compgen -W "$1" -- "$cur"))
}

_rimbota_send() {
    local cur prev words cword split
    _rimbota_init || return
    if _rimbota_after_dashes; then
        COMPREPLY=($(compgen -W "$(rimbota-send --list-keys 2>/dev/null)" -- "$cur"))
        return
    fi
    case $prev in
        --settings | -s | --file | -f)
            _rimbota_files
            return
            ;;
        --tv | -t | --forget)
            COMPREPLY=($(compgen -W "$(rimbota-send --list-tvs 2>/dev/null | cut -f1)" -- "$cur"))
            return
            ;;
        --protocol)
            COMPREPLY=($(compgen -W "legacy ws wss" -- "$cur"))
            return
            ;;
        --host | -H | --port | -p | --pc-address | --pc-id | --name | --text | -T | --delay | -d | \
            --repeat | -r | --hold | --timeout | --save-tv | --app | --url)
            return
            ;;
    esac
    $split && return
    if [[ $cur == -* ]]; then
        _rimbota_options "--settings --tv --host --port --pc-address --pc-id --name --text --file
            --delay --repeat --hold --apps --app --url --status --volume --strict --answer --pair --wake --timeout --discover --quiet --json --save-tv
            --list-tvs --identity --settings-path --list-keys --help --version --protocol --forget --"
        return
    fi
    COMPREPLY=($(compgen -W "$(rimbota-send --list-keys 2>/dev/null) -" -- "$cur"))
}

_rimbota_tvsim() {
    local cur prev words cword split
    _rimbota_init || return
    _rimbota_after_dashes && return # it takes no operands
    case $prev in
        --approve)
            COMPREPLY=($(compgen -W "auto ask deny" -- "$cur"))
            return
            ;;
        --protocol)
            COMPREPLY=($(compgen -W "legacy ws wss" -- "$cur"))
            return
            ;;
        --cert | --key)
            _rimbota_files
            return
            ;;
        --listen | -l | --port | -p | --count | -c | --answer | --approve-after | --question-time | --friendly-name | \
            --info-port | --mac)
            return
            ;;
    esac
    $split && return
    [[ $cur == -* ]] && _rimbota_options "--listen --port --count --answer --approve --approve-after --question-time
        --ssdp --ssdp-at-once --friendly-name --protocol --cert --key --info-port --mac --help --version"
}

_rimbota_discover() {
    local cur prev words cword split
    _rimbota_init || return
    _rimbota_after_dashes && return
    case $prev in
        --timeout | --save-tv | --host) return ;;
        --settings)
            _rimbota_files
            return
            ;;
    esac
    $split && return
    [[ $cur == -* ]] && _rimbota_options "--host --first --timeout --json --save-tv --settings --help
        --version"
}

complete -F _rimbota_send rimbota-send
complete -F _rimbota_tvsim rimbota-tvsim
complete -F _rimbota_discover rimbota-discover
