#!/usr/bin/env bash
# The DLL exports exactly moduleIdentify and newQvFileAnalyzer, by undecorated name, and
# imports only from KERNEL32 and the C runtime.
set -euo pipefail
objdump=$1
dll=$2

tables=$("$objdump" -p "$dll")
grep -q 'i386' <<<"$("$objdump" -f "$dll")" || { echo "$dll is not a 32-bit x86 image"; exit 1; }

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF; next} on {exit}' <<<"$tables" | sort)
expected=$(printf 'moduleIdentify\nnewQvFileAnalyzer\n')
if [ "$exports" != "$expected" ]; then
    echo "exports differ from the two entry points:"
    echo "$exports"
    exit 1
fi

imports=$(awk '/DLL Name:/ {print toupper($3)}' <<<"$tables" | sort -u)
for name in $imports; do
    case "$name" in
        KERNEL32.DLL | MSVCRT.DLL) ;;
        *) echo "unexpected import from $name"; exit 1 ;;
    esac
done
grep -qx 'KERNEL32.DLL' <<<"$imports" || { echo "no imports from KERNEL32"; exit 1; }
echo "exports: $(tr '\n' ' ' <<<"$exports")"
echo "imports: $(tr '\n' ' ' <<<"$imports")"
