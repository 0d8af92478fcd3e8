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
