# bash completion for vistrelctl, the command-line client of Vistrel's
# control socket.                                         -*- shell-script -*-
#
# Completes the options before the command, the command words (synonyms
# included) and each command's values. vistrelctl reads options only before
# the command, so nothing that looks like an option is offered after it.
#
# Works with bash-completion's helpers when they are loaded and with plain
# COMP_WORDS/COMP_CWORD when they are not; every variable is local and every
# expansion has a default, so a shell running with `set -u` is left alone.

_vistrelctl() {
    local cur='' prev=''
    local -a words=()
    local cword=0
    if declare -F _init_completion >/dev/null; then
        _init_completion || return 0
    else
        words=("${COMP_WORDS[@]}")
        cword=${COMP_CWORD:-0}
        cur=${words[cword]-}
        if ((cword > 0)); then
            prev=${words[cword - 1]-}
        fi
    fi
    COMPREPLY=()

    local commands='ping status toggle fullscreen width horizontal box region restore exit zoom chrome border
        pan filter scaling profile halo track announce-values autostart speak speak-window open-window close-window'
    local options='--socket --help -h --version'
    local switches='on off'

    # Find the command: the first word before the cursor that is neither an
    # option nor the path after --socket.
    local command='' word=''
    local -i i=1 commandAt=0
    while ((i < cword)); do
        word=${words[i]-}
        case $word in
            --socket) i+=2 ;;
            -h | --help | --version) return 0 ;;  # vistrelctl prints and exits: nothing follows
            -*) i+=1 ;;
            *)
                command=${word,,}
                commandAt=i
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if ((i > cword)); then
            # The cursor is on the path after --socket.
            _vistrelctl_paths "$cur"
        elif [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
        fi
        return 0
    fi

    local values=''
    local -i position=$((cword - commandAt))
    if ((position == 1)); then
        case $command in
            filter) values='normal smartInvert yellowOnBlack amberNight grayscale' ;;
            scaling) values='smooth pixels edges' ;;
            pan) values='locked edgePush cursorFollow' ;;
            profile) values='studio low-vision' ;;
            chrome | border | halo | announce-values | autostart) values=$switches ;;
            track) values='focus caret' ;;
        esac
    elif ((position == 2)) && [[ $command == track ]]; then
        case ${words[commandAt + 1]-} in
            focus | caret) values=$switches ;;
        esac
    fi
    if [[ -n $values ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    fi
    return 0
}

# The socket's path: bash-completion's file completion when it is loaded,
# else bash's own.
_vistrelctl_paths() {
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "${1-}")
    fi
}

complete -F _vistrelctl vistrelctl
