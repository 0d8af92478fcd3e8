#!/usr/bin/python3
"""Times `qvhost info` and `qvhost info --json` on one file, for docs/PERFORMANCE.md.

usage: qvhost_info.py OUTPUT.json ROUNDS FILE QVHOST [BASELINE_QVHOST]

Each round runs every command once, the order turning from round to round, with the output
sent to /dev/null (the output is made, not stored). OUTPUT holds, per command, the seconds of
each round.
"""

import json
import subprocess
import sys
import time


def main():
    output, rounds, file, qvhost = sys.argv[1:5]
    baseline = sys.argv[5] if len(sys.argv) > 5 else None
    commands = {"text": [qvhost, "info", file], "json": [qvhost, "info", "--json", file]}
    if baseline:
        commands["text_before"] = [baseline, "info", file]
        commands["json_before"] = [baseline, "info", "--json", file]
    names = list(commands)
    seconds = {name: [] for name in names}
    for round_ in range(int(rounds)):
        turn = round_ % len(names)
        for name in names[turn:] + names[:turn]:
            start = time.perf_counter()
            done = subprocess.run(commands[name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            elapsed = time.perf_counter() - start
            if done.returncode != 0:
                sys.exit(f"qvhost_info.py: {' '.join(commands[name])} exited with {done.returncode}")
            seconds[name].append(elapsed)
    with open(output, "w") as f:
        json.dump({"file": file, "seconds": seconds}, f, indent=1)


if __name__ == "__main__":
    main()
