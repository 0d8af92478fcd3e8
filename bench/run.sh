#!/usr/bin/env bash
# Builds the benchmark suite with the bench preset (Release, -O3), runs it and writes
# docs/PERFORMANCE.md from its results. Extra arguments go to the benchmark binary, e.g.
#   bench/run.sh --benchmark_filter='rows/.*'
# The suite runs QV_BENCH_ROUNDS times (default 5), each time as a fresh process; the report
# gives the median of each figure over the rounds. Each data-read benchmark times its memcpy
# baseline pass by pass beside the module's passes, so that its ratio is measured in one run.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh run test
cmake --preset bench
cmake --build --preset bench

# The module and qvhost as they were before the directory record was read through one field
# row per tag: main when that work began. It is built from git with the same preset beside the
# current one; every comparison of the module runs its passes beside the current module's in
# the same process, and the render comparison below runs its qvhost. Targets against the
# commits that served before (4226681 for the module, 3271691 for rendering) are given in
# docs/PERFORMANCE.md as last measured, and no longer checked.
BASELINE_COMMIT=77c82c6e084e19cd4f779059ac7108bbd77093fb
baseline_dir=build/bench-baseline/$BASELINE_COMMIT
baseline_module=$baseline_dir/build/bench/bin/qvtiff.so
baseline_qvhost=$baseline_dir/build/bench/bin/qvhost
baseline=()
profile_baseline=()
if git cat-file -e "$BASELINE_COMMIT^{commit}" 2>/dev/null; then
    if [ ! -f "$baseline_module" ] || [ ! -f "$baseline_qvhost" ]; then
        rm -rf "$baseline_dir"
        mkdir -p "$baseline_dir"
        git archive "$BASELINE_COMMIT" | tar -x -C "$baseline_dir"
        (cd "$baseline_dir" && cmake --preset bench -DQV_BUILD_HOST=ON >/dev/null &&
            cmake --build --preset bench --target qvtiff qvhost)
    fi
    baseline=(--baseline_module="$PWD/$baseline_module")
    profile_baseline=(--baseline "$BASELINE_COMMIT")
else
    echo "bench/run.sh: commit $BASELINE_COMMIT is not in this clone; no comparison with it" >&2
fi

rounds="${QV_BENCH_ROUNDS:-5}"
rm -f build/bench/results-*.json build/bench/decode-results-*.json build/bench/fax-results-*.json
results=()
for round in $(seq 1 "$rounds"); do
    echo "== Round $round of $rounds"
    out="build/bench/results-$round.json"
    build/bench/bin/qv_bench "${baseline[@]}" --benchmark_out="$out" --benchmark_out_format=json "$@"
    results+=("$out")
done

# Where the time of a small row goes: the instructions of one pass of 64-byte rows, counted
# by callgrind (exact and repeatable, unlike times on a shared machine), for the module and for
# the baseline. Optional.
profile=()
if command -v valgrind >/dev/null 2>&1 && command -v callgrind_annotate >/dev/null 2>&1; then
    # One callgrind pass of one benchmark: name, what it counts (the functions collected, the
    # benchmark, callgrind_annotate's options), then qv_bench's arguments.
    counted() {
        local name=$1 what=$2 collect=$3 filter=$4 annotate=$5
        shift 5
        echo "== Instructions per $what (callgrind, $name)"
        valgrind --tool=callgrind --callgrind-out-file="build/bench/$name.callgrind" \
            --toggle-collect="$collect" \
            build/bench/bin/qv_bench "$@" --benchmark_filter="$filter" --benchmark_min_time=0.000001 \
            --benchmark_out="build/bench/$name-callgrind.json" --benchmark_out_format=json \
            >"build/bench/$name-callgrind.log" 2>&1
        callgrind_annotate $annotate "build/bench/$name.callgrind" >"build/bench/$name.annotate"
    }
    rows64() { counted "$1" "64-byte row" 'TiffImageReader::readRow*' '^rows/64B$' "" "${@:2}"; }
    # The instructions of an open: one pass of little-endian opens (reader made, opened, eight
    # queries, destroyed), everything inside the benchmark's openAndAsk counted.
    opens() { counted "$1" open '*openAndAsk*' '^open/little_endian$' --inclusive=yes "${@:2}"; }
    rows64 rows64
    profile=(--profile build/bench/rows64.annotate build/bench/rows64-callgrind.json)
    opens opens
    profile+=(--open-profile build/bench/opens.annotate build/bench/opens-callgrind.json)
    if [ ${#baseline[@]} -gt 0 ]; then
        rows64 rows64-baseline --module="$PWD/$baseline_module"
        profile+=(--baseline-profile build/bench/rows64-baseline.annotate build/bench/rows64-baseline-callgrind.json)
        opens opens-baseline --module="$PWD/$baseline_module"
        profile+=(--baseline-open-profile build/bench/opens-baseline.annotate build/bench/opens-baseline-callgrind.json)
    fi
fi

# qvhost info, text and JSON, on the file of 10,000 pages the page walks read; with the
# baseline's qvhost (and its module) beside it.
echo "== qvhost info on 10,000 pages"
build/bench/bin/qv_bench --write_pages_file=build/bench/pages-10000.tif
info_baseline=()
[ ${#baseline[@]} -gt 0 ] && info_baseline=("$PWD/$baseline_qvhost")
/usr/bin/python3 bench/qvhost_info.py build/bench/qvhost-info.json "$rounds" build/bench/pages-10000.tif \
    build/bench/bin/qvhost "${info_baseline[@]}"

mkdir -p docs
/usr/bin/python3 bench/report.py "${profile[@]}" "${profile_baseline[@]}" --qvhost-info build/bench/qvhost-info.json build/bench/CMakeCache.txt docs/PERFORMANCE.md "${results[@]}"

# A benchmark binary of its own, in rounds of its own, as a section of the same file written by
# its report script: run_rounds NAME BINARY REPORT.
run_rounds() {
    local files=()
    for round in $(seq 1 "$rounds"); do
        echo "== $1, round $round of $rounds"
        out="build/bench/$1-results-$round.json"
        "build/bench/bin/$2" --benchmark_out="$out" --benchmark_out_format=json
        files+=("$out")
    done
    /usr/bin/python3 "bench/$3" docs/PERFORMANCE.md "${files[@]}"
}
# The host-side decoders against memcpy (bench/decode_bench.cpp).
run_rounds decode qv_decode_bench decode_report.py
# The C interface beside decodeBlock, from the same rounds (their c_interface/ benchmarks).
/usr/bin/python3 bench/c_interface_report.py docs/PERFORMANCE.md build/bench/decode-results-*.json
# The fax decoders on a text page (bench/fax_bench.cpp).
run_rounds fax fax_bench fax_report.py
# Whole files rendered as `qvhost render` renders them (bench/render_bench.cpp).
run_rounds render qv_render_bench render_report.py

# `qvhost render` run whole on qv_render_bench's files with each --jobs value, beside the qvhost
# (and module) of the baseline commit built above.
RENDER_BASELINE_COMMIT=$BASELINE_COMMIT
render_baseline=()
if [ ${#baseline[@]} -gt 0 ]; then
    render_baseline=(--baseline "$PWD/$baseline_qvhost" "${RENDER_BASELINE_COMMIT:0:7}"
                     --baseline-jobs 1,default)
else
    echo "bench/run.sh: no baseline qvhost; no render comparison" >&2
fi
echo "== qvhost render against ${RENDER_BASELINE_COMMIT:0:7}"
build/bench/bin/qv_render_bench --write_fax_file=build/bench/render-fax.tif \
    --write_deflate_file=build/bench/render-deflate.tif \
    --write_lzw_file=build/bench/render-lzw.tif --write_rgb_file=build/bench/render-rgb.tif
/usr/bin/python3 bench/render_compare.py build/bench/render-compare.json "$rounds" \
    build/bench/bin/qvhost --jobs 1,2,default "${render_baseline[@]}" \
    --file fax=build/bench/render-fax.tif --file deflate=build/bench/render-deflate.tif \
    --file lzw=build/bench/render-lzw.tif --file rgb=build/bench/render-rgb.tif
/usr/bin/python3 bench/render_report.py --compare build/bench/render-compare.json docs/PERFORMANCE.md
echo "Wrote docs/PERFORMANCE.md"
