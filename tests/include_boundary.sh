#!/usr/bin/env bash
# Headers follow the link boundary: with the include folders a library gets
# from what it links, its own headers and those below it are found, and a
# header of a library it does not link is not.
#   include_boundary.sh COMPILER TARGET "DIR;DIR..." FOUND-HEADER... -- MISSING-HEADER...
set -u
cxx=$1 target=$2 dirs=$3
shift 3
flags=()
IFS=';' read -r -a list <<<"$dirs"
for d in "${list[@]}"; do [ -n "$d" ] && flags+=(-I"$d"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0 expect=found
for header in "$@"; do
    if [ "$header" = "--" ]; then expect=missing; continue; fi
    printf '#include "%s"\n' "$header" >"$work/probe.cpp"
    if "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$work/probe.cpp" 2>"$work/err"; then
        got=found
    elif grep -q "$header: No such file" "$work/err"; then
        got=missing
    else
        got="an error: $(head -n 3 "$work/err")"
    fi
    if [ "$got" != "$expect" ]; then
        echo "FAIL: $target: \"$header\" should be $expect, was $got"
        status=1
    fi
done
[ $status -eq 0 ] && echo "$target: the link boundary holds"
exit $status
