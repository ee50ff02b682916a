#!/bin/sh
# Replays one headless session of the real program and compares what it left (exit status,
# screen, transcript, error output) with NAME.expected. With UPDATE=1 the expected file is
# written anew instead; review the diff before committing it.
#
#   run_session.sh LUDOMAR CASES_DIR NAME
#
# NAME.keys is the key script; NAME.ini, when present, is the user's Ouvira.ini (copied, so
# writes stay in the scratch folder); NAME.args holds extra options, one a line.
set -eu
bin=$1 cases=$(cd "$2" && pwd) name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f "$cases/$name.ini" ] && cp "$cases/$name.ini" "$work/Ouvira.ini"
set -- --backend=headless --virtual-time --now=2024-03-01T10:30:00 --seed=1 --audio=null \
    --keys="$cases/$name.keys" --transcript="$work/transcript" --screen="$work/screen" \
    --config="$work/Ouvira.ini" --system-config="$work/system/Ouvira.ini"
if [ -f "$cases/$name.args" ]; then
    while IFS= read -r arg; do [ -n "$arg" ] && set -- "$@" "$arg"; done < "$cases/$name.args"
fi

# NAME/, when present, is the game folder of the case: copied into the scratch folder, so that
# NAME.args names its game relatively (NAME/jogo.jog) and a play that writes stays there.
[ -d "$cases/$name" ] && cp -R "$cases/$name" "$work/$name"

status=0
# The user's data folder is the scratch folder's: the first run seeds it there.
(cd "$work" && XDG_DATA_HOME="$work/data" "$bin" "$@" > "$work/stdout" 2> "$work/stderr") || status=$?

{
    echo "--- exit"; echo "$status"
    echo "--- screen"; [ -f "$work/screen" ] && cat "$work/screen"
    echo "--- transcript"; [ -f "$work/transcript" ] && cat "$work/transcript"
    echo "--- stderr"; cat "$work/stderr"
} | sed "s|$work|<tmp>|g" > "$work/actual"

if [ "${UPDATE:-}" = 1 ]; then
    cp "$work/actual" "$cases/$name.expected"
    echo "updated $name.expected"
    exit 0
fi
if ! diff -u "$cases/$name.expected" "$work/actual"; then
    echo "session $name differs from $name.expected (UPDATE=1 regenerates it)"
    exit 1
fi
