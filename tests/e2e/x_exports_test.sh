#!/usr/bin/env bash
# The text library that the report loads calls the program's own X client
# libraries: the program exports every X function the library needs, so
# that none of its calls reaches the system's copies it brings along.
#     x_exports_test.sh PROGRAM
set -euo pipefail
program=$1
library=$(ldconfig -p | awk '$1 == "libXft.so.2" { print $NF; exit }')
[ -n "$library" ] || { echo "libXft.so.2 is not installed"; exit 1; }
needed=$(nm -D --undefined-only "$library" | awk '{ sub(/@.*/, "", $2); print $2 }' | grep -E '^_?X' | sort -u)
exported=$(nm -D --defined-only "$program" | awk '{ print $3 }' | sort -u)
missing=$(comm -23 <(echo "$needed") <(echo "$exported"))
[ -n "$needed" ] || { echo "no X functions found in $library"; exit 1; }
if [ -n "$missing" ]; then
    echo "$library calls X functions that $program does not export:"
    echo "$missing"
    exit 1
fi
echo "$(echo "$needed" | wc -l) X functions of $library, all exported by the program"
