#!/usr/bin/python3
"""Writes the decoders' section of docs/PERFORMANCE.md from the JSON results of the decoder
benchmarks (qv_decode_bench, and any other program whose benchmarks are named
decode/<coding>/<picture>), replacing the section if the file has one.

usage: decode_report.py PERFORMANCE.md ROUND1.json [ROUND2.json ...]

Each JSON file is one round (a fresh process). Every figure is the median over the rounds in
which it was measured. A benchmark measures its memcpy baseline itself, pass by pass beside the
decoder's passes; its time_over_memcpy is the decoder's time over memcpy's within the round.
"""

import json
import statistics
import sys

from doc_section import write_section

HEADING = "## Decoders against memcpy"
BEGIN = "<!-- decoders: written by bench/decode_report.py -->"
END = "<!-- end of decoders -->"

# Most time over memcpy's for (coding, picture); None: no target. Another decoder's rows join
# this table with its benchmarks.
TARGETS = {
    ("lzw", "photo"): 130.0,
    ("lzw", "screenshot"): 22.0,
    ("lzw_predictor", "photo"): None,
    ("lzw_predictor", "screenshot"): None,
    ("packbits", "photo"): 2.5,
    ("packbits", "screenshot"): 8.0,
    ("deflate", "photo"): None,
    ("deflate", "screenshot"): None,
    ("deflate_zlib", "photo"): None,
    ("deflate_zlib", "screenshot"): None,
    ("predictor_alone", "photo"): None,
    ("predictor_alone", "screenshot"): None,
}
# LZW with the predictor against LZW alone on the same picture, in time.
PREDICTOR_TARGET = 1.25
# Deflate (libdeflate, zlib where it gives a block up) against zlib alone over the same blocks.
LIBDEFLATE_TARGET = 0.6

NAMES = {"lzw": "LZW", "lzw_predictor": "LZW + predictor", "packbits": "PackBits", "deflate": "Deflate",
         "deflate_zlib": "Deflate, zlib alone", "predictor_alone": "copy + predictor"}


def load(paths):
    rounds = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        runs = {}
        for b in data["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
                continue
            runs[b.get("run_name", b["name"])] = b
        rounds.append(runs)
    return rounds


def round_ratios(rounds, a, b):
    """Each round's time over memcpy of benchmark a divided by that of benchmark b."""
    return [r[a]["time_over_memcpy"] / r[b]["time_over_memcpy"] for r in rounds
            if a in r and b in r and "time_over_memcpy" in r[a] and "time_over_memcpy" in r[b]]


def rate(bps):
    return f"{bps / 1e9:.2f} GB/s" if bps >= 1e9 else f"{bps / 1e6:.0f} MB/s"


def section(rounds):
    names = sorted({n for r in rounds for n in r if n.startswith("decode/")})
    lines = [BEGIN, HEADING, ""]
    add = lines.append
    add("The host-side decoders of `decode/` (`bench/decode_bench.cpp`): a 2048 x 1365 RGB picture")
    add("like a photograph (smooth gradients with sensor-like noise) and one like a screenshot (flat")
    add("areas, window frames, text), in strips of 11 rows, coded by the tests' encoders (LZW as TIFF")
    add("6.0 writes it, PackBits row by row) and by zlib (level 6). Each iteration decodes every strip")
    add("with `decodeBlock` into one strip-sized buffer and, with the timer paused, copies the same")
    add("output bytes strip by strip into the same buffer with `memcpy`; both are timed pass by pass.")
    add("Time over memcpy: the decoder's time over memcpy's within a round (the median round, and the")
    add(f"lowest and highest of the {len(rounds)} rounds). Deflate is libdeflate over each whole strip,")
    add("zlib's inflate where libdeflate gives a strip up (none here); \"Deflate, zlib alone\" decodes the")
    add("same strips with zlib's inflate writing into the rows.")
    add("")
    add("| Decoder | Picture | Coded | Decoded | memcpy | Time over memcpy | Rounds' range | Target | |")
    add("|---|---|---|---|---|---|---|---|---|")
    targets = []
    for name in names:
        parts = name.split("/")
        if len(parts) != 3 or parts[2] == "file" or parts[1] == "file":
            continue
        coding, picture = parts[1], parts[2]
        runs = [r[name] for r in rounds if name in r]
        ratios = [r["time_over_memcpy"] for r in runs if "time_over_memcpy" in r]
        if not ratios:
            continue
        ratio = statistics.median(ratios)
        target = TARGETS.get((coding, picture))
        coded = runs[0].get("coded_bytes", 0) / max(runs[0].get("output_bytes", 1), 1)
        met = "" if target is None else ("met" if ratio <= target else "NOT MET")
        add(f"| {NAMES.get(coding, coding)} | {picture} | {coded:.1%} of the output | "
            f"{rate(statistics.median(r['bytes_per_second'] for r in runs))} | "
            f"{rate(statistics.median(r['memcpy_bytes_per_second'] for r in runs))} | {ratio:.2f} | "
            f"{min(ratios):.2f} - {max(ratios):.2f} | {'' if target is None else f'<= {target:g}'} | {met} |")
        if target is not None:
            targets.append((f"{NAMES.get(coding, coding)}, {picture}: time over memcpy", ratio, target))
    add("")
    # The target is in time over memcpy's: each round's LZW + predictor figure over its LZW
    # figure (each against its own memcpy passes), the median of the rounds' ratios given.
    predictor_ratios = []
    for picture in ("photo", "screenshot"):
        a, b = f"decode/lzw_predictor/{picture}", f"decode/lzw/{picture}"
        per_round = round_ratios(rounds, a, b)
        if per_round:
            ratio = statistics.median(per_round)
            targets.append((f"LZW + predictor over LZW alone, {picture}", ratio, PREDICTOR_TARGET))
            predictor_ratios.append((picture, ratio, min(per_round), max(per_round)))
    deflate_ratios = []
    for picture in ("photo", "screenshot"):
        name = f"decode/deflate/{picture}"
        per_round = [r[name]["time_over_zlib"] for r in rounds if "time_over_zlib" in r.get(name, {})]
        if per_round:
            ratio = statistics.median(per_round)
            targets.append((f"Deflate over zlib alone, {picture}", ratio, LIBDEFLATE_TARGET))
            deflate_ratios.append((picture, ratio, min(per_round), max(per_round)))
    if targets:
        add("| Target | Measured | Wanted | |")
        add("|---|---|---|---|")
        for what, value, wanted in targets:
            add(f"| {what} | {value:.2f} | <= {wanted:g} | {'met' if value <= wanted else 'NOT MET'} |")
        add("")
    # Each ratio's explanation, then its median and range per picture.
    for ratios, explanation in (
            (predictor_ratios, ["LZW + predictor over LZW alone: in each round, LZW + predictor's time over memcpy divided by",
                                "LZW's time over memcpy (each against the memcpy passes beside it); the median of the rounds'"]),
            (deflate_ratios, ["Deflate over zlib alone: Deflate's time over that of zlib's inflate alone over the same strips,",
                              "timed pass by pass in the same iterations (beside the memcpy passes); the median of the rounds'"])):
        if ratios:
            lines.extend(explanation)
            add("ratios, and their range: " + "; ".join(
                f"{picture} {ratio:.2f} ({lo:.2f} - {hi:.2f})" for picture, ratio, lo, hi in ratios) + ".")
            add("")
    add("The predictor's pictures are not the same bytes: LZW codes the differences, which compress")
    add("better on the photograph (fewer, longer strings) and about as well on the screenshot.")
    add("\"copy + predictor\": each strip of differences copied into the buffer and the predictor")
    add("undone there, alone, so that its own cost shows (its time over memcpy less 1).")
    files = [r["decode/file"] for r in rounds if "decode/file" in r]
    if files:
        f = files[0]
        add("")
        add(f"A file's first image (`qv_decode_bench --file`): {f.get('label', '')}, "
            f"{int(f.get('ops_per_iteration', 0))} blocks, time over memcpy "
            f"{statistics.median(x['time_over_memcpy'] for x in files):.2f}.")
    add("")
    add("To measure any TIFF file's first image: `build/bench/bin/qv_decode_bench --file=PATH`.")
    add(END)
    return lines


def main():
    output, paths = sys.argv[1], sys.argv[2:]
    rounds = load(paths)
    with open(output) as f:
        doc = f.read()
    # A section written before the markers (up to the next section or marker): the markers
    # take its place, so that the new section stands where it stood.
    if BEGIN not in doc and HEADING in doc:
        lines = doc.split("\n")
        start = lines.index(HEADING)
        end = next((i for i in range(start + 1, len(lines))
                    if lines[i].startswith("## ") or lines[i].startswith("<!-- ")), len(lines))
        doc = "\n".join(lines[:start] + [BEGIN, END, ""] + lines[end:])
        with open(output, "w") as f:
            f.write(doc)
    write_section(output, "\n".join(section(rounds)), BEGIN, END)


if __name__ == "__main__":
    main()
