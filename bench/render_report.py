#!/usr/bin/python3
"""Writes the rendering figures of qv_render_bench (run by bench/run.sh) into
docs/PERFORMANCE.md.

usage: render_report.py PERFORMANCE.md ROUND1.json [ROUND2.json ...]
       render_report.py --compare COMPARE.json PERFORMANCE.md

Each ROUND file holds one run of qv_render_bench. The section gives, per file, the median over
the rounds of the time to render it and of each share. It replaces the one an earlier run
wrote; a fresh file gets it before "## Every benchmark", or at the end.

With --compare, the section of its own from bench/render_compare.py's runs of qvhost itself
beside an earlier commit's qvhost, with the targets of each.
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
        "module's reads and page steps, the conversion to the picture's pixels, allocation), with "
        "one worker (`--jobs 1`) and every PNG at its own depth. Target: "
        f"elsewhere under {percent(ELSEWHERE_TARGET)} of the time. Medians over the rounds, on "
        "the machine above, shared and noisy: read the shares rather than the seconds.",
        "",
        "| File | Time to render | Decoding | PNG writing | Elsewhere | Elsewhere under a tenth |",
        "|---|---|---|---|---|---|",
        *rows,
        "",
        END,
    ])


COMPARE_BEGIN = "<!-- render against before: begin (bench/render_report.py --compare) -->"
COMPARE_END = "<!-- render against before: end -->"
LZW_PEAK_TARGET = 64 << 20

# The targets against the qvhost of commit 3271691 (before pictures kept their depth, streamed
# and used every core), as last measured when they were checked (docs/PERFORMANCE.md of commit
# 0b44993); the comparison runs beside a later baseline now and no longer checks them.
FORMER_TARGETS = ("Against the qvhost of commit `3271691` (8-bit pictures, every image held whole, "
                  "one image at a time), last measured before the baseline moved on and no longer "
                  "checked: the 1,000-page fax with `--jobs 1` took 0.32 of its time (at most 0.40), "
                  "the 10,000 x 10,000 LZW image 0.73 (at most 1.00) at a peak of 11.4 MiB.")


def mebibytes(n):
    return f"{n / (1 << 20):.1f} MiB"


def compare_section(data, baseline):
    runs = data["runs"]
    cores = data["cores"]

    def median(name, key):
        return statistics.median(r[key] for r in runs[name]) if runs.get(name) else None

    def row(label, name, over=None, target=None, peak_target=None):
        seconds = median(name, "seconds")
        if seconds is None:
            return f"| {label} | - | - | - | - | - |"
        peak, png = median(name, "peak_bytes"), median(name, "png_bytes")
        ratio, met = "", ""
        if over and median(over, "seconds"):
            value = seconds / median(over, "seconds")
            ratio = f"{value:.2f} of {over.replace('_', ' ')}"
            if target is not None:
                ratio += f", at most {target:.2f}"
                met = "yes" if value <= target else "no"
        if peak_target is not None:
            ratio += f"; peak at most {mebibytes(peak_target)}"
            met = "yes" if met != "no" and peak <= peak_target else "no"
        return (f"| {label} | {seconds:.2f} s | {mebibytes(peak)} | {png:,} | {ratio or '-'} | "
                f"{met or '-'} |")

    jobs_target = 1 / (0.5 * min(cores, 8))
    count = max((len(v) for v in runs.values()), default=0)
    return "\n".join([
        COMPARE_BEGIN,
        "## `qvhost render` against the qvhost before",
        "",
        "The two files of `qv_render_bench` (`--write_fax_file`, `--write_lzw_file`) rendered by "
        "`qvhost render` itself, as a person runs it, beside the qvhost and module of commit "
        f"`{baseline}` (`RENDER_BASELINE_COMMIT` in bench/run.sh, the build that also serves as the "
        "module before), by `bench/render_compare.py`: each round runs every command "
        "once into an empty folder, the order turning from round to round. Medians of "
        f"{count} rounds; peak resident memory is each child's own (`os.wait4`). Cores "
        f"(online processors, as `hardware_concurrency()` counts them): {cores}; load average "
        "when the runs began: "
        f"{data['load_average']:.2f}. `--jobs 1` renders a big image with its rows compressed on "
        "a second thread; the time shares, on one thread, are in the section above.",
        "",
        "| Run | Time | Peak resident | PNG bytes | Ratio and target | Met |",
        "|---|---|---|---|---|---|",
        row("1,000-page fax, `--jobs 1`, before", "fax_before"),
        row("1,000-page fax, `--jobs 1`", "fax_jobs_1", "fax_before"),
        row(f"1,000-page fax, default jobs ({cores})", "fax_jobs_default", "fax_jobs_1",
            jobs_target),
        row("10,000 x 10,000 LZW grey, `--jobs 1`, before", "lzw_before"),
        row("10,000 x 10,000 LZW grey, `--jobs 1`", "lzw", "lzw_before", None, LZW_PEAK_TARGET),
        "",
        FORMER_TARGETS,
        "",
        COMPARE_END,
    ])


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--compare":
        with open(sys.argv[2]) as f:
            data = json.load(f)
        write_section(sys.argv[3], compare_section(data, data.get("baseline", "?")),
                      COMPARE_BEGIN, COMPARE_END)
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, paths = sys.argv[1], sys.argv[2:]
    write_section(out, section(rounds(paths)), BEGIN, END)


if __name__ == "__main__":
    main()
