"""`qvhost render` of files with damaged strips and tiles. Each block is decoded on its own, so a
fault costs the rows of its block from the fault on and nothing of any other block. Each damaged
file is built here beside its undamaged twin, as two pages of the same blocks (the second turned
upside down, so that it is gathered whole while the first streams), and rendered with one worker
and with three: the same lines and PNGs, and each picture equal to the twin's outside the area
its line says was lost, and white inside it."""

import os
import re
import sys
import unittest
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import render_support as rs  # noqa: E402
from test_render_fax import fax_strip  # noqa: E402
from tiff_writer import LONG, SHORT, TiffWriter  # noqa: E402

sys.path.insert(0, cli.SAMPLES_DIR)
import make_samples  # noqa: E402  (the project's own LZW encoder)

WIDTH, LENGTH, ROWS_PER_STRIP, TILE = 150, 103, 16, (32, 32)

LINE = re.compile(r"^image (\d) \(page (\d)\): (\d+ x \d+ [^>]*) -> \S+?(?: \((.*)\))?$")
LOST = re.compile(r"^rows? (\d+)(?: to (\d+))? of (\d+) white: (.*)$")


def rgb_samples():
    # 16 levels: Deflate codes them with Huffman tables (random bytes would go into stored
    # blocks, which damage cannot make corrupt).
    rng = np.random.default_rng(23)
    return (rng.integers(0, 16, (LENGTH, WIDTH, 3), dtype=np.uint8) * 17).astype(np.uint8)


class Layout:
    """An image's geometry, its blocks' areas and its tags."""

    def __init__(self, width, length, samples, bits, photometric, compression,
                 rows_per_strip=None, tile=None, planar=1):
        self.width, self.length, self.samples, self.bits = width, length, samples, bits
        self.photometric, self.compression = photometric, compression
        self.rows_per_strip, self.tile, self.planar = rows_per_strip, tile, planar

    def areas(self):
        """(first row, end row, first column, end column) of each block, in block order."""
        planes = self.samples if self.planar == 2 else 1
        if self.tile:
            tw, tl = self.tile
            one = [(y, min(y + tl, self.length), x, min(x + tw, self.width))
                   for y in range(0, self.length, tl) for x in range(0, self.width, tw)]
        else:
            one = [(y, min(y + self.rows_per_strip, self.length), 0, self.width)
                   for y in range(0, self.length, self.rows_per_strip)]
        return one * planes

    def entries(self, offsets, counts, orientation):
        entries = [(254, LONG, [2]), (256, LONG, [self.width]), (257, LONG, [self.length]),
                   (258, SHORT, [self.bits] * self.samples), (259, SHORT, [self.compression]),
                   (262, SHORT, [self.photometric]), (274, SHORT, [orientation]),
                   (277, SHORT, [self.samples]), (284, SHORT, [self.planar])]
        if self.tile:
            entries += [(322, SHORT, [self.tile[0]]), (323, SHORT, [self.tile[1]]),
                        (324, LONG, offsets), (325, LONG, counts)]
        else:
            entries += [(273, LONG, offsets), (278, SHORT, [self.rows_per_strip]),
                        (279, LONG, counts)]
        return sorted(entries, key=lambda e: e[0])


def rgb_blocks(layout, encode):
    """The blocks of rgb_samples() in layout, each coded by encode."""
    samples = rgb_samples()
    blocks = []
    for k, (y0, y1, x0, x1) in enumerate(layout.areas()):
        if layout.tile:
            part = np.zeros((layout.tile[1], layout.tile[0], 3), np.uint8)
            part[:y1 - y0, :x1 - x0] = samples[y0:y1, x0:x1]
        elif layout.planar == 2:
            part = samples[y0:y1, :, k * layout.samples // len(layout.areas())]
        else:
            part = samples[y0:y1]
        blocks.append(encode(part.tobytes()))
    return blocks


def file_of(layout, blocks, offsets=None, counts=None, cut_last=None):
    """Two pages over the same blocks, as stored and upside down (Orientation 4). offsets and
    counts: literal values for some blocks; cut_last: the last block put at the very end of the
    file with only that many of its bytes there."""
    offsets, counts = offsets or {}, counts or {}
    t = TiffWriter()
    stored = blocks if cut_last is None else blocks[:-1]
    ids = [t.blob(b) for b in stored]

    def build(end):
        places = [t.offset_of(i) for i in ids] + ([] if cut_last is None else [end])
        places = [offsets.get(k, p) for k, p in enumerate(places)]
        sizes = [counts.get(k, len(b)) for k, b in enumerate(blocks)]
        t.directories = []
        for orientation in (1, 4):
            t.directory(*layout.entries(places, sizes, orientation))
        return t.bytes()

    data = build(0)
    if cut_last is not None:
        data = build(len(data)) + blocks[-1][:cut_last]
    return data


def render_with_jobs(case, path):
    """Renders path with one worker and with three: the same lines and PNG bytes. Gives the
    status, the two lines and the two pictures, the second turned back upright."""
    runs = []
    for jobs in ("1", "3"):
        result, out = rs.render(case, path, "--jobs", jobs)
        files = sorted(os.listdir(out)) if os.path.isdir(out) else []
        runs.append((result, out, files,
                     [cli.read_bytes(os.path.join(out, f)) for f in files]))
    (one, out, files, pngs), (three, _, files3, pngs3) = runs
    case.assertEqual(one.stderr, "")
    case.assertEqual(re.sub(r"-> \S+/", "-> ", one.stdout),
                     re.sub(r"-> \S+/", "-> ", three.stdout))
    case.assertEqual((one.returncode, files, pngs), (three.returncode, files3, pngs3))
    lines = one.stdout.splitlines()
    pictures = [rs.decode_png(os.path.join(out, f)) for f in files]
    if len(pictures) == 2:
        pictures[1].samples = pictures[1].samples[::-1]
    return one.returncode, lines, pictures


def strip_cut(k, keep=0.5):
    return lambda blocks: {k: blocks[k][:int(len(blocks[k]) * keep)]}


def reserved_block_type(k):
    """Block k's first Deflate block of the reserved type 3, after a good zlib header."""
    return lambda blocks: {k: blocks[k][:2] + bytes([blocks[k][2] | 0x06]) + blocks[k][3:]}


def checksum_flipped(k):
    return lambda blocks: {k: blocks[k][:-1] + bytes([blocks[k][-1] ^ 0x01])}


def bad_code_from_half(k):
    """Block k's second half overwritten with bytes of 7 zero bits and a one, which begin no
    fax code."""
    return lambda blocks: {k: blocks[k][:len(blocks[k]) // 2] + b"\x01" * (len(blocks[k]) // 2 + 1)}


RGB_DEFLATE = Layout(WIDTH, LENGTH, 3, 8, 2, 8, rows_per_strip=ROWS_PER_STRIP)
RGB_LZW = Layout(WIDTH, LENGTH, 3, 8, 2, 5, rows_per_strip=ROWS_PER_STRIP)
RGB_STORED = Layout(WIDTH, LENGTH, 3, 8, 2, 1, rows_per_strip=ROWS_PER_STRIP)
TILED_DEFLATE = Layout(WIDTH, LENGTH, 3, 8, 2, 8, tile=TILE)
PLANAR_LZW = Layout(WIDTH, LENGTH, 3, 8, 2, 5, rows_per_strip=ROWS_PER_STRIP, planar=2)
DEFLATE = lambda data: zlib.compress(data, 9)  # noqa: E731
STORED = lambda data: data  # noqa: E731


def t6_page():
    """The project's own T.6 page twice over, one strip each."""
    strip, (width, length, compression) = fax_strip(os.path.join(cli.OWN_FIXTURES_DIR,
                                                                 "fax-t6.tif"))
    return Layout(width, 2 * length, 1, 1, 0, compression, rows_per_strip=length), [strip] * 2


# name, layout, blocks, damage (blocks -> {block: bytes}), file_of arguments, the block that
# loses rows, the earliest and latest row its loss may start at (None for none), what the line
# says after the block's name ({row}: the first row lost), and the checksum note.
CASES = [
    ("first strip not a Deflate stream", RGB_DEFLATE, DEFLATE,
     lambda blocks: {0: b"not a zlib stream at all"}, {}, 0, (0, 0),
     r"the Deflate data is corrupt at row 0 \(not a zlib stream\)", None),
    ("first strip's checksum wrong", RGB_DEFLATE, DEFLATE, checksum_flipped(0), {}, None, None,
     None, "the Deflate checksum of strip 0 does not match; its rows may be wrong"),
    ("a middle LZW strip cut short", RGB_LZW, make_samples.lzw, strip_cut(3), {}, 3, (49, 63),
     r"the LZW data ends before row {row}", None),
    ("a strip beyond the end of the file", RGB_LZW, make_samples.lzw, None,
     {"offsets": {4: 1 << 24}}, 4, (64, 64), r"it could not be read", None),
    ("a strip claiming more bytes than the file holds", RGB_LZW, make_samples.lzw, None,
     {"counts": {2: 1 << 24}}, 2, (32, 32), r"it claims more bytes than the file holds", None),
    ("a missing strip", RGB_LZW, make_samples.lzw, None,
     {"offsets": {5: 0}, "counts": {5: 0}}, 5, (80, 80), r"no bytes are stored for it", None),
    ("a tile corrupt in the middle of the image", TILED_DEFLATE, DEFLATE, reserved_block_type(7),
     {}, 7, (32, 32), r"the Deflate data is corrupt at row 32 \(invalid block type\)", None),
    ("a plane's strip cut", PLANAR_LZW, make_samples.lzw, strip_cut(9), {}, 9, (33, 47),
     r"the LZW data ends before row {row}", None),
    ("a file cut inside its last LZW strip", RGB_LZW, make_samples.lzw, None,
     {"cut_last": 300}, 6, (96, 96), r"it could not be read", None),
    ("a file cut inside its last stored strip", RGB_STORED, STORED, None,
     {"cut_last": 3 * 450 + 100}, 6, (99, 99), r"row 99 could not be read", None),
]


class DamagedBlocks(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def check(self, layout, blocks, damaged, block, first_row, says, checksum):
        status, twin_lines, twin = render_with_jobs(
            self, rs.write_temp(self, "twin.tif", file_of(layout, blocks)))
        self.assertEqual(status, 0, twin_lines)
        status, lines, pictures = render_with_jobs(
            self, rs.write_temp(self, "damaged.tif", damaged))
        self.assertEqual(status, 1, lines)
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(len(pictures), 2, lines)
        kind = "tile" if layout.tile else "strip"
        for line, picture, want in zip(lines, pictures, twin):
            match = LINE.match(line)
            self.assertIsNotNone(match, line)
            note = match.group(4) or ""
            lost = np.zeros(want.samples.shape[:2], bool)
            if block is not None:
                rows = LOST.match(note.split("; the Deflate")[0])
                self.assertIsNotNone(rows, line)
                start = int(rows.group(1))
                end = int(rows.group(2) or start) + 1
                y0, y1, x0, x1 = layout.areas()[block]
                self.assertTrue(first_row[0] <= start <= first_row[1], line)
                self.assertEqual((end, int(rows.group(3))), (y1, layout.length), line)
                self.assertRegex(rows.group(4),
                                 f"^{kind} {block}: " + says.format(row=start) + "$")
                lost[start:y1, x0:x1] = True
            else:
                self.assertNotIn("white", note)
            if checksum:
                self.assertIn(checksum, note)
            else:
                self.assertNotIn("checksum", note)
            self.assertEqual(picture.samples.shape, want.samples.shape)
            white = (1 << picture.depth) - 1
            np.testing.assert_array_equal(picture.samples[~lost], want.samples[~lost])
            self.assertTrue((picture.samples[lost] == white).all(), line)

    def test_each_damaged_block_costs_only_its_own_rows(self):
        for name, layout, encode, damage, arguments, block, first_row, says, checksum in CASES:
            with self.subTest(case=name):
                blocks = rgb_blocks(layout, encode)
                changed = list(blocks)
                for k, b in (damage(blocks) if damage else {}).items():
                    changed[k] = b
                damaged = file_of(layout, changed, **arguments)
                self.check(layout, blocks, damaged, block, first_row, says, checksum)

    def test_a_t6_page_with_a_bad_code_in_its_second_strip(self):
        layout, blocks = t6_page()
        changed = [blocks[0], bad_code_from_half(1)(blocks)[1]]
        rows = layout.rows_per_strip  # strip 1's first row kept, its loss in the rest
        self.check(layout, blocks, file_of(layout, changed), 1, (rows + 1, 2 * rows - 1),
                   r"the fax data is corrupt at row {row} \(.+\)", None)

    def test_an_image_that_keeps_no_pixel_is_not_rendered(self):
        blocks = [b"\xff" * 40 for _ in RGB_LZW.areas()]
        status, lines, pictures = render_with_jobs(
            self, rs.write_temp(self, "nothing.tif", file_of(RGB_LZW, blocks)))
        self.assertEqual(status, 1)
        self.assertEqual(pictures, [])
        for k, line in enumerate(lines):
            self.assertRegex(line, rf"^image {k} \(page {k + 1}\): not rendered: strip 0: the LZW "
                                   r"data is corrupt at row 0 \(.+\)$")

    def test_the_line_lists_four_ranges_then_counts_the_rest(self):
        # 129 rows in 9 strips, the last a row of its own.
        layout = Layout(WIDTH, 129, 3, 8, 2, 5, rows_per_strip=ROWS_PER_STRIP)
        samples = np.resize(rgb_samples(), (129, WIDTH, 3))
        for lost, says in (((0, 2, 4, 6, 8), r"rows 0 to 15, 32 to 47, 64 to 79, 96 to 111 and 1 "
                                             r"more of 129 white: strip 0: the LZW data is "
                                             r"corrupt at row 0"),
                           ((8,), r"row 128 of 129 white: strip 8: the LZW data is corrupt at "
                                  r"row 128")):
            with self.subTest(lost=lost):
                blocks = [make_samples.lzw(samples[y:y + ROWS_PER_STRIP].tobytes())
                          for y in range(0, 129, ROWS_PER_STRIP)]
                for k in lost:
                    blocks[k] = b"\xff" * 40
                status, lines, _ = render_with_jobs(
                    self, rs.write_temp(self, "many.tif", file_of(layout, blocks)))
                self.assertEqual(status, 1)
                self.assertEqual(len(lines), 2)
                for line in lines:
                    self.assertRegex(line, r"\(" + says + r" \(.+\)\)$")


if __name__ == "__main__":
    cli.main()
