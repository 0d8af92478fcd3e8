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
    "render/deflate-grey-10000x10000": "10,000 x 10,000 8-bit grey, Deflate, strips of 16 rows",
    "render/lzw-predictor-rgb-10000x10000":
        "10,000 x 10,000 8-bit RGB, LZW with the horizontal predictor, strips of 16 rows",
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
        "`decode/`, writing the PNGs (filtering, zlib, the checksums and the file), and everything "
        "else (the module's reads and page steps, the conversion to the picture's pixels, "
        "allocation), on one thread (`--jobs 1`: every band compressed where it is written) and "
        "every PNG at its own depth. Target: "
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

# What each file is, in the comparison's table.
COMPARED = {
    "fax": "1,000-page T.6 fax",
    "deflate": "10,000 x 10,000 grey, Deflate",
    "lzw": "10,000 x 10,000 grey, LZW",
    "rgb": "10,000 x 10,000 RGB, LZW + predictor",
}
BIG_IMAGES = ("deflate", "lzw", "rgb")

# The targets against the qvhost of commit 3271691 (before pictures kept their depth, streamed
# and used every core), as last measured when they were checked (docs/PERFORMANCE.md of commit
# 0b44993); the comparison runs beside a later baseline now and no longer checks them.
FORMER_TARGETS = ("Against the qvhost of commit `3271691` (8-bit pictures, every image held whole, "
                  "one image at a time), last measured before the baseline moved on and no longer "
                  "checked: the 1,000-page fax with `--jobs 1` took 0.32 of its time (at most 0.40), "
                  "the 10,000 x 10,000 LZW image 0.73 (at most 1.00); its peak of 11.4 MiB then "
                  "was the measuring script's own (a child's `ru_maxrss` from `wait4` keeps the "
                  "forking process's high-water mark), not qvhost's.")


def mebibytes(n):
    return f"{n / (1 << 20):.1f} MiB"


def compare_section(data, baseline):
    runs = data["runs"]
    cores = data["cores"]

    def median(name, key):
        return statistics.median(r[key] for r in runs[name]) if runs.get(name) else None

    def threads(jobs):
        return cores if jobs == "default" else int(jobs)

    def targets(file, jobs):
        """(the run compared with, the most its time may be of that run's) for file and jobs."""
        if file == "fax":
            return f"fax/{jobs}/before", 1.05
        if jobs == "default":
            return "%s/default/before" % file, 0.25 if cores >= 8 else None
        if jobs == "2":
            return f"{file}/1/before", 1.0
        if jobs == "1":
            return f"{file}/1/before", 1.5
        return f"{file}/1/before", None

    rows, verdicts = [], []
    for file in data["files"]:
        label = COMPARED.get(file, file)
        hashes = {runs[f"{file}/{jobs}"][0]["png_sha256"] for jobs in data["jobs"]
                  if runs.get(f"{file}/{jobs}")}
        before = next((median(name, "png_bytes") for name in runs
                       if name.startswith(file + "/") and name.endswith("/before")), None)
        for name in runs:
            if not name.startswith(file + "/") or not name.endswith("/before"):
                continue
            jobs = name.split("/")[1]
            rows.append(f"| {label}, before, `--jobs {jobs}` | {median(name, 'seconds'):.2f} s | "
                        f"{mebibytes(median(name, 'peak_bytes'))} | "
                        f"{int(median(name, 'png_bytes')):,} | - | - |")
        for jobs in data["jobs"]:
            name = f"{file}/{jobs}"
            if not runs.get(name):
                continue
            seconds, peak = median(name, "seconds"), median(name, "peak_bytes")
            png = median(name, "png_bytes")
            notes, met = [], True
            over, most = targets(file, jobs)
            if runs.get(over):
                value = seconds / median(over, "seconds")
                notes.append(f"{value:.2f} of {over.replace('/before', ' before')}")
                if most is not None:
                    notes[-1] += f" (at most {most:.2f})"
                    met = met and value <= most
                elif jobs == "default":
                    notes[-1] += f" (not judged: {cores} cores)"
            if file in BIG_IMAGES:
                bound = (64 + 8 * threads(jobs)) << 20
                notes.append(f"peak at most {mebibytes(bound)}")
                met = met and peak <= bound
            if before:
                change = (png - before) / before
                # Larger by at most 0.05 %: the bands' own streams cost little. Smaller is no
                # fault (one IDAT chunk a band where there was one every 64 KiB).
                notes.append(f"PNG {100 * change:+.3f} % (at most +0.05 %)")
                met = met and change <= 0.0005
            verdicts.append(met)
            rows.append(f"| {label}, `--jobs {jobs}` | {seconds:.2f} s | {mebibytes(peak)} | "
                        f"{int(png):,} | {'; '.join(notes) or '-'} | {'yes' if met else 'no'} |")
        rows.append(f"| {label}: the PNGs of every `--jobs` | | | | "
                    f"{'the same bytes' if len(hashes) == 1 else 'DIFFERENT bytes'} (SHA-256) | "
                    f"{'yes' if len(hashes) == 1 else 'no'} |")
        verdicts.append(len(hashes) == 1)
    count = max((len(v) for v in runs.values()), default=0)
    return "\n".join([
        COMPARE_BEGIN,
        "## `qvhost render` against the qvhost before",
        "",
        "The files of `qv_render_bench` (`--write_fax_file`, `--write_deflate_file`, "
        "`--write_lzw_file`, `--write_rgb_file`) rendered by `qvhost render` itself, as a person "
        "runs it, with each `--jobs` value, beside the qvhost and module of commit "
        f"`{baseline}` (`RENDER_BASELINE_COMMIT` in bench/run.sh, the build that also serves as the "
        "module before), by `bench/render_compare.py`: each round runs every command once into "
        f"an empty folder, the order turning from round to round. Medians of {count} rounds; peak "
        "resident memory is qvhost's own (`/usr/bin/time -f %M`). Cores (online processors, as "
        f"`hardware_concurrency()` counts them): {cores}; load average when the runs began: "
        f"{data['load_average']:.2f}, when they ended: {data.get('load_average_after', 0):.2f}. "
        f"The default `--jobs` is {cores} threads. "
        f"Targets met: {sum(verdicts)} of {len(verdicts)}.",
        "",
        "| Run | Time | Peak resident | PNG bytes | Ratio and target | Met |",
        "|---|---|---|---|---|---|",
        *rows,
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
