"""`qvhost render` of compressed images: the corpus against its reference pictures, pixel for
pixel; truncated and corrupt data of each coding as partial pictures with their note; images
that claim more than their data; seeded corruptions of the corpus never crash or hang it."""

import os
import random
import re
import subprocess
import sys
import unittest
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import render_support as rs  # noqa: E402
from tiff_writer import LONG, SHORT, Strips, TiffWriter  # noqa: E402

sys.path.insert(0, cli.SAMPLES_DIR)
import make_samples  # noqa: E402  (the project's own PackBits and LZW encoders)

REFERENCES = os.path.join(os.path.dirname(cli.CORPUS_DIR), "go-image-references")

# Each compressed corpus file with a reference picture, as ../shared/corpus/README.md pairs
# them, and the uncompressed files of the same pictures.
CORPUS_PICTURES = [
    ("blue-purple-pink.lzwcompressed.tiff", "blue-purple-pink.png"),  # LZW
    ("video-001.tiff", "video-001.png"),  # Deflate with the predictor
    ("video-001-strip-64.tiff", "video-001.png"),
    ("video-001-tile-64x64.tiff", "video-001.png"),
    ("video-001-16bit.tiff", "video-001.png"),
    ("video-001-uncompressed.tiff", "video-001.png"),
    ("bw-packbits.tiff", "bw-gopher.png"),
    ("bw-deflate.tiff", "bw-gopher.png"),  # Compression 32946, which the module does not name
    ("bw-uncompressed.tiff", "bw-gopher.png"),
]

ENCODERS = {
    # Compression, encoder of one strip's bytes
    "LZW": (5, make_samples.lzw),
    "PackBits": (32773, lambda data: b"".join(
        make_samples.packbits(data[i:i + 40]) for i in range(0, len(data), 40))),
    "Deflate": (8, lambda data: zlib.compress(data, 9)),
}

NOTE = re.compile(r"^image 0 \(page 1\): 40 x 30 grey 8-bit -> .*image0\.png \(rows (\d+) to (\d+) of 30 "
                  r"white: (.*)\)\n$")


@cli.external
class CorpusPictures(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_compressed_corpus_files_render_as_their_reference_pictures(self):
        for name, picture in CORPUS_PICTURES:
            with self.subTest(file=name):
                result, out = rs.render(self, os.path.join(cli.CORPUS_DIR, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("(rows", result.stdout)
                # Bilevel pages come out 1-bit, 16-bit samples 16-bit: both shown at 8 bits.
                got = rs.decode_png(os.path.join(out, "image0.png")).eight_bit()
                want = rs.decode_png(os.path.join(REFERENCES, picture)).eight_bit()
                self.assertEqual(got.shape, want.shape)
                self.assertEqual(int((got != want).sum()), 0)


def grey_samples():
    # 16 levels: Deflate codes them with Huffman tables (random bytes would go into stored
    # blocks, which damage cannot make corrupt).
    rng = np.random.default_rng(7)
    return (rng.integers(0, 16, (30, 40, 1), dtype=np.uint8) * 17).astype(np.uint8)


def coded_file(compression, encode, rows_per_strip=30, tile=None, damage=lambda i, b: b):
    """40 x 30 8-bit grey, each block coded, then changed by damage(block number, bytes)."""
    samples = grey_samples()
    numbers = iter(range(1 << 20))
    data = rs.layout_file(samples, 8, 1, tile=tile, rows_per_strip=rows_per_strip,
                          compression=compression,
                          encode=lambda block: damage(next(numbers), encode(block)))
    return data, samples


class DamagedData(unittest.TestCase):
    """Each coding, in one strip, in strips and in tiles, with one block damaged: the rows it
    decoded stay, its rows (within its columns) after the damage are white, the other blocks
    whole, one line says why; status 1. tests/cli/test_render_damaged.py has the damages."""

    def setUp(self):
        cli.require_qvhost(self)

    def check_partial(self, data, samples, says, area, earliest):
        """area: the damaged block's rows and columns; earliest: its first row that may be lost."""
        result, out = rs.render(self, rs.write_temp(self, "damaged.tif", data))
        self.assertEqual(result.returncode, 1, result.stderr)
        match = NOTE.match(result.stdout)
        self.assertIsNotNone(match, result.stdout)
        first, last = int(match.group(1)), int(match.group(2))
        self.assertRegex(match.group(3), says.format(row=first))
        y0, y1, x0, x1 = area
        self.assertTrue(max(y0, earliest) <= first and last == y1 - 1, result.stdout)
        picture = rs.read_png(os.path.join(out, "image0.png"))
        lost = np.zeros(samples.shape[:2], bool)
        lost[first:y1, x0:x1] = True
        np.testing.assert_array_equal(picture[~lost], samples[~lost])
        self.assertTrue((picture[lost] == 255).all())

    def test_truncated_data_of_each_coding(self):
        for name, (compression, encode) in ENCODERS.items():
            for rows_per_strip, tile in ((30, None), (10, None), (None, (16, 16))):
                with self.subTest(coding=name, rows_per_strip=rows_per_strip, tiled=bool(tile)):
                    # The second block (the only one in one strip) loses the second half of its
                    # bytes: some of its rows stay.
                    damaged = 0 if rows_per_strip == 30 else 1
                    data, samples = coded_file(
                        compression, encode, rows_per_strip or 30, tile,
                        lambda i, b: b[:len(b) // 2] if i == damaged else b)
                    area = ((0, 16, 16, 32) if tile else
                            (damaged * rows_per_strip, (damaged + 1) * rows_per_strip, 0, 40))
                    kind = "tile" if tile else "strip"
                    says = rf"^{kind} {damaged}: the {name} data ends before row {{row}}$"
                    self.check_partial(data, samples, says, area, area[0] + 1)

    def test_corrupt_data(self):
        def scrawl(i, b):  # the second half overwritten with all-ones codes
            return b[:len(b) // 2] + b"\xff" * (len(b) - len(b) // 2) if i == 1 else b
        for name in ("LZW", "Deflate"):
            compression, encode = ENCODERS[name]
            with self.subTest(coding=name):
                data, samples = coded_file(compression, encode, 10, damage=scrawl)
                self.check_partial(data, samples,
                                   rf"^strip 1: the {name} data is corrupt at row {{row}} \(.+\)$",
                                   (10, 20, 0, 40), 11)

    def test_a_block_that_cannot_be_read_is_lost_whole(self):
        # Strip 2's byte count runs past the end of the file.
        samples = grey_samples()
        t = TiffWriter()
        blocks = [make_samples.lzw(samples[y:y + 10].tobytes()) for y in (0, 10, 20)]
        ids = [t.blob(b) for b in blocks]
        t.directory((256, SHORT, [40]), (257, SHORT, [30]), (258, SHORT, [8]),
                    (259, SHORT, [5]), (262, SHORT, [1]), (273, LONG, Strips(*ids)),
                    (278, SHORT, [10]), (279, LONG, [len(blocks[0]), len(blocks[1]), 100000]))
        self.check_partial(t.bytes(), samples,
                           r"^strip 2: it claims more bytes than the file holds$",
                           (20, 30, 0, 40), 20)

    def test_no_rows_at_all_is_not_rendered(self):
        data, _ = coded_file(5, make_samples.lzw, damage=lambda i, b: b"\xff" * len(b))
        result, out = rs.render(self, rs.write_temp(self, "nothing.tif", data))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stdout, r"^image 0 \(page 1\): not rendered: strip 0: the LZW "
                                        r"data is corrupt at row 0")
        # No file, and no folder made for one.
        self.assertFalse(os.path.exists(out))


def deflated(width, length, stored_rows=None):
    """One Deflate strip of zero samples claiming width x length; stored_rows of them coded."""
    rows = length if stored_rows is None else stored_rows
    coded = zlib.compress(bytes(width * rows), 9)
    t = TiffWriter()
    strip = t.blob(coded)
    t.directory((256, LONG, [width]), (257, LONG, [length]), (258, SHORT, [8]),
                (259, SHORT, [8]), (262, SHORT, [1]), (273, LONG, Strips(strip)),
                (279, LONG, [len(coded)]))
    return t.bytes()


class ClaimsBeyondTheData(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_compressed_rows_may_need_more_bytes_than_the_file(self):
        # 16 MB of pixels from about 16 KB: rendered whole.
        result, out = rs.render(self, rs.write_temp(self, "dense.tif", deflated(4000, 4000)))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, r"^image 0 \(page 1\): 4000 x 4000 grey 8-bit -> .*\.png\n$")
        self.assertTrue((rs.read_png(os.path.join(out, "image0.png")) == 0).all())

    def test_a_claim_of_gigabytes_is_refused_and_a_short_one_is_partial(self):
        result, out = rs.render(self, rs.write_temp(self, "huge.tif", deflated(60000, 60000, 2)))
        self.assertEqual(result.returncode, 1, result.stderr)
        # One strip of 3.4 GiB, held as stored and as picture rows, and a band of the PNG being
        # filled and one being compressed: what it needs at the least, on one thread.
        self.assertRegex(result.stdout, r"not rendered: it needs 6872 MiB for its pixels, more "
                                        r"than the limit of 1024 MiB")
        result, out = rs.render(self, rs.write_temp(self, "short.tif", deflated(3000, 3000, 2)))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("(rows 2 to 2999 of 3000 white: strip 0: the Deflate data ends before row "
                      "2)", result.stdout)


def corruptions(data, rng):
    """Copies of data with strips cut short or bytes flipped."""
    for _ in range(8):
        yield data[:rng.randrange(8, len(data))]
    for _ in range(16):
        damaged = bytearray(data)
        for _ in range(rng.randrange(1, 16)):
            damaged[rng.randrange(8, len(data))] ^= 1 << rng.randrange(8)
        yield bytes(damaged)


# Why a damaged file is not opened: its header's fault, or its first directory's.
NOT_OPENED = re.compile(r"^qvhost: (the file is not a TIFF file: it does not begin with II or MM|"
                        r"its header gives version \d+, not 42 \(classic TIFF\)|"
                        r"the module reads classic TIFF, not BigTIFF|"
                        r"its header names no first directory|"
                        r"its first directory \(at offset \d+\) lies beyond the file's end|"
                        r"the module recognises a TIFF file but does not open it: its first "
                        r"directory breaks one of its rules)\n$")


class SeededCorruptions(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_never_crash_or_hang(self):
        rng = random.Random(2024)
        folder = os.path.dirname(rs.write_temp(self, "x", b""))
        path, out = os.path.join(folder, "damaged.tif"), os.path.join(folder, "out")
        for file in cli.own_and_corpus_files():
            name = os.path.basename(file)
            original = cli.read_bytes(file)
            for k, data in enumerate(corruptions(original, rng)):
                with open(path, "wb") as stream:
                    stream.write(data)
                try:
                    result = subprocess.run([cli.QVHOST, "render", path, "--out", out],
                                            capture_output=True, text=True, timeout=60)
                except subprocess.TimeoutExpired:
                    self.fail(f"{name} corruption {k}: no answer within 60 s")
                with self.subTest(file=name, corruption=k):
                    # 1 for a file not opened (said on stderr) or an image partial or not
                    # rendered (said on its line); 0 only when every image is whole.
                    self.assertIn(result.returncode, (0, 1), result.stderr)
                    if result.stderr:
                        self.assertEqual(result.returncode, 1)
                        self.assertRegex(result.stderr, NOT_OPENED)
                    else:
                        lacking = re.search(r": not rendered: | white: | corrupt row|"
                                            r" not match", result.stdout)
                        self.assertEqual(result.returncode, 1 if lacking else 0, result.stdout)


if __name__ == "__main__":
    cli.main()
