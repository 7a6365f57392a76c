# bash completion for quarrow
_quarrow() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    case ${prev,,} in
        --path|-p)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
        --kill-pid|--end-pid)
            mapfile -t COMPREPLY < <(compgen -W "$(ps -e -o pid= 2>/dev/null)" -- "$cur")
            return ;;
        --timeout)
            mapfile -t COMPREPLY < <(compgen -W "500 3000 8000 30000 120000" -- "$cur")
            return ;;
        --grace)
            mapfile -t COMPREPLY < <(compgen -W "0 1000 3000 10000" -- "$cur")
            return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "--path --handles --timeout --json --kill-pid --yes --wait --end-pid --grace --force --help --gui" -- "$cur")
    elif [[ $COMP_CWORD -eq 1 || ${COMP_WORDS[1],,} == --gui || ${COMP_WORDS[1]} != [-/]* ]]; then
        # Paths without an option open the window with those paths.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}
complete -F _quarrow quarrow
