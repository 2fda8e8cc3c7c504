#!/bin/sh
# Runs a command (a test) with /usr/bin/gsettings in its view replaced by a
# program that never answers, in a user and mount namespace of its own, so
# nothing outside sees the change. Ends with 77 (CTest's skip) where there is
# no gsettings to replace or the system makes no such namespace.
#
# Usage: with_unanswered_gsettings.sh COMMAND [ARGUMENT...]
set -eu
[ -x /usr/bin/gsettings ] || exit 77
# What the run does, on gsettings itself: a system that refuses the namespace
# or a mount in it (a container's or a security module's rules) skips.
unshare --user --map-root-user --mount \
    sh -c 'mount --bind /usr/bin/gsettings /usr/bin/gsettings' 2>/dev/null || exit 77

silent=$(mktemp "${TMPDIR:-/tmp}/qel-silent-gsettings.XXXXXX")
printf '#!/bin/sh\nexec sleep 20\n' > "$silent"
chmod 755 "$silent"
exec unshare --user --map-root-user --mount \
    sh -c 'mount --bind "$1" /usr/bin/gsettings && rm -f "$1" && shift && exec "$@"' sh "$silent" "$@"
