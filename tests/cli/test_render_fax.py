"""`qvhost render` of CCITT fax images: the corpus's Group 3 and Group 4 files against their
reference picture; PhotometricInterpretation applied to the decoder's white-is-0 rows; cut and
corrupt fax data as partial pictures with their note."""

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

REFERENCE = os.path.join(os.path.dirname(cli.CORPUS_DIR), "go-image-references", "bw-gopher.png")
FAX_FILES = ["bw-gopher_ccittGroup3.tiff", "bw-gopher_ccittGroup4.tiff"]
NOTE = re.compile(r"^image 0 \(page 1\): 153 x 55 grey 1-bit -> .*image0\.png \((.*)\)\n$")


def corpus_strip(name):
    """The one strip of a corpus fax file, and its width, length and Compression."""
    import tifffile
    logging.getLogger("tifffile").setLevel(logging.CRITICAL)
    path = os.path.join(cli.CORPUS_DIR, name)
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


class FaxPictures(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)
        self.reference = rs.decode_png(REFERENCE).eight_bit()

    def test_corpus_fax_files_render_as_their_reference_picture(self):
        for name in FAX_FILES:
            with self.subTest(file=name):
                result, out = rs.render(self, os.path.join(cli.CORPUS_DIR, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("(rows", result.stdout)
                self.assertNotIn("corrupt", result.stdout)
                png = rs.decode_png(os.path.join(out, "image0.png"))
                self.assertEqual((png.depth, png.colour), (1, 0))
                np.testing.assert_array_equal(png.eight_bit(), self.reference)

    def test_photometric_decides_what_0_bits_show(self):
        # White runs are decoded as 0 bits: white under WhiteIsZero and without the tag, black
        # under BlackIsZero (whose writers code their 0 bits as white runs).
        for name in FAX_FILES:
            strip, shape = corpus_strip(name)
            for photometric, picture in ((0, self.reference), (None, self.reference),
                                         (1, 255 - self.reference)):
                with self.subTest(file=name, photometric=photometric):
                    path = rs.write_temp(self, "fax.tif", fax_file(strip, shape, photometric))
                    result, out = rs.render(self, path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    np.testing.assert_array_equal(
                        rs.decode_png(os.path.join(out, "image0.png")).eight_bit(), picture)

    def check_partial(self, data, says, exact=True):
        """exact: the rows kept are those of the picture (a cut leaves them whole; a flipped
        bit may decode wrongly for a few rows before a code shows that it is wrong)."""
        result, out = rs.render(self, rs.write_temp(self, "damaged.tif", data))
        self.assertEqual(result.returncode, 1, result.stderr)  # partial
        match = NOTE.match(result.stdout)
        self.assertIsNotNone(match, result.stdout)
        self.assertRegex(match.group(1), says)
        picture = rs.decode_png(os.path.join(out, "image0.png")).eight_bit()
        rows = re.match(r"rows 0 to (\d+) of 55", match.group(1))
        if rows:
            kept = int(rows.group(1)) + 1
            if exact:
                np.testing.assert_array_equal(picture[:kept], self.reference[:kept])
            self.assertTrue((picture[kept:] == 255).all())
        return match.group(1)

    def test_cut_and_corrupt_fax_data(self):
        for name in FAX_FILES:
            strip, shape = corpus_strip(name)
            half = len(strip) // 2
            with self.subTest(file=name, damage="cut"):
                self.check_partial(fax_file(strip[:half], shape, 0),
                                   r"^rows 0 to \d+ of 55: the fax data ends before row \d+; "
                                   r"the rest is white$")
        # One byte's bits flipped halfway: T.4 starts again at the next EOL and tells the rows
        # it replaced by the row above; T.6 cannot, and stops at the row.
        for name, says in (("bw-gopher_ccittGroup3.tiff",
                            r"^[1-9]\d* corrupt row\(s\) of fax data show the row above them$"),
                           ("bw-gopher_ccittGroup4.tiff",
                            r"^rows 0 to \d+ of 55: the fax data is corrupt at row \d+ \(.+\); "
                            r"the rest is white$")):
            strip, shape = corpus_strip(name)
            half = len(strip) // 2
            flipped = strip[:half] + bytes([strip[half] ^ 0x3C]) + strip[half + 1:]
            with self.subTest(file=name, damage="flipped"):
                self.check_partial(fax_file(flipped, shape, 0), says, exact=False)


if __name__ == "__main__":
    cli.main()
