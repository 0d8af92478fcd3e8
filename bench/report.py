#!/usr/bin/python3
"""Writes docs/PERFORMANCE.md from the JSON results of the benchmark suite (bench/run.sh).

usage: report.py [--profile ANNOTATE JSON] [--baseline-profile ANNOTATE JSON]
                 [--open-profile ANNOTATE JSON] [--baseline-open-profile ANNOTATE JSON]
                 [--baseline COMMIT] [--qvhost-info JSON] CMakeCache.txt OUTPUT.md ROUND1.json [...]

Each ROUND file holds one run of every benchmark (a fresh process). Every figure reported is
the median over the rounds. The data-read benchmarks measure their memcpy baseline themselves,
pass by pass beside the module's passes, and report the ratio of the two times; the ratio
shown is the median of those per-round ratios. Allocations per operation are the largest seen
in any round, so that 0 means none in any of them. With --profile, ANNOTATE is the
callgrind_annotate output of one pass of 64-byte rows (instructions inside readRow only) and
JSON that run's benchmark results, which give the number of rows read; --baseline-profile is
the same for the baseline module, the build of COMMIT whose passes the comparisons ran beside
the module's. --open-profile and --baseline-open-profile are the inclusive callgrind_annotate
output of one pass of opens (instructions inside the benchmark's openAndAsk) and that run's
results, for the module and for the baseline.
"""

import datetime
import json
import os
import platform
import re
import statistics
import subprocess
import sys

from doc_section import hand_written

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# Targets: rows of 1 KiB at 0.9 of memcpy or better in every round; every row and raw read at
# most 1.03 of the baseline's time; 10,000-page walk / 1,000-page walk at most 12, and at most
# 1.05 of the baseline's time with at most 16 allocations over its steps; open of the typical
# file at most 1.0 of the baseline's time with at most 3 allocations, and then at most 0.7 of
# it, in time and in callgrind's instructions per open; no allocation per data read or query.
ROW_TARGET = 0.9
READ_TO_BASELINE = 1.03
WALK_TARGET = 12.0
WALK_TO_BASELINE = 1.05
STEP_ALLOCATIONS = 16
OPEN_TO_BASELINE = 1.0
OPEN_STEP_TO_BASELINE = 0.7
OPEN_ALLOCATIONS = 3

# The targets against the baseline before it moved on (commit 4226681, before page steps
# without allocation, the faster open and the row at 4 GiB), as last measured when they were
# checked (docs/PERFORMANCE.md of commit 0b44993); no longer checked.
FORMER_TARGETS = ("Against commit `4226681` (before page steps without allocation, the faster open "
                  "and the row at 4 GiB), last measured before the baseline moved on and no longer "
                  "checked: the open 0.548 of its time little-endian and 0.517 big-endian (at most "
                  "0.6) with 3 allocations (at most 4); the 10,000-page walk 0.589 (at most 0.7); "
                  "rows of 16 KiB 0.971 of memcpy, strips 0.995 and tiles 0.981 (each at least the "
                  "baseline's lowest round: 0.960, 0.970, 0.928).")


def load(paths):
    """The context of the first round, and for each benchmark its run in each round."""
    context = None
    rounds = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data["context"]
        runs = {}
        for b in data["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration":
                continue
            runs[b.get("run_name", b["name"])] = b
        rounds.append(runs)
    return context, rounds


class Figure:
    def __init__(self, name, runs):
        self.name = name
        self.runs = runs
        good = [r for r in runs if not r.get("error_occurred")]
        self.errors = [r.get("error_message", "error") for r in runs if r.get("error_occurred")]
        self.rounds = len(good)
        if not good:
            return
        self.ns = statistics.median(nanoseconds(r) for r in good)
        self.ops = good[0].get("ops_per_iteration", 1.0)
        self.bytes_per_second = statistics.median(r.get("bytes_per_second", 0.0) for r in good)
        self.memcpy_bytes_per_second = statistics.median(r.get("memcpy_bytes_per_second", 0.0) for r in good)
        self.ratios = [r["ratio_to_memcpy"] for r in good if "ratio_to_memcpy" in r]
        # The host's stream alone beside memcpy (rows only), and each round's figures as they
        # ran: the module's ratio, the baseline's, the stream's, memcpy's throughput.
        self.stream_ratios = [r["stream_ratio_to_memcpy"] for r in good if "stream_ratio_to_memcpy" in r]
        self.round_figures = [(r["ratio_to_memcpy"], r.get("baseline_ratio_to_memcpy"),
                               r.get("stream_ratio_to_memcpy"), r.get("memcpy_bytes_per_second", 0.0))
                              for r in good if "ratio_to_memcpy" in r]
        self.growth = [r["ratio_to_smaller"] for r in good if "ratio_to_smaller" in r]
        self.new_per_op = max(r.get("new_per_op", 0.0) for r in good)
        self.malloc_per_op = max(r.get("malloc_per_op", 0.0) for r in good)
        # Beside the baseline module: its throughput as a fraction of memcpy's, the module's
        # time over the baseline's, the baseline's allocations.
        self.baseline_ratios = [r["baseline_ratio_to_memcpy"] for r in good if "baseline_ratio_to_memcpy" in r]
        self.to_baseline = [r["ratio_to_baseline"] for r in good if "ratio_to_baseline" in r]
        self.baseline_malloc_per_op = max((r.get("baseline_malloc_per_op", 0.0) for r in good), default=0.0)
        self.step_allocations = max((r.get("step_allocations", 0.0) for r in good), default=None)

    @property
    def ok(self):
        return self.rounds > 0 and not self.errors

    @property
    def ns_per_op(self):
        return self.ns / self.ops


def nanoseconds(run):
    return run["real_time"] * TO_NS[run["time_unit"]]


def spread(ratios):
    return f"{min(ratios):.3f} to {max(ratios):.3f}" if len(ratios) > 1 else ""


def duration(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def rate(bps):
    return f"{bps / 1e9:.2f} GB/s"


def allocations(value):
    return "0" if value == 0 else f"{value:.3g}"


def met(ok):
    return "met" if ok else "**not met**"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def cache_value(cache_path, key):
    try:
        with open(cache_path) as f:
            for line in f:
                if line.startswith(key + ":") or line.startswith(key + "="):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return ""


def command_output(args):
    try:
        return subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def row_profile(annotate_path, json_path):
    """Instructions per row read, by where they run: [(part, instructions per row)]."""
    with open(json_path) as f:
        runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    rows = sum(b["iterations"] * b.get("ops_per_iteration", 0) for b in runs)
    parts = {"the module (readRow, readScanline)": 0, "the host's stream (BufferStream::read)": 0,
             "the copy itself (libc memcpy)": 0, "elsewhere": 0}
    line_re = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(\S.*)$")
    in_functions = False
    with open(annotate_path) as f:
        for line in f:
            if "file:function" in line:
                in_functions = True
                continue
            m = line_re.match(line) if in_functions else None
            if not m or "PROGRAM TOTALS" in line:
                continue
            count, where = int(m.group(1).replace(",", "")), m.group(2)
            if "memcpy" in where or "memmove" in where:
                parts["the copy itself (libc memcpy)"] += count
            elif "BufferStream::" in where:
                parts["the host's stream (BufferStream::read)"] += count
            elif "qvtiff" in where:
                parts["the module (readRow, readScanline)"] += count
            else:
                parts["elsewhere"] += count
    if rows == 0:
        return []
    return [(part, count / rows) for part, count in parts.items() if count]


def open_instructions(annotate_path, json_path):
    """Instructions per open, in all and inside readDirectory, from callgrind_annotate's inclusive
    output of one pass of opens and that run's benchmark results (which give the opens made)."""
    with open(json_path) as f:
        runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    opens = sum(b["iterations"] * b.get("ops_per_iteration", 0) for b in runs)
    line_re = re.compile(r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+(\S.*)$")
    total = read = 0
    with open(annotate_path) as f:
        for line in f:
            m = line_re.match(line)
            if not m:
                continue
            count, where = int(m.group(1).replace(",", "")), m.group(2)
            if "PROGRAM TOTALS" in where:
                total = count
            elif ":readDirectory(" in where and not read:
                read = count
    if opens == 0 or total == 0:
        return None
    return {"total": total / opens, "readDirectory": read / opens}


def main():
    args = sys.argv[1:]
    profile = baseline_profile = None
    open_profile = baseline_open_profile = None
    baseline_commit = ""
    qvhost_info = None
    while args and args[0].startswith("--"):
        if args[0] == "--profile":
            profile = row_profile(args[1], args[2])
            args = args[3:]
        elif args[0] == "--baseline-profile":
            baseline_profile = row_profile(args[1], args[2])
            args = args[3:]
        elif args[0] == "--open-profile":
            open_profile = open_instructions(args[1], args[2])
            args = args[3:]
        elif args[0] == "--baseline-open-profile":
            baseline_open_profile = open_instructions(args[1], args[2])
            args = args[3:]
        elif args[0] == "--baseline":
            baseline_commit = args[1]
            args = args[2:]
        elif args[0] == "--qvhost-info":
            with open(args[1]) as f:
                qvhost_info = json.load(f)["seconds"]
            args = args[2:]
        else:
            sys.exit(f"report.py: unknown option {args[0]}")
    cache, output = args[:2]
    context, rounds = load(args[2:])
    names = sorted({name for runs in rounds for name in runs})
    figures = {name: Figure(name, [runs[name] for runs in rounds if name in runs]) for name in names}
    before = f"the module of commit {baseline_commit[:7]}" if baseline_commit else "the baseline module"

    def get(name):
        f = figures.get(name)
        return f if f is not None and f.ok else None

    lines = []
    add = lines.append
    targets = []  # (what, value text, target text, met)

    add("# Performance")
    add("")
    add("Written by `bench/run.sh` from one run of the benchmark suite in `bench/`: the module")
    add("`qvtiff.so` loaded with dlopen and used only through its two exports and the host")
    add("interfaces, over the reference host's in-memory stream (`BufferStream`). The run had")
    add(f"{len(rounds)} rounds, each a fresh process running every benchmark once; every figure is")
    add("the median over the rounds. Allocations are counted in the whole process (the benchmark")
    add("binary replaces the global `operator new`/`delete` and interposes `malloc` and its")
    add("relatives, which the module binds to) over the measured work of every iteration; the")
    add("largest count per operation of any round is shown.")
    add("")
    if baseline_commit:
        add(f"\"Before\" is {before} (`BASELINE_COMMIT` in `bench/run.sh`), main before the")
        add("directory record was read through one field row per tag: `bench/run.sh`")
        add("builds it from git with the same preset, and the benchmark loads it beside the module")
        add("(`--baseline_module`) and runs its passes beside the module's in every iteration,")
        add("rotating their order, so that each ratio to it comes from passes that ran side by side.")
    else:
        add("No baseline module was measured in this run (its commit was not in the clone): the")
        add("targets that compare with it are not measured.")
    add("")
    # ---- Data reads against memcpy.
    add("## Data reads against memcpy")
    add("")
    add("About 100 MiB of uncompressed 8-bit gray (1600 strips or tiles of 64 KiB), every row or")
    add("block read in order into one buffer. In each iteration the benchmark also copies the same")
    add("bytes with `memcpy` in pieces of the same size into one buffer, with its timer paused; all")
    add("passes are timed pass by pass, and their order changes from iteration to iteration so that")
    add("each comes first, second, ... and after each other one equally often. Where the buffer and")
    add("a reader's objects lie beside the image moves a pass's time (two copies of one module, with")
    add("one reader each, differed by up to a tenth in one run; the buffer's offset in its page moved")
    add("the two modules' ratio by up to 5 %), so the buffer, shared by the passes of an iteration,")
    add("takes 16 offsets in turn, and each module's reader is made anew before every iteration,")
    add("untimed, in one of 16 sets kept apart in memory. Ratio: memcpy's time over the module's,")
    add("that is the module's throughput as a fraction of memcpy's, within a round; the table gives")
    add("the median round and the lowest and highest, for the module and for the module before.")
    add("")
    add("| Measurement | Module | memcpy | Ratio | Rounds' range | Before: ratio | Before: rounds' range | Target | Module time per read | new/read | malloc/read |")
    add("|---|---|---|---|---|---|---|---|---|---|---|")
    reads = [
        ("Rows of 64 B (`readRow`)", "rows/64B", None),
        ("Rows of 1 KiB (`readRow`)", "rows/1024B", "every round"),
        ("Rows of 16 KiB (`readRow`)", "rows/16384B", None),
        ("Strips of 64 KiB (`readRawBlock`)", "raw/strips", None),
        ("Tiles of 64 KiB (`readRawBlock`)", "raw/tiles", None),
    ]
    for label, name, target in reads:
        m = get(name)
        if m is None or not m.ratios:
            add(f"| {label} | missing | | | | | | | | | |")
            if target is not None:
                targets.append((label, "not measured", "", False))
            continue
        ratio = statistics.median(m.ratios)
        old = statistics.median(m.baseline_ratios) if m.baseline_ratios else None
        old_text = f"{old:.3f}" if old is not None else ""
        if target == "every round":
            target_text = f">= {ROW_TARGET} in every round"
            targets.append((label + " / memcpy, lowest round", f"{min(m.ratios):.3f}", f">= {ROW_TARGET}",
                            min(m.ratios) >= ROW_TARGET))
        else:
            target_text = "none"
        if m.to_baseline:
            to_before = statistics.median(m.to_baseline)
            targets.append((label + ": time / before", f"{to_before:.3f}", f"<= {READ_TO_BASELINE}",
                            to_before <= READ_TO_BASELINE))
        else:
            targets.append((label + ": time / before", "not measured", f"<= {READ_TO_BASELINE}", False))
        if target_text == "none":
            target_text = f"time at most {READ_TO_BASELINE} of before's"
        else:
            target_text += f"; time at most {READ_TO_BASELINE} of before's"
        add(f"| {label} | {rate(m.bytes_per_second)} | {rate(m.memcpy_bytes_per_second)} | {ratio:.3f} | "
            f"{spread(m.ratios)} | {old_text} | {spread(m.baseline_ratios)} | {target_text} | "
            f"{duration(m.ns_per_op)} | {allocations(m.new_per_op)} | {allocations(m.malloc_per_op)} |")
        targets.append((label + ": allocations per read", allocations(m.malloc_per_op), "0",
                        m.malloc_per_op == 0 and m.new_per_op == 0))
    add("")
    stream_rows = [(label, get(name)) for label, name, _ in reads if get(name) is not None and get(name).stream_ratios]
    if stream_rows:
        add("The host's stream alone, in the same iterations: its `read` called through the interface")
        add("for every row as a module's sequential rows call it, with nothing of a module around it.")
        add("Its throughput as a fraction of memcpy's, median round")
        add("(lowest to highest): " + "; ".join(
            f"{label[0].lower() + label.split(' (')[0][1:]} {statistics.median(f.stream_ratios):.3f} ({spread(f.stream_ratios)})"
            for label, f in stream_rows) + ".")
        add("")
    row_target = get("rows/1024B")
    if row_target is not None and row_target.ratios and min(row_target.ratios) < ROW_TARGET:
        def round_text(k, figures):
            ratio, before_ratio, stream_ratio, memcpy_bps = figures
            parts = [f"{ratio:.3f}"]
            parts.append(f"before {before_ratio:.3f}" if before_ratio is not None else "before not measured")
            if stream_ratio is not None:
                parts.append(f"the stream alone {stream_ratio:.3f}")
            parts.append(f"memcpy {rate(memcpy_bps)}")
            return f"round {k}: " + ", ".join(parts)
        below = sum(1 for r in row_target.ratios if r < ROW_TARGET)
        add(f"Rows of 1 KiB fell below {ROW_TARGET} of memcpy in {below} of {len(row_target.ratios)} rounds. "
            "Each round as it ran, the module's ratio first: "
            + "; ".join(round_text(k + 1, f) for k, f in enumerate(row_target.round_figures)) + ".")
        # What the target leaves the module, in the round where the stream alone came closest to
        # it: the time of a row at the target less the stream's own time for that row.
        streamed = [f for f in row_target.round_figures if f[2] is not None and f[3] > 0]
        if streamed:
            ratio, _, stream_ratio, memcpy_bps = min(streamed, key=lambda f: f[2])
            memcpy_ns = 1024 / memcpy_bps * 1e9
            left_ns = memcpy_ns * (1 / ROW_TARGET - 1 / stream_ratio)
            own_ns = memcpy_ns * (1 / ratio - 1 / stream_ratio)
            left = (f"{left_ns:.1f} ns a row for the module's own part (the stream alone took "
                    f"{memcpy_ns / stream_ratio:.1f} ns, memcpy {memcpy_ns:.1f} ns)") if left_ns > 0 else \
                "nothing for the module's own part: the stream alone was below it"
            before_below = sum(1 for f in row_target.round_figures if f[1] is not None and f[1] < ROW_TARGET)
            add(f"Why: the host's stream alone, with no module around it, reached {stream_ratio:.3f} of memcpy "
                f"in its lowest round, so {ROW_TARGET} in that round left {left}. The module's part (one "
                "virtual call and the instructions counted below) took "
                f"{own_ns:.1f} ns a row in that round: its row time less the stream alone's. The module "
                f"before, with three times the instructions, was below {ROW_TARGET} in {before_below} of "
                f"{len(row_target.round_figures)} rounds.")
        add("")
    def profile_text(parts):
        total = sum(n for _, n in parts)
        return f"{total:.0f} per `readRow`, of which " + ", ".join(f"{n:.0f} in {part}" for part, n in parts)

    if profile:
        add(f"Where a 64-byte row goes, in instructions counted by callgrind over one pass: {profile_text(profile)}.")
        if baseline_profile:
            add(f"Before: {profile_text(baseline_profile)}.")
        add("A row that small is carried by the calls around its copy: two virtual calls (the")
        add("reader's `readRow`, the stream's `read`) and the row cursor cost more than moving 64")
        add("bytes, so the ratio of such rows says how cheap a call is, not how fast the bytes move.")
        add("The next row of the cursor's run (the rows of one strip that follow, up to the first")
        add("that would reach 4 GiB) is read with one comparison of the cursor; the checks and the")
        add("division that place a row in its strip are made once per strip. No target applies to")
        add("64-byte rows.")
        add("")

    # ---- Open and queries.
    add("## Open and information queries")
    add("")
    add("| Measurement | Time per operation | Before | Time / before | Rounds' range | new/op | malloc/op | malloc/op before |")
    add("|---|---|---|---|---|---|---|---|")
    opens = [
        ("Open, little-endian (reader made, opened, 8 queries, destroyed)", "open/little_endian"),
        ("Open, big-endian (the same)", "open/big_endian"),
        ("`getInfo`, one query of 57 keys, RGB image", "getinfo/rgb"),
        ("`getInfo`, one query of 57 keys, palette image with ColorMap", "getinfo/palette"),
    ]
    for label, name in opens:
        f = get(name)
        if f is None:
            add(f"| {label} | missing | | | | | | |")
            if name.startswith("open/"):
                targets.append((label, "not measured", "", False))
            continue
        if f.to_baseline:
            ratio = statistics.median(f.to_baseline)
            old_ns = f.ns_per_op / ratio
            add(f"| {label} | {duration(f.ns_per_op)} | {duration(old_ns)} | {ratio:.3f} | {spread(f.to_baseline)} | "
                f"{allocations(f.new_per_op)} | {allocations(f.malloc_per_op)} | {allocations(f.baseline_malloc_per_op)} |")
        else:
            add(f"| {label} | {duration(f.ns_per_op)} | | | | {allocations(f.new_per_op)} | "
                f"{allocations(f.malloc_per_op)} | |")
        if name.startswith("getinfo/"):
            targets.append((label + ": allocations per query", allocations(f.malloc_per_op), "0",
                            f.malloc_per_op == 0 and f.new_per_op == 0))
        else:
            short = label.split(" (")[0]
            for wanted in (OPEN_TO_BASELINE, OPEN_STEP_TO_BASELINE):
                if f.to_baseline:
                    ratio = statistics.median(f.to_baseline)
                    targets.append((short + ": time / before", f"{ratio:.3f}", f"<= {wanted}",
                                    ratio <= wanted))
                else:
                    targets.append((short + ": time / before", "not measured", f"<= {wanted}", False))
            targets.append((short + ": allocations", allocations(f.malloc_per_op), f"<= {OPEN_ALLOCATIONS}",
                            f.malloc_per_op <= OPEN_ALLOCATIONS and f.new_per_op <= OPEN_ALLOCATIONS))
    add("")
    add("The typical file is a 640 x 480 page in 30 strips with 23 tags (texts, resolutions,")
    add("out-of-line arrays; the palette one has a ColorMap of 768 values). An open is what a")
    add("folder view does for each file: a reader made and opened, the queries 256, 257, 258, 259,")
    add("262, 270, 305 and 282, the reader destroyed; 64 of them to a pass. Its allocations: the")
    add("reader, the file's handle, and the storage of the directory's record, which holds the")
    add("entries, texts and arrays together. For the 57-key queries the page count is asked once")
    add("before the measurement, since its first query walks the chain (measured below) and later")
    add("ones answer from the count kept.")
    add("")
    if open_profile:
        def open_text(p):
            return (f"{p['total']:.0f} per open, of which {p['readDirectory']:.0f} "
                    f"({100 * p['readDirectory'] / p['total']:.0f} %) in `readDirectory`")
        add("Instructions per open, counted by callgrind over one pass of little-endian opens (every")
        add(f"instruction inside the benchmark's `openAndAsk`, the host's stream and allocator included): {open_text(open_profile)}.")
        if baseline_open_profile:
            ratio = open_profile["total"] / baseline_open_profile["total"]
            add(f"Before: {open_text(baseline_open_profile)}; the module's over before's: {ratio:.3f}.")
            targets.append(("Open, little-endian: instructions / before (callgrind)", f"{ratio:.3f}",
                            f"<= {OPEN_STEP_TO_BASELINE}", ratio <= OPEN_STEP_TO_BASELINE))
        else:
            targets.append(("Open, little-endian: instructions / before (callgrind)", "not measured",
                            f"<= {OPEN_STEP_TO_BASELINE}", False))
        add("")

    # ---- Pages.
    add("## Page walking")
    add("")
    add("Each operation: a reader made and opened, `getInfo(0x41FA)` (the page count: a walk of")
    add("the whole chain and back to the first directory), then `stepPages(1)` until the page")
    add("number stops growing, and the reader closed. `selectSubfile`: a reader opened,")
    add("`getInfo(ImageWidth)`, `selectSubfile(256, 0)` finding the reduced image in the last")
    add("directory, `selectSubfile(256, full width)` back to the first, closed. The 10,000-page")
    add("benchmarks also run the 1,000-page operation in each iteration, with the timer paused and")
    add("taking turns in which goes first, and time both side by side: the ratio is taken from")
    add("those pairs within a round, and the table gives the median round and the lowest and")
    add("highest. The 10,000-page walk runs the module before beside it the same way. The steps'")
    add("allocations are those of the 9,999 `stepPages(1)` calls alone, after the count: a")
    add("directory's record reuses the storage of the record before the previous one, so once the")
    add("two have grown a step allocates nothing.")
    add("Before the chain kept the offsets of its directories, every step walked from the first")
    add("directory and every hop checked the chain bound by a scan of the directories behind it;")
    add("measured once the same way (2026-12-22, core of commit fbb80c5, this machine): 300 ms for")
    add("1,000 pages, 210 s for 10,000, a ratio of 847.")
    add("")
    add("| Measurement | 1,000 pages | 10,000 pages | 10,000 / 1,000 | Rounds' range | Target | Per page (10,000) | malloc per page | Time / before | Rounds' range | Steps' allocations |")
    add("|---|---|---|---|---|---|---|---|---|---|---|")
    for label, stem, target in (("Page count, then every page stepped", "pages", WALK_TARGET),
                                ("`selectSubfile` to the last directory and back", "subfile", None)):
        small, large = get(f"{stem}/1000"), get(f"{stem}/10000")
        ratios = large.growth if large is not None else []
        if small is None or large is None or not ratios:
            add(f"| {label} | missing | missing | | | | | | | | |")
            if target is not None:
                targets.append((label, "not measured", f"<= {target}", False))
            continue
        ratio = statistics.median(ratios)
        target_text = f"<= {target:g}" if target is not None else "none"
        old = statistics.median(large.to_baseline) if large.to_baseline else None
        old_text = f"{old:.3f}" if old is not None else ""
        steps = "" if large.step_allocations is None or stem != "pages" else f"{large.step_allocations:g}"
        add(f"| {label} | {duration(small.ns)} | {duration(large.ns)} | {ratio:.2f} | {spread(ratios)} | "
            f"{target_text} | {duration(large.ns_per_op)} | {allocations(large.malloc_per_op)} | {old_text} | "
            f"{spread(large.to_baseline)} | {steps} |")
        if target is not None:
            targets.append(("10,000-page walk / 1,000-page walk", f"{ratio:.2f}", f"<= {target:g}", ratio <= target))
            targets.append(("10,000-page walk: time / before", old_text or "not measured", f"<= {WALK_TO_BASELINE}",
                            old is not None and old <= WALK_TO_BASELINE))
            targets.append(("10,000-page walk: allocations over the 9,999 steps", steps or "not measured",
                            f"<= {STEP_ALLOCATIONS}",
                            large.step_allocations is not None and large.step_allocations <= STEP_ALLOCATIONS))
    add("")

    # ---- qvhost info.
    if qvhost_info:
        add("## `qvhost info` on 10,000 pages")
        add("")
        add("The reference host's `info` over the file of the page walks (10,000 fax pages, each one")
        add("strip of 24 bytes), from `bench/qvhost_info.py`: each round runs every command once,")
        add("the order turning from round to round, with the output sent to `/dev/null`. Before: the")
        add("qvhost and the module of the baseline commit, built beside them.")
        add("")
        add("| Output | Time | Rounds' range | Before | Before: rounds' range | Time / before |")
        add("|---|---|---|---|---|---|")
        for label, key in (("Text (`qvhost info`)", "text"), ("JSON (`qvhost info --json`)", "json")):
            now = qvhost_info.get(key, [])
            old = qvhost_info.get(key + "_before", [])
            if not now:
                add(f"| {label} | missing | | | | |")
                continue
            def secs(values):
                return duration(statistics.median(values) * 1e9)
            def span(values):
                return f"{duration(min(values) * 1e9)} to {duration(max(values) * 1e9)}" if len(values) > 1 else ""
            ratio = f"{statistics.median(now) / statistics.median(old):.3f}" if old else ""
            add(f"| {label} | {secs(now)} | {span(now)} | {secs(old) if old else ''} | {span(old) if old else ''} | {ratio} |")
        add("")
        add("Where the time went, besides the module's reading and the output itself: the host's file")
        add("stream kept one read window of 64 KiB and refilled it whenever a read fell outside it, so")
        add("a walk that goes from each page's directory to its strip and back copied two windows from")
        add("the operating system for every page; it keeps four windows on 64 KiB boundaries now, and")
        add("directories and image data each stay in theirs. The JSON builder looked up every answer's")
        add("key among those already stored (an ordered object, searched one by one), and the text")
        add("summary searched an image's answers once for each of the twenty-odd keys it shows; the")
        add("builder now appends each answer (the walk asks each key once an image) and the summary")
        add("finds an image's answers through one pass over them. The blocks' digests are written in")
        add("hex without a formatted print for each byte. What remains is the module's reading (the")
        add("page count, 10,000 directories stepped to, 50 queries and one block read for each), the")
        add("JSON object that both outputs are made from, and the output.")
        add("")

    # ---- Targets.
    add("## Targets")
    add("")
    add("| Target | Measured | Wanted | |")
    add("|---|---|---|---|")
    for what, value, wanted, ok in targets:
        add(f"| {what} | {value} | {wanted} | {met(ok)} |")
    add("")
    add(FORMER_TARGETS)
    add("")
    failed = [f"`{f.name}`: {'; '.join(f.errors)}" for f in figures.values() if f.errors]
    if failed:
        add("Benchmarks that reported an error: " + ", ".join(failed) + ".")
        add("")

    # ---- What was written by hand, as it was.
    for part in hand_written(output):
        add(part)
        add("")

    # ---- Every figure.
    add("## Every benchmark")
    add("")
    add("| Benchmark | Rounds | Time per iteration | Operations per iteration | Time per operation | Throughput | new/op | malloc/op |")
    add("|---|---|---|---|---|---|---|---|")
    for name in sorted(figures):
        f = figures[name]
        if not f.ok:
            add(f"| `{name}` | error | | | | | | |")
            continue
        throughput = rate(f.bytes_per_second) if f.bytes_per_second else ""
        add(f"| `{name}` | {f.rounds} | {duration(f.ns)} | {f.ops:g} | {duration(f.ns_per_op)} | "
            f"{throughput} | {allocations(f.new_per_op)} | {allocations(f.malloc_per_op)} |")
    add("")

    # ---- Machine.
    caches = ", ".join(f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
                       + (f" x{c['num_sharing']}" if c.get("num_sharing", 0) > 1 else "")
                       for c in context.get("caches", []))
    compiler = cache_value(cache, "CMAKE_CXX_COMPILER")
    compiler_version = command_output([compiler, "--version"]).splitlines()[0] if compiler else ""
    flags = cache_value(cache, "CMAKE_CXX_FLAGS_RELEASE")
    build_type = cache_value(cache, "CMAKE_BUILD_TYPE")
    benchmark_version = command_output(["dpkg-query", "-W", "-f=${Version}", "libbenchmark-dev"])
    load_avg = ", ".join(f"{x:.2f}" for x in context.get("load_avg", []))
    add("## Machine")
    add("")
    add(f"- CPU: {cpu_model()}; {os.cpu_count()} logical cores"
        f" ({context.get('num_cpus', '?')} seen by the benchmark library,"
        f" {context.get('mhz_per_cpu', '?')} MHz reported)")
    if caches:
        add(f"- Caches: {caches}")
    add(f"- Load average when the run started: {load_avg} (a shared machine: other work ran beside it)")
    add(f"- Date of the run: {context.get('date', datetime.datetime.now().isoformat())}")
    add(f"- System: {platform.system()} {platform.release()}")
    add(f"- Compiler: {compiler_version}; build type {build_type}, flags `{flags}`")
    add(f"- Google Benchmark {benchmark_version} (Debian's library reports itself as a "
        f"`{context.get('library_build_type', '?')}` build; that concerns the timing library, not "
        f"the code measured)")
    add("")
    add("Run again with `bench/run.sh`. Absolute figures move between runs on a busy machine;")
    add("the ratios, taken between passes that ran side by side, move much less.")
    add("")

    with open(output, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
