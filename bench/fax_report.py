#!/usr/bin/python3
"""Writes the fax decoders' figures (fax_bench, run by bench/run.sh) into docs/PERFORMANCE.md.

usage: fax_report.py PERFORMANCE.md ROUND1.json [ROUND2.json ...]

Each ROUND file holds one run of fax_bench. The section shows, per coding, the median over the
rounds of the decoded bytes per second, memcpy's bytes per second in the same iterations and
the decode's time over the copy's (target: at most 150). The section replaces the one an
earlier run wrote; a fresh file gets it before "## Every benchmark", or at the end.
"""

import json
import statistics
import sys

from doc_section import write_section

TARGET = 150.0
BEGIN = "<!-- fax decoders: written by bench/fax_report.py -->"
END = "<!-- end of fax decoders -->"
NAMES = {
    "t6": "T.6",
    "t4_2d": "T.4 two-dimensional (K = 4)",
    "t4_1d": "T.4 one-dimensional",
    "modified_huffman": "Modified Huffman",
}


def rounds(paths):
    by_name = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b.get("run_type", "iteration") != "iteration":
                    continue
                by_name.setdefault(b["name"], []).append(b)
    return by_name


def section(by_name):
    lines = [BEGIN, "## Fax decoders on an A4 text page", ""]
    lines.append("A 2480 x 3508 page of text (A4 at 300 dpi, `bench/text_page.cpp`), coded by the tests'")
    lines.append("encoders and decoded whole with `decodeFax` into a warm buffer of 1,087,480 bytes; beside each")
    lines.append("decode a memcpy of the same output bytes, timed in the same iterations (`bench/fax_bench.cpp`).")
    count = max((len(v) for v in by_name.values()), default=0)
    lines.append(f"Medians of {count} rounds. Target: the decode at most {TARGET:.0f} x the copy's time (the fastest")
    lines.append("independent reader: 2,960 x).")
    lines.append("")
    lines.append("| coding | coded bytes | decoded | memcpy | decode time / copy time | target met |")
    lines.append("|---|---:|---:|---:|---:|---|")
    for key, label in NAMES.items():
        runs = [r for r in by_name.get("decodePage/" + key, []) if not r.get("error_occurred")]
        if not runs:
            lines.append(f"| {label} | - | - | - | failed | no |")
            continue
        bps = statistics.median(r["bytes_per_second"] for r in runs)
        copy = statistics.median(r["memcpy_bytes_per_second"] for r in runs)
        times = statistics.median(r["times_memcpy"] for r in runs)
        coded = int(runs[0]["coded_bytes"])
        ms = statistics.median(r["real_time"] for r in runs)
        lines.append(f"| {label} | {coded:,} | {bps / 1e6:,.0f} MB/s ({ms:.2f} ms) | {copy / 1e9:,.1f} GB/s "
                     f"| {times:.1f} | {'yes' if times <= TARGET else 'no'} |")
    lines.append("")
    lines.append(END)
    return "\n".join(lines)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, paths = sys.argv[1], sys.argv[2:]
    write_section(out, section(rounds(paths)), BEGIN, END)


if __name__ == "__main__":
    main()
