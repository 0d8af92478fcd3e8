#!/usr/bin/python3
"""The kit's example host under wine writes each file's first page as PNM through qvdecode.dll;
its pixels must equal the native decoding's, as `qvhost render` (decode/'s C++ functions) writes
it as a PNG at the image's own depth: PBM's 1 (black) as the 1-bit grey PNG's 0, 8- and 16-bit
samples exactly, palette indices through the colormap as the indexed PNG's palette gives them.

usage: compare_kit_pictures.py WINE EXAMPLE QVHOST FILE...
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import render_support  # noqa: E402  (its PNG reader)


def read_pnm(path):
    """A PNM picture as (kind, maxval, pixels): pixels (height, width, channels), bilevel as
    PBM's bits (1 black)."""
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    wanted = 3 if data[:2] == b"P4" else 4
    while len(fields) < wanted:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1  # the one whitespace byte before the samples
    kind, width, height = fields[0].decode(), int(fields[1]), int(fields[2])
    if kind == "P4":
        rows = np.frombuffer(data, np.uint8, height * ((width + 7) // 8), at).reshape(height, -1)
        return kind, 1, np.unpackbits(rows, axis=1)[:, :width].reshape(height, width, 1)
    maxval = int(fields[3])
    channels = 1 if kind == "P5" else 3
    dtype = np.dtype(">u2") if maxval > 255 else np.uint8
    pixels = np.frombuffer(data, dtype, height * width * channels, at)
    return kind, maxval, pixels.reshape(height, width, channels).astype(np.int64)


def main():
    wine, example, qvhost, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for number, path in enumerate(files):
            pnm = os.path.join(folder, f"{number}.pnm")
            shown = subprocess.run([wine, example, path, pnm], capture_output=True, text=True,
                                   timeout=120)
            if shown.returncode != 0 and not shown.stdout and not shown.stderr:
                # The example prints its first line before it reads anything: with no output at
                # all it never ran (wine failed to start it, as it now and then does on a loaded
                # machine), so it is started once more.
                shown = subprocess.run([wine, example, path, pnm], capture_output=True,
                                       text=True, timeout=120)
            out = os.path.join(folder, f"render{number}")
            rendered = subprocess.run([qvhost, "render", path, "--out", out], capture_output=True,
                                      text=True, timeout=120)
            if shown.returncode != 0 or rendered.returncode != 0:
                print(f"{path}: example exit {shown.returncode}, render exit {rendered.returncode}")
                print(shown.stdout + shown.stderr + rendered.stderr)
                failed = True
                continue
            kind, maxval, got = read_pnm(pnm)
            png = render_support.decode_png(os.path.join(out, "image0.png"))
            if kind == "P4":
                got = 1 - got
            expected = png.eight_bit() if png.colour == 3 else png.samples
            expected = expected.astype(np.int64)[:, :, :got.shape[2]]
            if got.shape != expected.shape or not np.array_equal(got, expected):
                differ = "shapes" if got.shape != expected.shape else f"{np.count_nonzero(got != expected)} samples"
                print(f"{path}: {kind} differs from the native decoding ({differ})")
                failed = True
            else:
                print(f"{path}: {kind} {got.shape[1]} x {got.shape[0]}, maxval {maxval}: equal")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
