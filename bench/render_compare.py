#!/usr/bin/python3
"""Renders files with `qvhost render` as a person runs it, with each --jobs value, the current
qvhost beside an earlier commit's, for docs/PERFORMANCE.md.

usage: render_compare.py OUTPUT.json ROUNDS QVHOST --file NAME=PATH [--file ...]
                         --jobs 1,2,default [--baseline QVHOST COMMIT --baseline-jobs 1,default]

Each round runs every command once into an empty folder, the order turning from round to round.
Each run's wall time and peak resident memory are kept (the latter from `/usr/bin/time -f %M`,
qvhost's own: a child's ru_maxrss as Python's wait4 gives it keeps the forking process's
high-water mark from before exec), and the size and SHA-256 of each PNG it wrote. OUTPUT also
records the cores (as hardware_concurrency counts them) and the load average when the runs
began.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(command, out, measure):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    child = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", measure] + command + ["--out", out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if child.returncode != 0:
        sys.exit(f"render_compare.py: {' '.join(command)} exited with {child.returncode}")
    with open(measure) as f:
        peak_kib = int(f.read().split()[-1])
    pngs = {}
    for name in sorted(os.listdir(out)):
        with open(os.path.join(out, name), "rb") as f:
            data = f.read()
        pngs[name] = (len(data), hashlib.sha256(data).hexdigest())
    return {"seconds": elapsed, "peak_bytes": peak_kib * 1024,
            "png_bytes": sum(size for size, _ in pngs.values()),
            "png_sha256": hashlib.sha256("".join(h for _, h in pngs.values()).encode()).hexdigest()}


def jobs_option(jobs):
    return [] if jobs == "default" else ["--jobs", jobs]


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("output")
    parser.add_argument("rounds", type=int)
    parser.add_argument("qvhost")
    parser.add_argument("--file", action="append", required=True, help="NAME=PATH")
    parser.add_argument("--jobs", required=True)
    parser.add_argument("--baseline", nargs=2, metavar=("QVHOST", "COMMIT"))
    parser.add_argument("--baseline-jobs", default="1,default")
    args = parser.parse_args()
    files = dict(entry.split("=", 1) for entry in args.file)
    commands = {}
    for name, path in files.items():
        for jobs in args.jobs.split(","):
            commands[f"{name}/{jobs}"] = [args.qvhost, "render", path] + jobs_option(jobs)
        if args.baseline:
            for jobs in args.baseline_jobs.split(","):
                commands[f"{name}/{jobs}/before"] = ([args.baseline[0], "render", path] +
                                                     jobs_option(jobs))
    names = list(commands)
    runs = {name: [] for name in names}
    cores, load = os.cpu_count(), os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="qv-render-compare-") as folder:
        out, measure = os.path.join(folder, "out"), os.path.join(folder, "time")
        for round_ in range(args.rounds):
            turn = round_ % len(names)
            for name in names[turn:] + names[:turn]:
                runs[name].append(run(commands[name], out, measure))
    with open(args.output, "w") as f:
        json.dump({"cores": cores, "load_average": load, "load_average_after": os.getloadavg()[0],
                   "baseline": args.baseline[1] if args.baseline else None,
                   "files": list(files), "jobs": args.jobs.split(","),
                   "commands": commands, "runs": runs}, f, indent=1)


if __name__ == "__main__":
    main()
