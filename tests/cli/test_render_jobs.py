"""`qvhost render --jobs N`: the lines, exit status and PNG files exactly as with one worker,
whatever order the images finish in; one pixel-memory bound for all workers together."""

import glob
import os
import struct
import sys
import unittest
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import render_support as rs  # noqa: E402
from test_render_damaged import LINE, LOST, reserved_block_type  # noqa: E402

sys.path.insert(0, cli.SAMPLES_DIR)
import make_samples  # noqa: E402  (the project's own LZW encoder)


def damaging(encode, block, damage):
    """encode, with the block-th block it codes then changed by damage (bytes to bytes)."""
    count = iter(range(1 << 30))
    return lambda data: damage(encode(data)) if next(count) == block else encode(data)


def corrupt_tail(data):
    """The second half of LZW data overwritten with all-ones codes, beyond any table."""
    return data[:len(data) // 2] + b"\xff" * (len(data) - len(data) // 2)


class Jobs(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def rendered(self, path, *args):
        """(status, lines with the folder left out, {file: bytes}) of a render."""
        result, out = rs.render(self, path, *args)
        files = {}
        for name in sorted(os.listdir(out)) if os.path.isdir(out) else ():
            files[name] = cli.read_bytes(os.path.join(out, name))
        return result.returncode, result.stdout.replace(out, "OUT"), files

    def test_many_workers_do_what_one_does(self):
        paths = cli.own_and_corpus_files() + sorted(glob.glob(os.path.join(cli.SAMPLES_DIR, "*.tif")))
        # A big first page finishes after the small ones behind it.
        paths.append(rs.write_temp(self, "pages.tif", rs.pages_file([700] + [8] * 30)))
        self.assertGreater(len(paths), 15)
        for path in paths:
            with self.subTest(file=os.path.basename(path)):
                one = self.rendered(path, "--jobs", "1")
                self.assertEqual(self.rendered(path, "--jobs", "4"), one)
        status, lines, files = one
        self.assertEqual((status, len(files), lines.count("\n")), (0, 31, 31))

    def test_a_big_image_is_the_same_on_every_number_of_threads(self):
        # Bands of 1 MiB of filtered rows, each compressed on its own and one IDAT chunk: RGB
        # rows of 3,601 bytes, 291 to a band, 6 bands, across strips of 37 rows and tiles of 96.
        y, x = np.mgrid[0:1500, 0:1200]
        rng = np.random.default_rng(9)
        grey = ((x // 7 + y // 3) % 256 + rng.integers(0, 6, x.shape)).astype(np.uint8)
        rgb = np.stack([grey, grey[::-1], grey[:, ::-1]], axis=-1)
        for layout in ({"rows_per_strip": 37}, {"tile": (96, 96)}):
            with self.subTest(layout=layout):
                path = rs.write_temp(self, "big.tif", rs.layout_file(rgb, 8, 2, **layout))
                one = self.rendered(path, "--jobs", "1")
                self.assertEqual(one[0], 0, one[1])
                for jobs in (("--jobs", "2"), ("--jobs", "4"), ()):
                    self.assertEqual(self.rendered(path, *jobs), one, jobs)
                png = one[2]["image0.png"]
                chunks, at = [], 8
                while at < len(png):
                    size, kind = struct.unpack_from(">I4s", png, at)
                    chunks.append((kind, png[at + 8:at + 8 + size]))
                    at += 12 + size
                idat = b"".join(data for kind, data in chunks if kind == b"IDAT")
                self.assertEqual(sum(kind == b"IDAT" for kind, _ in chunks), 6)
                filtered = zlib.decompress(idat)
                # Within 0.05 % of one stream of the whole with the same settings.
                whole = zlib.compressobj(6, zlib.DEFLATED, 15, 9, zlib.Z_RLE)
                size = len(whole.compress(filtered) + whole.flush())
                self.assertLess(abs(len(idat) - size), size * 0.0005)
                np.testing.assert_array_equal(
                    rs.read_png(rs.write_temp(self, "big.png", png)), rgb)

    def test_a_corrupt_block_of_a_big_image_is_the_same_on_every_number_of_threads(self):
        # 1,000 x 1,200 grey in 150 strips of 8 rows or in 16 x 19 tiles of 64 (the right column
        # of tiles partly beyond the image), one block corrupt in the middle.
        y, x = np.mgrid[0:1200, 0:1000]
        rng = np.random.default_rng(4)
        grey = ((x // 5 + y // 3) % 256 + rng.integers(0, 6, x.shape)).astype(np.uint8)[:, :, None]
        deflate = lambda data: zlib.compress(data, 9)  # noqa: E731
        reserved = lambda data: reserved_block_type(0)([data])[0]  # noqa: E731
        strips, tiles = {"rows_per_strip": 8}, {"tile": (64, 64)}
        for name, layout, compression, encode, block, damage, says in (
                ("Deflate strips", strips, 8, deflate, 75, reserved,
                 r"strip 75: the Deflate data is corrupt at row 600 \(invalid block type\)"),
                ("LZW strips", strips, 5, make_samples.lzw, 75, corrupt_tail,
                 r"strip 75: the LZW data is corrupt at row (60[0-7]) \(.+\)"),
                ("Deflate tiles", tiles, 8, deflate, 9 * 16 + 7, reserved,
                 r"tile 151: the Deflate data is corrupt at row 576 \(invalid block type\)")):
            with self.subTest(case=name):
                twin = self.rendered(rs.write_temp(self, "twin.tif", rs.layout_file(
                    grey, 8, 1, compression=compression, encode=encode, **layout)), "--jobs", "1")
                self.assertEqual(twin[0], 0, twin[1])
                path = rs.write_temp(self, "damaged.tif", rs.layout_file(
                    grey, 8, 1, compression=compression, encode=damaging(encode, block, damage),
                    **layout))
                one = self.rendered(path, "--jobs", "1")
                self.assertEqual(one[0], 1, one[1])
                for jobs in (("--jobs", "2"), ("--jobs", "4"), ()):
                    self.assertEqual(self.rendered(path, *jobs), one, jobs)
                # White where the line says rows of the block were lost, the twin elsewhere.
                line = LINE.match(one[1].strip())
                self.assertIsNotNone(line, one[1])
                lost = LOST.match(line.group(4) or "")
                self.assertIsNotNone(lost, one[1])
                self.assertRegex(lost.group(4), "^" + says + "$")
                first, end = int(lost.group(1)), int(lost.group(2)) + 1
                if "tile" in layout:
                    y0, x0 = block // 16 * 64, block % 16 * 64
                    self.assertEqual(end, y0 + 64, one[1])
                    area = (slice(first, end), slice(x0, min(x0 + 64, 1000)))
                else:
                    self.assertEqual(end, block * 8 + 8, one[1])
                    area = (slice(first, end), slice(0, 1000))
                picture = rs.read_png(rs.write_temp(self, "damaged.png", one[2]["image0.png"]))
                want = rs.read_png(rs.write_temp(self, "twin.png", twin[2]["image0.png"]))
                self.assertTrue((picture[area] == 255).all())
                picture[area] = want[area]
                np.testing.assert_array_equal(picture, want)

    def test_the_pixel_memory_bound_is_shared_and_images_wait_for_it(self):
        # Eight pages of 600 x 600 in one strip: with the PNG writer's band, 1.8 MiB each, so
        # one at a time within 2 MiB.
        path = rs.write_temp(self, "pages.tif", rs.pages_file([600] * 8, rows_per_strip=600))
        status, lines, files = self.rendered(path, "--jobs", "4", "--pixel-memory", "2")
        self.assertEqual(status, 0)
        self.assertNotIn("not rendered", lines)
        self.assertEqual(len(files), 8)
        self.assertEqual(self.rendered(path, "--jobs", "1", "--pixel-memory", "2"),
                         (status, lines, files))

    def test_jobs_must_be_positive(self):
        path = rs.write_temp(self, "pages.tif", rs.pages_file([8]))
        for jobs in ("0", "-1"):
            with self.subTest(jobs=jobs):
                result, out = rs.render(self, path, "--jobs", jobs)
                self.assertEqual(result.returncode, 2)
                self.assertIn("--jobs", result.stderr)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    cli.main()
