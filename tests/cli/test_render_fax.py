"""`qvhost render` of CCITT fax images: the project's own fax files and the corpus's Group 3
and Group 4 files against their picture; PhotometricInterpretation applied to the decoder's
white-is-0 rows; cut and corrupt fax data as partial pictures with their note."""

import logging
import os
import re
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import render_support as rs  # noqa: E402
from tiff_writer import LONG, SHORT, Strips, TiffWriter  # noqa: E402

NOTE = re.compile(r"^image 0 \(page 1\): (\d+) x (\d+) grey 1-bit -> .*image0\.png \((.*)\)\n$")
# What a byte's bits flipped halfway does: T.4 starts again at the next EOL and tells the
# rows it replaced by the row above; T.6 cannot, and stops at the row.
T4_FLIPPED = r"^[1-9]\d* corrupt row\(s\) of fax data show the row above them$"
T6_FLIPPED = r"^rows \d+ to \d+ of \d+ white: strip 0: the fax data is corrupt at row \d+ \(.+\)$"


def pbm_picture(path):
    """A binary PBM (1 is black) as 8-bit grey (height, width, 1), as eight_bit() gives it."""
    data = cli.read_bytes(path)
    magic, width, height, bits = data.split(maxsplit=3)
    assert magic == b"P4", path
    width, height = int(width), int(height)
    rows = np.unpackbits(np.frombuffer(bits, np.uint8).reshape(height, -1), axis=1)[:, :width]
    return np.where(rows == 1, 0, 255).astype(np.uint8)[:, :, None]


def fax_strip(path):
    """The one strip of a fax file, and its width, length and Compression."""
    import tifffile
    logging.getLogger("tifffile").setLevel(logging.CRITICAL)
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        at, count = page.dataoffsets[0], page.databytecounts[0]
        shape = page.imagewidth, page.imagelength, int(page.compression)
    return cli.read_bytes(path)[at:at + count], shape


def fax_file(strip, shape, photometric):
    """A one-strip fax file of strip's bytes; photometric None leaves the tag out."""
    width, length, compression = shape
    t = TiffWriter()
    blob = t.blob(strip)
    entries = [(256, SHORT, [width]), (257, SHORT, [length]), (258, SHORT, [1]),
               (259, SHORT, [compression]), (273, LONG, Strips(blob)), (278, SHORT, [length]),
               (279, LONG, [len(strip)])]
    if photometric is not None:
        entries.append((262, SHORT, [photometric]))
    t.directory(*sorted(entries, key=lambda e: e[0]))
    return t.bytes()


class FaxPictures:
    """The checks, over files of one picture: rendered whole, with each Photometric, cut and
    flipped. FILES: (path, Compression 3 or 4 coded as fax_file writes it again, or None)."""

    def setUp(self):
        cli.require_qvhost(self)

    def test_fax_files_render_as_their_picture(self):
        for path, _ in self.files():
            with self.subTest(file=os.path.basename(path)):
                result, out = rs.render(self, path)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("(rows", result.stdout)
                self.assertNotIn("corrupt", result.stdout)
                png = rs.decode_png(os.path.join(out, "image0.png"))
                self.assertEqual((png.depth, png.colour), (1, 0))
                np.testing.assert_array_equal(png.eight_bit(), self.picture())

    def strips(self):
        """(name, strip, shape, what a flipped byte gives) of the files fax_file can copy."""
        for path, flipped in self.files():
            if flipped:
                yield (os.path.basename(path),) + fax_strip(path) + (flipped,)

    def test_photometric_decides_what_0_bits_show(self):
        # White runs are decoded as 0 bits: white under WhiteIsZero and without the tag, black
        # under BlackIsZero (whose writers code their 0 bits as white runs).
        reference = self.picture()
        for name, strip, shape, _ in self.strips():
            for photometric, picture in ((0, reference), (None, reference),
                                         (1, 255 - reference)):
                with self.subTest(file=name, photometric=photometric):
                    path = rs.write_temp(self, "fax.tif", fax_file(strip, shape, photometric))
                    result, out = rs.render(self, path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    np.testing.assert_array_equal(
                        rs.decode_png(os.path.join(out, "image0.png")).eight_bit(), picture)

    def check_partial(self, data, says, exact=True):
        """exact: the rows kept are those of the picture (a cut leaves them whole; a flipped
        bit may decode wrongly for a few rows before a code shows that it is wrong)."""
        reference = self.picture()
        result, out = rs.render(self, rs.write_temp(self, "damaged.tif", data))
        self.assertEqual(result.returncode, 1, result.stderr)  # partial
        match = NOTE.match(result.stdout)
        self.assertIsNotNone(match, result.stdout)
        self.assertEqual((int(match.group(1)), int(match.group(2))), reference.shape[1::-1])
        self.assertRegex(match.group(3), says)
        picture = rs.decode_png(os.path.join(out, "image0.png")).eight_bit()
        # One strip: its rows from the fault on are lost, to the last.
        rows = re.match(r"rows (\d+) to (\d+) of (\d+) white", match.group(3))
        if rows:
            length = reference.shape[0]
            self.assertEqual((int(rows.group(2)), int(rows.group(3))), (length - 1, length))
            kept = int(rows.group(1))
            if exact:
                np.testing.assert_array_equal(picture[:kept], reference[:kept])
            self.assertTrue((picture[kept:] == 255).all())
        return match.group(3)

    def test_cut_and_corrupt_fax_data(self):
        for name, strip, shape, _ in self.strips():
            half = len(strip) // 2
            with self.subTest(file=name, damage="cut"):
                self.check_partial(fax_file(strip[:half], shape, 0),
                                   r"^rows \d+ to \d+ of \d+ white: strip 0: the fax data ends "
                                   r"before row \d+$")
        for name, strip, shape, says in self.strips():
            half = len(strip) // 2
            flipped = strip[:half] + bytes([strip[half] ^ 0x3C]) + strip[half + 1:]
            with self.subTest(file=name, damage="flipped"):
                self.check_partial(fax_file(flipped, shape, 0), says, exact=False)


class OwnFaxPictures(FaxPictures, unittest.TestCase):
    """The project's own fax files, coded by the tests' fax encoders at build time."""

    def files(self):
        own = cli.OWN_FIXTURES_DIR
        return [(os.path.join(own, "fax-modified-huffman.tif"), None),
                (os.path.join(own, "fax-t4-1d.tif"), T4_FLIPPED),
                (os.path.join(own, "fax-t4-2d.tif"), None),
                (os.path.join(own, "fax-t6.tif"), T6_FLIPPED)]

    def picture(self):
        return pbm_picture(os.path.join(cli.OWN_FIXTURES_DIR, "fax-picture.pbm"))


@cli.external
class CorpusFaxPictures(FaxPictures, unittest.TestCase):
    """The corpus's Group 3 and Group 4 files, coded by another program, and their reference."""

    def files(self):
        return [(os.path.join(cli.CORPUS_DIR, "bw-gopher_ccittGroup3.tiff"), T4_FLIPPED),
                (os.path.join(cli.CORPUS_DIR, "bw-gopher_ccittGroup4.tiff"), T6_FLIPPED)]

    def picture(self):
        return rs.decode_png(os.path.join(os.path.dirname(cli.CORPUS_DIR), "go-image-references",
                                          "bw-gopher.png")).eight_bit()


if __name__ == "__main__":
    cli.main()
