"""Writes damaged Deflate files for the comparisons of Windows and native results, with the
tests' own byte-level writer: deflate-damaged.tif, 40 x 30 RGB in strips of 10 rows, strip 0
with a checksum that does not match, strip 1 with a block of the reserved type after its zlib
header, strip 2 whole.

    make_damaged_files.py FOLDER
"""
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from tiff_writer import LONG, SHORT, Strips, TiffWriter  # noqa: E402


def main(folder):
    os.makedirs(folder, exist_ok=True)
    width, length, rows = 40, 30, 10
    pixels = bytes((x * 6 + y * 8 + c * 50) % 256 for y in range(length) for x in range(width)
                   for c in range(3))
    strips = [zlib.compress(pixels[y * width * 3:(y + rows) * width * 3], 9)
              for y in range(0, length, rows)]
    strips[0] = strips[0][:-1] + bytes([strips[0][-1] ^ 0x01])
    strips[1] = strips[1][:2] + bytes([strips[1][2] | 0x06]) + strips[1][3:]
    t = TiffWriter()
    ids = [t.blob(s) for s in strips]
    t.directory((256, SHORT, [width]), (257, SHORT, [length]), (258, SHORT, [8, 8, 8]),
                (259, SHORT, [8]), (262, SHORT, [2]), (273, LONG, Strips(*ids)),
                (277, SHORT, [3]), (278, SHORT, [rows]), (279, LONG, [len(s) for s in strips]))
    with open(os.path.join(folder, "deflate-damaged.tif"), "wb") as out:
        out.write(t.bytes())


if __name__ == "__main__":
    main(sys.argv[1])
