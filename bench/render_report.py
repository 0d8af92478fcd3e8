#!/usr/bin/python3
"""Writes the rendering figures of qv_render_bench (run by bench/run.sh) into
docs/PERFORMANCE.md.

usage: render_report.py PERFORMANCE.md ROUND1.json [ROUND2.json ...]

Each ROUND file holds one run of qv_render_bench. The section gives, per file, the median over
the rounds of the time to render it and of each share. It replaces the one an earlier run
wrote; a fresh file gets it before "## Every benchmark", or at the end.
"""

import json
import statistics
import sys

from doc_section import write_section

BEGIN = "<!-- render figures: begin (bench/render_report.py) -->"
END = "<!-- render figures: end -->"
ELSEWHERE_TARGET = 0.10

FILES = {
    "render/fax-1000-pages": "1,000-page fax file: 1728 x 1145 text pages, CCITT T.6",
    "render/lzw-grey-10000x10000": "10,000 x 10,000 8-bit grey, LZW, strips of 16 rows",
}


def percent(share):
    return f"{100 * share:.1f} %"


def rounds(paths):
    by_name = {}
    for path in paths:
        with open(path) as f:
            for bench in json.load(f)["benchmarks"]:
                by_name.setdefault(bench["run_name"].split("/iterations")[0], []).append(bench)
    return by_name


def section(by_name):
    rows = []
    for name, label in FILES.items():
        runs = by_name.get(name)
        if not runs:
            continue
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
        seconds = statistics.median(r["real_time"] * scale for r in runs)
        share = {key: statistics.median(r[key] for r in runs)
                 for key in ("decoding_share", "png_share", "elsewhere_share")}
        elsewhere = share["elsewhere_share"]
        rows.append(f"| {label} | {seconds:.2f} s | {percent(share['decoding_share'])} | "
                    f"{percent(share['png_share'])} | {percent(elsewhere)} | "
                    f"{'yes' if elsewhere < ELSEWHERE_TARGET else 'no'} |")
    return "\n".join([
        BEGIN,
        "## Rendering: `qvhost render`",
        "",
        "`qv_render_bench` renders each file whole as `qvhost render` does (the module reading it "
        "from memory, PNGs written into a temporary folder) and splits the time: the decoders of "
        "`decode/`, writing the PNGs (filtering, zlib and the file), and everything else (the "
        "module's reads and page steps, the conversion to 8-bit pixels, allocation). Target: "
        f"elsewhere under {percent(ELSEWHERE_TARGET)} of the time. Medians over the rounds, on "
        "the machine above, shared and noisy: read the shares rather than the seconds.",
        "",
        "| File | Time to render | Decoding | PNG writing | Elsewhere | Elsewhere under a tenth |",
        "|---|---|---|---|---|---|",
        *rows,
        "",
        END,
    ])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, paths = sys.argv[1], sys.argv[2:]
    write_section(out, section(rounds(paths)), BEGIN, END)


if __name__ == "__main__":
    main()
