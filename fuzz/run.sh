#!/usr/bin/env bash
# Runs the fuzz targets built by the fuzz preset for SECONDS each, all at once. fuzz_module,
# fuzz_core and fuzz_render read TIFF files: the dictionary, the seeds, the samples, the external corpus and the
# files kept in tests/regress. A decoder's target (fuzz_packbits, fuzz_lzw, fuzz_deflate) reads
# its own seeds, blocks coded by our encoders, and the files kept in tests/regress/<decoder>;
# fuzz_fax with the fax dictionary as well.
# Fails when a target reports a finding (crash, sanitizer report, leak, timeout, out-of-memory)
# and names its artifact.
#
#   fuzz/run.sh SECONDS [TARGET...]        default: every target
#
# QV_FUZZ_WORK (default build/fuzz/work) holds each target's growing corpus, its artifacts and
# its log; keep it between runs to go on from where the last run stopped.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -ne 0 ] || targets=(fuzz_module fuzz_core fuzz_render fuzz_packbits fuzz_lzw fuzz_deflate fuzz_fax)

bin=build/fuzz/bin
seeds=build/fuzz/fuzz/seeds
work=${QV_FUZZ_WORK:-build/fuzz/work}
# The external corpus, when the fuzz build found it (QV_EXTERNAL_DATA in its cache).
external=$(sed -n 's/^QV_EXTERNAL_DATA:PATH=//p' build/fuzz/CMakeCache.txt 2>/dev/null || true)
tiff_inputs=("$seeds" samples)
[ -n "$external" ] && [ -d "$external/corpus/go-image" ] && tiff_inputs+=("$external/corpus/go-image")
for found in tests/regress/*/; do
    case $found in tests/regress/decode-*) ;; *) tiff_inputs+=("$found") ;; esac
done

# What a target starts from, and the options for its inputs.
target_inputs() {
    case $1 in
    fuzz_module | fuzz_core | fuzz_render)
        inputs=("${tiff_inputs[@]}")
        options=(-dict=fuzz/tiff.dict)
        ;;
    fuzz_fax)
        inputs=(build/fuzz/fuzz/fax-seeds)
        [ -d tests/regress/decode-fax ] && inputs+=(tests/regress/decode-fax)
        options=(-dict=fuzz/fax.dict)
        ;;
    *)
        local decoder=${1#fuzz_}
        inputs=("build/fuzz/fuzz/decoder-seeds/$decoder")
        [ -d "tests/regress/decode-$decoder" ] && inputs+=("tests/regress/decode-$decoder")
        options=()
        ;;
    esac
}

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Everything a target needs is checked before any starts.
for t in "${targets[@]}"; do
    [ -x "$bin/$t" ] || { echo "no $bin/$t: build the fuzz preset first" >&2; exit 1; }
    target_inputs "$t"
    for input in "${inputs[@]}"; do
        [ -d "$input" ] || { echo "no $input: build the fuzz preset first (all its targets)" >&2; exit 1; }
    done
done
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
    target_inputs "$t"
    "$bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
        "${options[@]}" -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
        "$work/$t/corpus" "${inputs[@]}" >"$work/$t/log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    rc=0
    wait "${pids[$i]}" || rc=$?
    done_line=$(grep -aE '^#[0-9]+[[:space:]]+DONE' "$work/$t/log" | tail -1 || true)
    runs=$(grep -aE '^stat::number_of_executed_units' "$work/$t/log" | awk '{print $2}' || true)
    speed=$(grep -aE '^stat::average_exec_per_sec' "$work/$t/log" | awk '{print $2}' || true)
    echo "$t: ${runs:-?} executions, ${speed:-?} exec/s; ${done_line:-no DONE line}"
    artifacts=$(find "$work/$t/artifacts" -type f | head -5)
    if [ "$rc" -ne 0 ] || [ -n "$artifacts" ]; then
        echo "$t: FINDING (exit $rc) ${artifacts}" >&2
        grep -aE 'ERROR|SUMMARY|host drive:|fuzz_core:|fuzz_render:|fuzz decoder:|fuzz_fax:|runtime error' "$work/$t/log" | head -20 >&2 || true
        echo "full log: $work/$t/log" >&2
        status=1
    fi
done
exit $status
