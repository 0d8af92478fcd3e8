#!/usr/bin/python3
"""Renders the two files of qv_render_bench with `qvhost render` as a person runs it, the
current qvhost beside an earlier commit's, for docs/PERFORMANCE.md.

usage: render_compare.py OUTPUT.json ROUNDS FAX.tif LZW.tif QVHOST [BASELINE_QVHOST COMMIT]

Each round runs every command once into an empty folder, the order turning from round to round.
Each run's wall time and peak resident memory (the child's own, from os.wait4) are kept, and
the bytes of the PNGs it wrote. OUTPUT also records the cores (as hardware_concurrency counts
them) and the load average when the runs began.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


def run(command, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.perf_counter()
    child = subprocess.Popen(command + ["--out", out], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"render_compare.py: {' '.join(command)} exited with {child.returncode}")
    png_bytes = sum(os.path.getsize(os.path.join(out, name)) for name in os.listdir(out))
    return elapsed, usage.ru_maxrss * 1024, png_bytes


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    output, rounds, fax, lzw, qvhost = sys.argv[1:6]
    baseline = sys.argv[6] if len(sys.argv) > 6 else None
    commit = sys.argv[7] if len(sys.argv) > 7 else None
    commands = {
        "fax_jobs_1": [qvhost, "render", fax, "--jobs", "1"],
        "fax_jobs_default": [qvhost, "render", fax],
        "lzw": [qvhost, "render", lzw, "--jobs", "1"],
    }
    # The baseline's qvhost takes the same options: each file is rendered the same way by both.
    if baseline:
        commands["fax_before"] = [baseline, "render", fax, "--jobs", "1"]
        commands["lzw_before"] = [baseline, "render", lzw, "--jobs", "1"]
    names = list(commands)
    runs = {name: [] for name in names}
    cores, load = os.cpu_count(), os.getloadavg()[0]
    with tempfile.TemporaryDirectory(prefix="qv-render-compare-") as folder:
        out = os.path.join(folder, "out")
        for round_ in range(int(rounds)):
            turn = round_ % len(names)
            for name in names[turn:] + names[:turn]:
                seconds, peak, png = run(commands[name], out)
                runs[name].append({"seconds": seconds, "peak_bytes": peak, "png_bytes": png})
    with open(output, "w") as f:
        json.dump({"cores": cores, "load_average": load, "baseline": commit,
                   "commands": commands, "runs": runs}, f, indent=1)


if __name__ == "__main__":
    main()
