#!/usr/bin/python3
"""Writes the C interface's section of docs/PERFORMANCE.md from the rounds of qv_decode_bench:
its benchmarks c_interface/<coding>/<picture>, each of which times qvdDecodeBlock (through
qvdecode.so) and decodeBlock over the same blocks in the same process, pass by pass.

usage: c_interface_report.py PERFORMANCE.md ROUND1.json [ROUND2.json ...]
"""

import json
import statistics
import sys

from doc_section import write_section

BEGIN = "## The C interface beside decodeBlock"
END = "<!-- end of the C interface's section -->"
# The most qvdDecodeBlock's time may be of decodeBlock's, for every picture (median of rounds).
TARGET = 1.05
NAMES = {"lzw": "LZW", "lzw_predictor": "LZW + predictor", "packbits": "PackBits", "deflate": "Deflate"}


def load(paths):
    rounds = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        rounds.append({b.get("run_name", b["name"]): b for b in data["benchmarks"]
                       if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred")
                       and "c_over_cpp" in b})
    return rounds


def section(rounds):
    names = sorted({n for r in rounds for n in r if n.startswith("c_interface/")})
    lines = [BEGIN, ""]
    add = lines.append
    add("`qvdDecodeBlock` of `decode/qv_decode.h`, called through `qvdecode.so` loaded with `dlopen` as a")
    add("host loads it, beside `decodeBlock` over the same strips of the decoders' pictures (above) in")
    add("the same process (`bench/decode_bench.cpp`, `c_interface/...`): each iteration times one pass")
    add("of each over every strip into the same buffer, alternating which goes first. The ratio is the")
    add(f"C pass's time over the C++ pass's; the median of the {len(rounds)} rounds, and their range.")
    add("")
    add("| Coding | Picture | C over C++ | Rounds' range | Target | |")
    add("|---|---|---|---|---|---|")
    medians = []
    for name in names:
        _, coding, picture = name.split("/")
        ratios = [r[name]["c_over_cpp"] for r in rounds if name in r]
        ratio = statistics.median(ratios)
        medians.append(ratio)
        add(f"| {NAMES.get(coding, coding)} | {picture} | {ratio:.3f} | {min(ratios):.3f} - {max(ratios):.3f} | "
            f"<= {TARGET:g} | {'met' if ratio <= TARGET else 'NOT MET'} |")
    add("")
    if medians:
        add(f"Highest median: {max(medians):.3f} (target at most {TARGET:g}: "
            f"{'met' if max(medians) <= TARGET else 'NOT MET'}).")
        add("")
    add(END)
    return "\n".join(lines)


def main():
    output, paths = sys.argv[1], sys.argv[2:]
    write_section(output, section(load(paths)), BEGIN, END)


if __name__ == "__main__":
    main()
