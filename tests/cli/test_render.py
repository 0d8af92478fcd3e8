"""`qvhost render` on the command line: every sample layout, stripped, tiled and in separate
planes, against the samples the file was made from (written by tifffile, an independent
writer, or sample by sample here for the depths tifffile cannot pack); choosing pages; the
pixel-memory bound; file texts and paths escaped; progress on a terminal only."""

import fcntl
import io
import logging
import os
import pty
import re
import struct
import subprocess
import sys
import termios
import unittest
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import render_support as rs  # noqa: E402
from tiff_writer import ASCII, LONG, SHORT, Strips, TiffWriter  # noqa: E402

WIDTH, HEIGHT = 40, 30  # 16 x 16 tiles: 3 across, 2 down, cut at the right and bottom
TILE = (16, 16)
PHOTOMETRIC = {"minisblack": 1, "miniswhite": 0, "rgb": 2, "palette": 3, "separated": 5}


def random_samples(bits, count, seed):
    rng = np.random.default_rng(seed)
    dtype = np.uint8 if bits <= 8 else np.uint16 if bits <= 16 else np.uint32
    return rng.integers(0, 1 << bits, (HEIGHT, WIDTH, count), dtype=np.uint64).astype(dtype)


def colormap_of(bits, seed):
    rng = np.random.default_rng(seed)
    return rng.integers(0, 1 << 16, (3, 1 << bits), dtype=np.uint64).astype(np.uint16)


class LayoutCheck(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def check_render(self, path, expected, depth, *args):
        """Renders path and checks the PNG against expected samples at depth."""
        result, out = rs.render(self, path, *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assertRegex(result.stdout, r"^image 0 \(page 1\): \d+ x \d+ [a-zA-Z ]+ "
                                        rf"{depth}-bit -> .*image0\.png\n$")
        png = rs.decode_png(os.path.join(out, "image0.png"))
        got = png.samples
        expected = expected if expected.ndim == 3 else expected[:, :, None]
        self.assertEqual((png.depth, got.shape), (depth, expected.shape))
        wrong = np.argwhere(got != expected)
        self.assertEqual(len(wrong), 0, f"{len(wrong)} channel values differ, first at "
                                        f"{wrong[:3].tolist()}: {result.stdout}")
        return png

    def check_depths(self, path, samples, bits, photometric, extra=None, colormap=None):
        """The picture at its own depth (an indexed one with the colormap's high bytes as its
        palette), and at 8 bits with --eight-bit."""
        png = self.check_render(path, rs.expected_picture(samples, bits, photometric, extra,
                                                          colormap),
                                rs.picture_depth(bits, photometric, extra))
        if png.colour == 3:
            np.testing.assert_array_equal(png.palette, (np.asarray(colormap) >> 8).T)
        self.check_render(path, rs.expected_picture(samples, bits, photometric, extra, colormap,
                                                    eight_bit=True), 8, "--eight-bit")


# (name, tifffile photometric, bits, samples, extrasamples, byte order)
TIFFFILE_LAYOUTS = [
    ("grey8", "minisblack", 8, 1, None, "<"),
    ("grey8-white-is-zero", "miniswhite", 8, 1, None, ">"),
    ("grey16-be", "minisblack", 16, 1, None, ">"),
    ("grey32", "minisblack", 32, 1, None, "<"),
    ("grey-alpha8", "minisblack", 8, 2, 2, "<"),
    ("rgb8", "rgb", 8, 3, None, "<"),
    ("rgb16-be", "rgb", 16, 3, None, ">"),
    ("rgb32-be", "rgb", 32, 3, None, ">"),
    ("rgba8-unassociated", "rgb", 8, 4, 2, "<"),
    ("rgba16-associated", "rgb", 16, 4, 1, "<"),
    ("cmyk8", "separated", 8, 4, None, "<"),
    ("cmyk16-be", "separated", 16, 4, None, ">"),
    ("palette8", "palette", 8, 1, None, "<"),
]


class TifffileLayouts(LayoutCheck):
    """Files tifffile writes, stripped, tiled, contiguous and planar, against their arrays."""

    def test_each_layout_stripped_tiled_and_planar(self):
        import tifffile
        logging.getLogger("tifffile").setLevel(logging.CRITICAL)
        for index, (name, photometric, bits, count, extra, order) in enumerate(TIFFFILE_LAYOUTS):
            samples = random_samples(bits, count, index)
            colormap = colormap_of(8, index) if photometric == "palette" else None
            planars = ["contig", "separate"] if count > 1 else ["contig"]
            for planar in planars:
                for tiled in (False, True):
                    with self.subTest(layout=name, planar=planar, tiled=tiled):
                        data = samples if count > 1 else samples[:, :, 0]
                        if planar == "separate":
                            data = np.moveaxis(samples, 2, 0)
                        stream = io.BytesIO()
                        tifffile.imwrite(stream, data, photometric=photometric,
                                         planarconfig=planar if count > 1 else None,
                                         byteorder=order, colormap=colormap,
                                         extrasamples=[extra] if extra else None,
                                         **({"tile": TILE} if tiled else {"rowsperstrip": 7}))
                        stream.seek(0)
                        np.testing.assert_array_equal(tifffile.imread(stream), data)
                        path = rs.write_temp(self, name + ".tif", stream.getvalue())
                        self.check_depths(path, samples, bits, PHOTOMETRIC[photometric], extra,
                                          colormap)

    def test_bilevel(self):
        import tifffile
        logging.getLogger("tifffile").setLevel(logging.CRITICAL)
        bits = random_samples(1, 1, 99)[:, :, 0].astype(bool)
        for photometric in ("miniswhite", "minisblack"):
            for tiled in (False, True):
                with self.subTest(photometric=photometric, tiled=tiled):
                    stream = io.BytesIO()
                    tifffile.imwrite(stream, bits, photometric=photometric,
                                     **({"tile": TILE} if tiled else {"rowsperstrip": 7}))
                    path = rs.write_temp(self, "bilevel.tif", stream.getvalue())
                    self.check_depths(path, bits[:, :, None].astype(np.uint8), 1,
                                      PHOTOMETRIC[photometric])


class PackedLayouts(LayoutCheck):
    """Depths tifffile cannot write, packed from the high bit here, in both byte orders."""

    def test_grey_and_rgb_of_every_depth(self):
        for bits in (2, 3, 4, 5, 7, 9, 12, 15):
            for photometric, count, extra in ((1, 1, None), (0, 1, None), (2, 3, None),
                                              (2, 4, 2), (1, 2, 1)):
                for planar, tile in ((1, None), (2, None), (1, TILE), (2, TILE)):
                    if planar == 2 and count == 1:
                        continue
                    order = ">" if (bits + count) % 2 else "<"
                    with self.subTest(bits=bits, photometric=photometric, samples=count,
                                      planar=planar, tiled=bool(tile), order=order):
                        samples = random_samples(bits, count, bits * 10 + count)
                        data = rs.layout_file(samples, bits, photometric, planar, tile,
                                              order=order, extra=extra)
                        path = rs.write_temp(self, "packed.tif", data)
                        self.check_depths(path, samples, bits, photometric, extra)

    def test_palette_of_every_depth(self):
        for bits in range(1, 9):
            for tile in (None, TILE):
                with self.subTest(bits=bits, tiled=bool(tile)):
                    samples = random_samples(bits, 1, bits)
                    colormap = colormap_of(bits, bits)
                    data = rs.layout_file(samples, bits, 3, tile=tile, colormap=colormap,
                                          order=">" if bits % 2 else "<")
                    path = rs.write_temp(self, "palette.tif", data)
                    self.check_depths(path, samples, bits, 3, colormap=colormap)

    def test_palette_with_alpha_is_rgba(self):
        for bits, extra in ((2, 2), (8, 1)):
            with self.subTest(bits=bits, alpha=extra):
                samples = random_samples(bits, 2, 40 + bits)
                colormap = colormap_of(bits, bits)
                data = rs.layout_file(samples, bits, 3, colormap=colormap, extra=extra)
                path = rs.write_temp(self, "palette-alpha.tif", data)
                self.check_depths(path, samples, bits, 3, extra, colormap)

    def test_fill_order_2_shows_deeper_samples_as_stored(self):
        samples = random_samples(4, 1, 5)
        data = rs.layout_file(samples, 4, 1, tail=[(266, SHORT, [2])])
        self.check_depths(rs.write_temp(self, "fill2.tif", data), samples, 4, 1)


class Orientations(LayoutCheck):
    """Each orientation at 1 and 16 bits, streamed (as stored, the left-right mirror) or held
    whole (the others): the same picture as at 8 bits, where orientation is checked by hand."""

    def test_each_orientation_at_1_and_16_bits(self):
        for bits, photometric, count in ((1, 0, 1), (16, 2, 3)):
            samples = random_samples(bits, count, bits)
            for orientation in range(1, 9):
                with self.subTest(bits=bits, orientation=orientation):
                    path = rs.write_temp(self, "turned.tif", rs.layout_file(
                        samples, bits, photometric, order=">",
                        tail=[(274, SHORT, [orientation])]))
                    result, out = rs.render(self, path)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn(f"{bits}-bit", result.stdout)
                    png = rs.decode_png(os.path.join(out, "image0.png"))
                    self.assertEqual(png.depth, bits)
                    eight, out8 = rs.render(self, path, "--eight-bit")
                    np.testing.assert_array_equal(
                        png.eight_bit(), rs.read_png(os.path.join(out8, "image0.png")))


def grey_pattern(height, width):
    rng = np.random.default_rng(3)
    return rng.integers(0, 256, (height, width, 1), dtype=np.uint64).astype(np.uint8)


class Streaming(unittest.TestCase):
    """An image goes to the PNG a strip at a time, within a bound its whole picture exceeds."""

    def setUp(self):
        cli.require_qvhost(self)

    def test_strips_stream_where_the_whole_picture_would_not_fit(self):
        # 6144 x 6144 grey in strips of 16 rows: 96 KiB a strip; the picture is 36 MiB, more
        # than the PNG writer's bands in flight.
        samples = grey_pattern(6144, 6144)
        for orientation, streamed in ((1, True), (2, True), (3, False), (6, False)):
            with self.subTest(orientation=orientation):
                path = rs.write_temp(self, "tall.tif", rs.layout_file(
                    samples, 8, 1, rows_per_strip=16, tail=[(274, SHORT, [orientation])]))
                result, out = rs.render(self, path, "--pixel-memory", "32")
                self.assertEqual(result.returncode, 0 if streamed else 1, result.stderr)
                if not streamed:
                    self.assertIn("not rendered: it needs 78 MiB for its pixels, more than the "
                                  "limit of 32 MiB", result.stdout)
                    continue
                self.assertIn("6144 x 6144 grey 8-bit", result.stdout)
                got = rs.read_png(os.path.join(out, "image0.png"))
                np.testing.assert_array_equal(got, samples if orientation == 1
                                              else samples[:, ::-1])

    def test_a_big_image_streams_with_its_rows_compressed_beside_the_decoding(self):
        # 4200 x 4200 (more than 2^24 pixels) of Deflate in strips of 64 rows: rows whose value
        # is their strip's number, so that a band out of order or twice shows.
        height, width, rows = 4200, 4200, 64
        strips = [zlib.compress(bytes([k % 251]) * (width * min(rows, height - y)))
                  for k, y in enumerate(range(0, height, rows))]
        t = TiffWriter()
        ids = [t.blob(s) for s in strips]
        t.directory((256, SHORT, [width]), (257, SHORT, [height]), (258, SHORT, [8]),
                    (259, SHORT, [8]), (262, SHORT, [1]), (273, LONG, Strips(*ids)),
                    (278, SHORT, [rows]), (279, LONG, [len(s) for s in strips]))
        result, out = rs.render(self, rs.write_temp(self, "big.tif", t.bytes()))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("4200 x 4200 grey 8-bit", result.stdout)
        got = rs.read_png(os.path.join(out, "image0.png"))[:, :, 0]
        want = (np.arange(height) // rows % 251).astype(np.uint8)
        np.testing.assert_array_equal(got[:, 0], want)
        self.assertTrue((got == got[:, :1]).all())

    def test_a_cut_image_comes_out_whole_with_white_rows(self):
        # Grey 4-bit in strips of 7 rows, the third strip's bytes cut: its rows 14 to 20 white,
        # the strips after it whole.
        samples = random_samples(4, 1, 11)
        for tail, depth in (([], 4), ([(274, SHORT, [4])], 4)):
            with self.subTest(orientation=tail):
                path = rs.write_temp(self, "cut.tif", rs.layout_file(
                    samples, 4, 1, tail=tail, compression=8, encode=cut_third_block()))
                result, out = rs.render(self, path)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("(rows 14 to 20 of 30 white: strip 2: the Deflate data ends before "
                              "row 14)", result.stdout)
                want = samples.copy()
                want[14:21] = 15
                got = rs.decode_png(os.path.join(out, "image0.png"))
                self.assertEqual(got.depth, depth)
                np.testing.assert_array_equal(got.samples, want if not tail else want[::-1])

    def test_a_palette_picture_lacking_rows_is_rgb(self):
        # No palette entry is surely white: the missing rows need RGB.
        samples = random_samples(4, 1, 12)
        colormap = colormap_of(4, 12)
        path = rs.write_temp(self, "cut.tif", rs.layout_file(
            samples, 4, 3, colormap=colormap, compression=8, encode=cut_third_block()))
        result, out = rs.render(self, path)
        self.assertRegex(result.stdout, r": 40 x 30 RGB 8-bit -> .* \(rows 14 to 20 of 30 white: ")
        png = rs.decode_png(os.path.join(out, "image0.png"))
        self.assertEqual((png.colour, png.depth), (2, 8))
        want = rs.expected_picture(samples, 4, 3, colormap=colormap, eight_bit=True)
        want[14:21] = 255
        np.testing.assert_array_equal(png.samples, want)

    def test_max_pixels_bounds_the_work_of_an_image(self):
        path = rs.write_temp(self, "grey.tif", rs.layout_file(grey_pattern(30, 40), 8, 1))
        for limit, rendered in (("1199", False), ("1200", True)):
            with self.subTest(limit=limit):
                result, out = rs.render(self, path, "--max-pixels", limit)
                self.assertEqual(result.returncode, 0 if rendered else 1, result.stderr)
                self.assertEqual(os.path.exists(os.path.join(out, "image0.png")), rendered)
                if not rendered:
                    self.assertIn("not rendered: it has 1200 pixels, more than the limit of "
                                  "1199 (--max-pixels raises it)", result.stdout)
        result, _ = rs.render(self, path, "--max-pixels", "0")
        self.assertEqual(result.returncode, 2)


def cut_third_block():
    """Deflate for every block, the third cut to its first two bytes (rows 14 to 20 missing)."""
    count = iter(range(1 << 20))
    return lambda block: zlib.compress(block)[:2] if next(count) == 2 else zlib.compress(block)


def multipage(pages, reduced_after=None):
    """pages 8-bit grey pages of 4 x 2 (page k all k), and a reduced 2 x 1 image after page
    reduced_after."""
    t = TiffWriter()
    for k in range(1, pages + 1):
        strip = t.blob(bytes([k] * 8))
        t.directory((254, LONG, [2]), (256, SHORT, [4]), (257, SHORT, [2]), (258, SHORT, [8]),
                    (262, SHORT, [1]), (273, LONG, Strips(strip)), (279, LONG, [8]))
        if k == reduced_after:
            strip = t.blob(bytes([200, 201]))
            t.directory((254, LONG, [1]), (256, SHORT, [2]), (257, SHORT, [1]),
                        (258, SHORT, [8]), (262, SHORT, [1]), (273, LONG, Strips(strip)),
                        (279, LONG, [2]))
    return t.bytes()


class ChoosingImages(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_page_and_reduced_keep_the_image_numbers(self):
        path = rs.write_temp(self, "pages.tif", multipage(3, reduced_after=1))
        for args, number, line, value in (
                (["--page", "2"], 1, "image 1 (page 2): 4 x 2 grey 8-bit", 2),
                (["--page", "3"], 2, "image 2 (page 3): 4 x 2 grey 8-bit", 3),
                (["--reduced"], 3, "image 3 (page 1, reduced): 2 x 1 grey 8-bit", 200),
                ([], 0, "image 0 (page 1): 4 x 2 grey 8-bit", 1)):
            with self.subTest(args=args):
                result, out = rs.render(self, path, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(line, result.stdout)
                written = sorted(os.listdir(out))
                if args:
                    self.assertEqual(result.stdout.count("\n"), 1, result.stdout)
                    self.assertEqual(written, [f"image{number}.png"])
                else:
                    self.assertEqual(written, [f"image{k}.png" for k in range(4)])
                self.assertEqual(rs.read_png(os.path.join(out, f"image{number}.png"))[0, 0, 0],
                                 value)

    def test_an_image_that_is_not_there_is_a_usage_error(self):
        pages = rs.write_temp(self, "pages.tif", multipage(3))
        for path, args, says in ((pages, ["--page", "4"], "no page 4"),
                                 (pages, ["--reduced"], "no reduced-resolution image"),
                                 (pages, ["--page", "0"], "--page"),
                                 (pages, ["--page", "1", "--reduced"], "--reduced")):
            with self.subTest(args=args):
                result, out = rs.render(self, path, *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(says, result.stderr)
                self.assertFalse(os.path.exists(out) and os.listdir(out))


class PixelMemory(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_an_image_beyond_the_limit_is_left_out_and_the_next_goes_on(self):
        # 1024 x 1024 grey: 1 MiB of samples, 1 MiB of picture, a row unpacked, the PNG writer's
        # bands; then a small page.
        t = TiffWriter()
        strip = t.blob(bytes(1024 * 1024))
        t.directory((254, LONG, [2]), (256, SHORT, [1024]), (257, SHORT, [1024]),
                    (258, SHORT, [8]), (262, SHORT, [1]), (273, LONG, Strips(strip)),
                    (279, LONG, [1024 * 1024]))
        strip = t.blob(bytes(4))
        t.directory((254, LONG, [2]), (256, SHORT, [2]), (257, SHORT, [2]), (258, SHORT, [8]),
                    (262, SHORT, [1]), (273, LONG, Strips(strip)), (279, LONG, [4]))
        path = rs.write_temp(self, "big.tif", t.bytes())
        result, out = rs.render(self, path, "--pixel-memory", "1")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("image 0 (page 1): not rendered: it needs 8 MiB for its pixels, more than "
                      "the limit of 1 MiB (--pixel-memory raises it)\n", result.stdout)
        self.assertIn("image 1 (page 2): 2 x 2 grey 8-bit", result.stdout)
        self.assertEqual(sorted(os.listdir(out)), ["image1.png"])
        result, out = rs.render(self, path, "--pixel-memory", "8")
        self.assertEqual(sorted(os.listdir(out)), ["image0.png", "image1.png"])


def hostile_texts_file():
    # ESC, a C1 control as Latin-1 (0x9B, CSI), DEL, a newline; a tab stays.
    return rs.layout_file(np.zeros((2, 2, 1), np.uint8), 8, 1, tail=[
        (270, ASCII, b"a\x1b]0;owned\x07b\x9bc\x7fd\ne\tf\0"), (315, ASCII, b"\x1b[2Jx\0"),
        (274, SHORT, [6])])


def line(label, value):
    """A line of an image's part of the `info` summary."""
    return "\n  " + f"{label}:".ljust(17) + value + "\n"


class TextsInWords(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_info_prints_codes_by_their_meaning(self):
        tail = [(254, LONG, [2]), (263, SHORT, [2]), (266, SHORT, [2]), (274, SHORT, [8]),
                (292, LONG, [5]), (317, SHORT, [2]), (327, SHORT, [1])]
        data = rs.layout_file(random_samples(8, 4, 1)[:4, :4], 8, 2, planar=2, extra=2,
                              tail=tail)
        result = cli.run("info", rs.write_temp(self, "words.tif", data))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("\nimage 0: page 1\n", result.stdout)
        for label, value in (
                ("photometric", "RGB (2)"), ("planes", "separate planes (2)"),
                ("fill order", "least significant bit first (2)"),
                ("subfile type", "page of a multi-page file (2)"),
                ("extra samples", "unassociated alpha (2)"),
                ("predictor", "horizontal differencing (2)"),
                ("thresholding", "ordered dither or halftone (2)"),
                ("group 3 options", "two-dimensional coding, fill bits before EOL (5)"),
                ("clean fax data", "regenerated (1)"),
                ("orientation", "rotate 90 degrees counter-clockwise (code 5)"),
                ("compression", "UNCOMPRESSED LSB-TO-MSB")):
            self.assertIn(line(label, value), result.stdout)
        plain = rs.write_temp(self, "plain.tif",
                              rs.layout_file(np.zeros((2, 2, 1), np.uint8), 8, 1))
        self.assertIn(line("orientation", "as stored"), cli.run("info", plain).stdout)

    def test_file_texts_and_paths_reach_the_terminal_escaped(self):
        path = rs.write_temp(self, "evil\x1b[31m.tif", hostile_texts_file())
        result = cli.run("info", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(line("description", "a\\x1b]0;owned\\x07b\\x9bc\\x7fd\\x0ae\tf"),
                      result.stdout)
        self.assertIn(line("artist", "\\x1b[2Jx"), result.stdout)
        self.assertIn("evil\\x1b[31m.tif\n", result.stdout)
        self.assertIn(line("orientation", "rotate 90 degrees clockwise (code 6)"), result.stdout)
        out = os.path.join(os.path.dirname(path), "out\x1b[1m")
        rendered = cli.run("render", path, "--out", out)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertIn("-> " + out.replace("\x1b", "\\x1b") + "/image0.png", rendered.stdout)
        for text in (result.stdout, rendered.stdout):
            self.assertFalse(any(c in text for c in "\x1b\x07\x7f\x9b"), text)
        # A file that cannot be opened: its path in the message is escaped too.
        missing = cli.run("info", path.replace(".tif", ""))
        self.assertEqual(missing.returncode, 2)
        self.assertNotIn("\x1b", missing.stderr)
        self.assertIn("evil\\x1b[31m", missing.stderr)

    def test_json_keeps_the_texts_as_they_are(self):
        path = rs.write_temp(self, "texts.tif", hostile_texts_file())
        _, description, _ = cli.info_json(self, path)
        self.assertEqual(description["images"][0]["info"]["270"],
                         "a\x1b]0;owned\x07b\x9bc\x7fd\ne\tf")


    def test_a_path_that_is_not_utf8_still_gets_its_json(self):
        # A Linux file name is any bytes; JSON can only carry UTF-8, so the byte shows as U+FFFD.
        path = rs.write_temp(self, os.fsdecode(b"bad\xff.tif"), hostile_texts_file())
        status, description, _ = cli.info_json(self, path)
        self.assertEqual(status, 0)
        self.assertTrue(description["file"].endswith("bad\ufffd.tif"), description["file"])
        self.assertEqual(description["images"][0]["info"]["315"], "\x1b[2Jx")


def big_pages(pages):
    """pages 8-bit grey Deflate pages of 4200 x 4096, more than 2^24 pixels each: big images,
    whose rows the line names. Every strip is one stored run of noise, slow enough to compress
    into a PNG that the line is drawn a few times."""
    width, length, rows_per_strip = 4200, 4096, 256
    strip = zlib.compress(np.random.default_rng(5).integers(0, 256, width * rows_per_strip,
                                                            dtype=np.uint8).tobytes(), 1)
    t = TiffWriter()
    one = t.blob(strip)
    strips = length // rows_per_strip
    for _ in range(pages):
        t.directory((254, LONG, [2]), (256, LONG, [width]), (257, LONG, [length]),
                    (258, SHORT, [8]), (259, SHORT, [8]), (262, SHORT, [1]),
                    (273, LONG, Strips(*[one] * strips)), (278, LONG, [rows_per_strip]),
                    (279, LONG, [len(strip)] * strips))
    return t.bytes()


def on_terminal(args, columns):
    """Runs qvhost with stderr on a pseudo-terminal of columns: (result, what it showed)."""
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    try:
        result = subprocess.run([cli.QVHOST, *args], stdout=subprocess.PIPE, stderr=follower,
                                timeout=120)
        os.close(follower)
        follower = None
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(leader)
        if follower is not None:
            os.close(follower)
    return result, shown


SHARE = re.compile(rb"^(?:\[[#.]*\] )?(\d+)%")


class Progress(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def check_line(self, shown, columns):
        """Every line drawn fits the width, its share never goes back and stays below 100 %,
        and the line is erased at the end."""
        drawn = shown.split(b"\r")
        for line in drawn:
            self.assertLess(len(line), columns, line)
        shares = [int(m.group(1)) for m in map(SHARE.match, drawn) if m]
        self.assertTrue(shares, shown)
        self.assertEqual(shares, sorted(shares), shown)
        self.assertLess(shares[-1], 100, shown)
        self.assertTrue(shown.endswith(b"\r"), shown[-80:])
        self.assertEqual(drawn[-2].strip(b" "), b"", shown[-80:])
        return shares

    def test_shown_on_a_terminal_only(self):
        path = rs.write_temp(self, "pages.tif", multipage(25))
        out = os.path.join(os.path.dirname(path), "out")
        result, shown = on_terminal(["render", path, "--out", out], 80)
        self.assertEqual(result.returncode, 0)
        self.assertRegex(shown, rb"\r\[#*\.*\] \d+% \d+ of 25 images")
        # Redrawn a few times a second at most: not once per image.
        self.assertLess(shown.count(b"images"), 10, shown)
        self.check_line(shown, 80)
        self.assertEqual(result.stdout.count(b"\n"), 25)
        self.assertNotIn(b"\r", result.stdout)
        piped = cli.run("render", path, "--out", out)
        self.assertEqual(piped.stderr, "")

    def test_the_share_is_of_the_whole_file_and_fits_the_terminal(self):
        # Eight big images, one at a time and all at once: the share is of all eight, not of
        # the image at hand, and the line fits 40 and 80 columns.
        path = rs.write_temp(self, "big.tif", big_pages(8))
        out = os.path.join(os.path.dirname(path), "out")
        for columns, jobs in ((40, "1"), (80, "8")):
            with self.subTest(columns=columns, jobs=jobs):
                result, shown = on_terminal(["render", path, "--out", out, "--jobs", jobs],
                                            columns)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.count(b" -> "), 8, result.stdout)
                self.check_line(shown, columns)
                # The first line drawn is at the start of the run: no image is done yet.
                first = SHARE.match(shown.split(b"\r")[1])
                self.assertIsNotNone(first, shown[:200])
                self.assertLess(int(first.group(1)), 13, shown[:200])
                if columns == 80:
                    self.assertRegex(shown, rb"\d+ of 8 images, image \d+: row \d+ of 4096")


if __name__ == "__main__":
    cli.main()
