#!/usr/bin/env bash
# The DLL is an image of the width asked for (32: PE32 for i386, 64: PE32+ for x86-64), exports
# exactly the functions named, by undecorated name (by default the module's moduleIdentify and
# newQvFileAnalyzer), and imports only from KERNEL32 and the C runtime.
#   check_dll_tables.sh OBJDUMP DLL 32|64 [EXPORT...]
set -euo pipefail
objdump=$1
dll=$2
bits=$3
shift 3
[ $# -gt 0 ] || set -- moduleIdentify newQvFileAnalyzer

case "$bits" in
    32) format=pei-i386 magic=PE32 ;;
    64) format=pei-x86-64 magic=PE32+ ;;
    *) echo "usage: $0 OBJDUMP DLL 32|64 [EXPORT...]"; exit 2 ;;
esac
tables=$("$objdump" -p "$dll")
grep -q "file format $format\$" <<<"$("$objdump" -f "$dll")" ||
    { echo "$dll is not a $format image"; exit 1; }
[ "$(awk '$1 == "Magic" {print $3}' <<<"$tables")" = "($magic)" ] ||
    { echo "$dll is not $magic"; exit 1; }

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF; next} on {exit}' <<<"$tables" | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$exports" != "$expected" ]; then
    echo "exports differ from $(tr '\n' ' ' <<<"$expected"):"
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
echo "$magic $format"
echo "exports: $(tr '\n' ' ' <<<"$exports")"
echo "imports: $(tr '\n' ' ' <<<"$imports")"
