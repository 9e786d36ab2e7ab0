# bash completion for torvane-cli: commands, the options of each, disk:N sources and files.

_torvane_cli_options() {
    case "$1" in
        info) echo "--help" ;;
        scan) echo "--deep --rescan --resume --no-resume --map --no-map --help" ;;
        list) echo "--json --bytes --tree --types --filter --name --path --min-size --max-size
                   --deleted-only --all --deep --rescan --resume --no-resume --map --no-map
                   --help" ;;
        recover) echo "--to --keep-paths --from-list --keep-partial --no-times --force --types
                       --filter --name --path --min-size --max-size --deleted-only --all --deep
                       --rescan --resume --no-resume --map --no-map --help" ;;
        disks) echo "--all --json --help" ;;
        image) echo "--overwrite --rescue --retries --help" ;;
        scans) echo "--drop --drop-all --help" ;;
    esac
}

# The disk:N sources of this machine, as 'torvane-cli disks --all --json' numbers the disks.
_torvane_cli_disks() {
    torvane-cli disks --all --json 2>/dev/null |
        sed -n 's/.*"source":"\(disk:[0-9][0-9]*\)".*/\1/p' | sort -u
}

_torvane_cli() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -n : || return
    else
        cur="${COMP_WORDS[COMP_CWORD]}"
        prev="${COMP_WORDS[COMP_CWORD-1]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    local commands="info scan list recover disks image scans help"
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case " $commands " in
            *" ${words[i]} "*) command="${words[i]}"; break ;;
        esac
    done
    if [[ -z "$command" ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    case "$prev" in
        --to) COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --from-list|--map) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --types) COMPREPLY=($(compgen -W "photo audio video document archive other" -- "$cur"))
                 return ;;
        --filter|--name|--path|--min-size|--max-size|--retries|--drop) return ;;
    esac
    if [[ "$command" == help ]]; then
        COMPREPLY=($(compgen -W "info scan list recover disks image scans" -- "$cur"))
        return
    fi
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$(_torvane_cli_options "$command")" -- "$cur"))
        return
    fi
    case "$command" in
        disks|scans) return ;;
    esac
    if [[ "$cur" == d* ]]; then
        COMPREPLY=($(compgen -W "$(_torvane_cli_disks)" -- "$cur"))
    fi
    COMPREPLY+=($(compgen -f -- "$cur"))
}

complete -F _torvane_cli torvane-cli
