#!/usr/bin/python3
"""Writes down what tifffile reads in every file of a TIFF corpus folder, for corpus_test.cpp.

Usage: /usr/bin/python3 expected.py CORPUS_DIR OUTPUT

tifffile (Debian's python3-tifffile) is an independent, pure-Python TIFF reader: the values
below are its view of each file's bytes, not this project's. The C++ test applies the
reader's documented rules (defaults, per-sample values, estimates, refusals) on top of them.

OUTPUT holds one block per file (every regular file but LICENSE), in name order:

    file NAME
    error MESSAGE                    tifffile cannot read the file (no pages follow)
    size BYTES
    pages N
    page K OFFSET                    directory K, at file offset OFFSET
    tag CODE TYPE COUNT V1 V2 ...    a tag of an integer type, every value as stored
    rational CODE NUM DEN            a RATIONAL tag of one value
    ascii CODE COUNT HEX             an ASCII tag: its COUNT raw bytes, in hex ('-' when empty)
    end
"""

import logging
import os
import sys

try:
    import numpy
    import tifffile
except ImportError as error:  # pragma: no cover - a set-up problem, said plainly
    sys.exit(f"expected.py needs python3-tifffile and python3-numpy ({error})")

INTEGER_TYPES = {1, 3, 4, 6, 8, 9, 16, 17}  # BYTE SHORT LONG SBYTE SSHORT SLONG LONG8 SLONG8
ASCII, RATIONAL = 2, 5


def flat_ints(value):
    """The tag's values as a flat list of ints, whatever container tifffile gives."""
    if isinstance(value, numpy.ndarray):
        return [int(v) for v in value.ravel().tolist()]
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, (tuple, list)):
        out = []
        for v in value:
            out.extend(flat_ints(v))
        return out
    return [int(value)]


def describe_page(page, raw):
    lines = [f"page {page.index} {page.offset}"]
    for tag in sorted(page.tags.values(), key=lambda t: t.code):
        dtype = int(tag.dtype)
        if dtype in INTEGER_TYPES:
            values = " ".join(str(v) for v in flat_ints(tag.value))
            lines.append(f"tag {tag.code} {dtype} {tag.count} {values}".rstrip())
        elif dtype == RATIONAL and tag.count == 1:
            numerator, denominator = flat_ints(tag.value)
            lines.append(f"rational {tag.code} {numerator} {denominator}")
        elif dtype == ASCII:
            # tifffile's own text drops everything after the last NUL and strips spaces; the
            # raw bytes at the value's place (tifffile's valueoffset) are what the reader sees.
            data = raw[tag.valueoffset : tag.valueoffset + tag.count]
            lines.append(f"ascii {tag.code} {tag.count} {data.hex() or '-'}")
    return lines


def describe_file(path):
    with open(path, "rb") as f:
        raw = f.read()
    lines = [f"file {os.path.basename(path)}"]
    try:
        with tifffile.TiffFile(path) as tif:
            tif.pages.useframes = False
            pages = list(tif.pages)
            body = [f"size {len(raw)}", f"pages {len(pages)}"]
            for page in pages:
                body.extend(describe_page(page, raw))
            lines.extend(body)
    except Exception as error:  # tifffile refuses the file: say why, on one line
        lines.append("error " + " ".join(str(error).split()))
    lines.append("end")
    return lines


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, output = sys.argv[1], sys.argv[2]
    logging.getLogger("tifffile").setLevel(logging.ERROR)
    names = sorted(
        n for n in os.listdir(folder) if n != "LICENSE" and os.path.isfile(os.path.join(folder, n))
    )
    lines = []
    for name in names:
        lines.extend(describe_file(os.path.join(folder, name)))
    with open(output + ".tmp", "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
