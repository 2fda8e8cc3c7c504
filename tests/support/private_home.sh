# Sourced by the test runners that start the plug-in, a host or a validator.
#
# qel_private_home DIR points HOME and every XDG base folder into DIR (made
# here; the runner removes it when it ends). The plug-in keeps its settings
# and the states it refuses under XDG_CONFIG_HOME, the standalone its
# settings under ~/.config, and hosts, validators and the libraries below
# them keep theirs under the other folders; a user's session may name any of
# these, so none is left as the caller had it. The layout is
# tests/support/PrivateHome.h's: the XDG folders apart from ~/.config and
# ~/.local, so a test can tell which one a program used.
qel_private_home()
{
    local root="$1"
    export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
           XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
