#!/usr/bin/env bash
# qvhost.exe under wine (the loader of its width) with names beyond ASCII: it reads a file,
# writes `render` and `raw` output into folders and loads the module from a folder, each named
# in UTF-8 on the command line, and prints and writes what the native qvhost does for the same
# names. Wine passes the names on as UTF-16 only in a UTF-8 locale.
set -euo pipefail
wine=$1                   # the wine loader of qvhost.exe's width
windows=$(realpath "$2")  # qvhost.exe
module=$(realpath "$3")   # qvtiff.dll
native=$(realpath "$4")   # the native qvhost
sample=$(realpath "$5")   # a TIFF file that renders and has raw blocks
work=$6                   # made afresh
export LC_ALL=C.UTF-8 WINEDEBUG=${WINEDEBUG:--all}

rm -rf "$work"
mkdir -p "$work/native" "$work/windows"
cd "$work"
folder="modules_é_日本"  # qvhost.exe and qvtiff.dll, which it loads from beside itself
mkdir "$folder"
cp "$windows" "$module" "$folder/"
windows=$PWD/$folder/qvhost.exe
input="entrée_ñ/façade_日本.tif"
for side in native windows; do
    mkdir "$side/entrée_ñ"
    cp "$sample" "$side/$input"
done

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs one side's qvhost in its own folder: status, then stdout and stderr into files.
run() {
    local side=$1 label=$2
    shift 2
    local program=("$native")
    [ "$side" = windows ] && program=("$wine" "$windows")
    set +e
    (cd "$side" && "${program[@]}" "$@" >"../$label.$side.out" 2>"../$label.$side.err")
    echo $? >"$label.$side.status"
    set -e
}

# The same status and output on both sides. With PATHS=1 the output names files, and Windows
# separates the last folder with a backslash.
same() {
    local label=$1 status=$2
    shift 2
    run native "$label" "$@"
    run windows "$label" "$@"
    if [ "${PATHS:-0}" = 1 ]; then
        tr '\\' / <"$label.windows.out" >"$label.windows.shown"
    else
        cp "$label.windows.out" "$label.windows.shown"
    fi
    if ! cmp -s "$label.native.out" "$label.windows.shown"; then
        fail "$label: the output differs"
        diff "$label.native.out" "$label.windows.shown" | head -20 || true
    fi
    local got
    got=$(cat "$label.windows.status")
    [ "$got" = "$status" ] && [ "$(cat "$label.native.status")" = "$status" ] ||
        fail "$label: status $(cat "$label.native.status") native, $got windows, $status expected"
    [ "$status" = 0 ] || return 0
    [ -s "$label.windows.err" ] && fail "$label: says on stderr: $(cat "$label.windows.err")"
    return 0
}

same info-json 0 info --json "$input"
grep -q "\"file\": \"$input\"" info-json.native.out || fail "info --json does not name $input"
same info 0 info "$input"
# The module named on the command line, from a folder of such a name.
run windows module --module "$PWD/$folder/qvtiff.dll" info --json "$input"
cmp -s info-json.native.out module.windows.out || fail "--module: the output differs"

PATHS=1 same render 0 render "$input" --out "out_é/рисунки"
pictures=$(find native/out_é/рисунки -name '*.png' | wc -l)
[ "$pictures" -gt 0 ] || fail "render wrote no PNG"
diff -r native/out_é/рисунки windows/out_é/рисунки >/dev/null || fail "render: the PNGs differ"

same raw 0 raw "$input" --out "out_é/блоки"
[ -s native/out_é/блоки/manifest.json ] || fail "raw wrote no manifest"
# The manifest is a text file, with Windows line ends there.
diff -r --strip-trailing-cr native/out_é/блоки windows/out_é/блоки >/dev/null ||
    fail "raw: the blocks differ"

# A file that cannot be opened is named in the message, in UTF-8 as typed.
missing="entrée_ñ/absent_ü.tif"
run windows missing info "$missing"
[ "$(cat missing.windows.status)" = 2 ] || fail "missing file: status $(cat missing.windows.status)"
grep -qF "cannot open $missing" missing.windows.err ||
    fail "missing file: the message does not name it: $(cat missing.windows.err)"

echo "$failures failures"
[ "$failures" -eq 0 ]
