"""The reasons qvhost gives: why the module does not open a file (`render`, `raw`, the `info`
summary's why: line and its JSON's "whyNotOpened" say the same words), and why `render` leaves
an image out, each naming the real cause."""

import logging
import os
import sys
import tempfile
import unittest
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import render_support as rs  # noqa: E402
from tiff_writer import LONG, SHORT, Strips, TiffWriter  # noqa: E402

NOT_TIFF = "the file is not a TIFF file: it does not begin with II or MM"
BROKEN_DIRECTORY = ("the module recognises a TIFF file but does not open it: its first "
                    "directory breaks one of its rules")


def one_strip(width, length, bits, samples, photometric, compression, data, extra=()):
    t = TiffWriter()
    strip = t.blob(data)
    entries = [(256, LONG, [width]), (257, LONG, [length]), (258, SHORT, [bits] * samples),
               (259, SHORT, [compression]), (262, SHORT, [photometric]),
               (273, LONG, Strips(strip)), (277, SHORT, [samples]), (278, LONG, [length]),
               (279, LONG, [len(data)]), *extra]
    t.directory(*sorted(entries, key=lambda e: e[0]))
    return t.bytes()


def tifffile_bytes(samples, **options):
    import tifffile
    logging.getLogger("tifffile").setLevel(logging.CRITICAL)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "made.tif")
        tifffile.imwrite(path, samples, **options)
        return cli.read_bytes(path)


FLOATS = np.linspace(-1, 1, 16 * 8, dtype=np.float32).reshape(8, 16)


def floating_point_deflate(compression):
    """32-bit floats, Deflate with the floating-point predictor (3): the zlib stream is real,
    the predictor's byte shuffle left out, as the host never undoes it."""
    return one_strip(16, 8, 32, 1, 1, compression, zlib.compress(FLOATS.tobytes()),
                     [(317, SHORT, [3]), (339, SHORT, [3])])


class FilesNotOpened(unittest.TestCase):
    # name, bytes, what info's identify answers, the reason every command gives
    CASES = [
        ("text.txt", b"hello, not a TIFF file\n", 0, NOT_TIFF),
        ("empty.tif", b"", 0, NOT_TIFF),
        ("one-byte.tif", b"I", 0, NOT_TIFF),
        ("short-header.tif", b"II\x2a\x00\x08\x00", 2, "the file ends inside its header"),
        ("version-43.tif", b"II\x2b\x00\x08\x00\x00\x00", 2,
         "the module reads classic TIFF, not BigTIFF"),
        ("version-0x2a00.tif", b"II\x00\x2a\x08\x00\x00\x00", 2,
         "its header gives version 10752, not 42 (classic TIFF)"),
        ("no-directory.tif", b"MM\x00\x2a\x00\x00\x00\x00", 2,
         "its header names no first directory"),
        ("directory-beyond-end.tif", b"II\x2a\x00\x00\x10\x00\x00", 2,
         "its first directory (at offset 4096) lies beyond the file's end"),
        ("bigtiff.tif", tifffile_bytes(np.zeros((8, 8), np.uint8), bigtiff=True), 2,
         "the module reads classic TIFF, not BigTIFF"),
        ("five-samples.tif", tifffile_bytes(np.zeros((8, 8, 5), np.uint8),
                                            photometric="minisblack", planarconfig="contig"),
         2, BROKEN_DIRECTORY),
    ]

    def setUp(self):
        cli.require_qvhost(self)

    def test_every_command_names_the_cause_with_status_1(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, data, identify, why in self.CASES:
                with self.subTest(file=name):
                    path = os.path.join(folder, name)
                    with open(path, "wb") as out:
                        out.write(data)
                    status, description, ordered = cli.info_json(self, path)
                    self.assertEqual(status, 1)
                    cli.check_header(self, description, path)
                    self.assertEqual([k for k, _ in ordered],
                                     ["file", "module", "analyzer", "identify", "opened",
                                      "whyNotOpened", "images"])
                    self.assertEqual((description["identify"], description["opened"],
                                      description["whyNotOpened"], description["images"]),
                                     (identify, False, why, []))
                    summary = cli.run("info", path)
                    self.assertEqual(summary.returncode, 1)
                    self.assertIn(f"\nopened:      no\nwhy:         {why}\n", summary.stdout)
                    out = os.path.join(folder, "out")
                    for command in ("render", "raw"):
                        result = cli.run(command, path, "--out", out)
                        self.assertEqual((result.returncode, result.stdout, result.stderr),
                                         (1, "", f"qvhost: {why}\n"), command)

    def test_a_file_that_opens_has_no_reason(self):
        path = os.path.join(cli.SAMPLES_DIR, "multipage.tif")
        status, description, _ = cli.info_json(self, path)
        self.assertEqual(status, 0)
        self.assertNotIn("whyNotOpened", description)
        self.assertNotIn("why:", cli.run("info", path).stdout)


class ImagesLeftOut(unittest.TestCase):
    # name, bytes, the reason on the image's line
    CASES = [
        ("deflate-8-predictor-3.tif", floating_point_deflate(8),
         "Deflate with the floating-point predictor (Predictor 3), which is not undone here"),
        ("deflate-32946-predictor-3.tif", floating_point_deflate(32946),
         "Deflate with the floating-point predictor (Predictor 3), which is not undone here"),
        ("lzw-predictor-3.tif", one_strip(16, 8, 32, 1, 1, 5, b"\x80" + bytes(40),
                                          [(317, SHORT, [3])]),
         "LZW with the floating-point predictor (Predictor 3), which is not undone here"),
        ("deflate-predictor-7.tif", one_strip(16, 8, 8, 1, 1, 8, zlib.compress(bytes(128)),
                                              [(317, SHORT, [7])]),
         "Deflate with a Predictor other than 1, 2 or 3, which is not undone here"),
        # Compression 7: the module names no coding; the strip starts with a JPEG marker.
        ("jpeg.tif", one_strip(8, 8, 8, 1, 1, 7, b"\xff\xd8\xff\xe0" + bytes(60)),
         "JPEG data, which is not decoded here"),
        ("old-jpeg.tif", one_strip(8, 8, 8, 3, 2, 6, b"\xff\xd8\xff\xdb" + bytes(60)),
         "JPEG data, which is not decoded here"),
        ("unnamed.tif", one_strip(8, 8, 8, 1, 1, 7, bytes(64)),
         "the module does not name this coding, and it is not Deflate"),
        ("next.tif", one_strip(8, 8, 8, 1, 1, 32771, bytes(64)),
         "the module names its coding UNSUPPORTED, which no decoder here takes"),
        ("fax-of-8-bits.tif", one_strip(8, 8, 8, 1, 1, 4, bytes(64)),
         "its coding (CCITT G4 2D) is not decoded here: fax data of more than one bit per "
         "pixel"),
        ("rgb-24-bits.tif", one_strip(4, 2, 24, 3, 2, 1, bytes(4 * 2 * 9)),
         "RGB of 24 bits per sample is not supported"),
        ("grey-24-bits.tif", one_strip(4, 2, 24, 1, 1, 1, bytes(4 * 2 * 3)),
         "grey of 24 bits per sample is not supported"),
    ]

    def setUp(self):
        cli.require_qvhost(self)

    def test_each_line_names_the_cause_with_status_1(self):
        for name, data, why in self.CASES:
            with self.subTest(file=name):
                result, out = rs.render(self, rs.write_temp(self, name, data))
                self.assertEqual((result.returncode, result.stderr), (1, ""))
                self.assertEqual(result.stdout, f"image 0 (page 1): not rendered: {why}\n")
                self.assertFalse(os.path.exists(os.path.join(out, "image0.png")))


if __name__ == "__main__":
    cli.main()
