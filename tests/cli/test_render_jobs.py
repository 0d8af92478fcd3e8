"""`qvhost render --jobs N`: the lines, exit status and PNG files exactly as with one worker,
whatever order the images finish in; one pixel-memory bound for all workers together."""

import glob
import os
import sys
import unittest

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

    def test_the_pixel_memory_bound_is_shared_and_images_wait_for_it(self):
        # Eight pages of 400 x 400 in one strip: with the PNG writer's state, 0.9 MiB each, so
        # one at a time within 1 MiB.
        path = rs.write_temp(self, "pages.tif", rs.pages_file([400] * 8, rows_per_strip=400))
        status, lines, files = self.rendered(path, "--jobs", "4", "--pixel-memory", "1")
        self.assertEqual(status, 0)
        self.assertNotIn("not rendered", lines)
        self.assertEqual(len(files), 8)
        self.assertEqual(self.rendered(path, "--jobs", "1", "--pixel-memory", "1"),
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
