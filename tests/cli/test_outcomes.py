"""What qvhost claims is what happened: files are whole under their names or absent, writes that
fail say so with the system's reason, an interrupted render leaves only whole PNGs, and the exit
status tells the worst that happened (0 whole, 1 not opened or partial, 2 not written or bad
usage, 130 and 143 interrupted).

The tests run as root, so permissions cannot make a write fail: a file-size limit does (with
SIGXFSZ ignored, a write past it fails with EFBIG)."""

import json
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import render_support as rs  # noqa: E402
from tiff_writer import LONG, SHORT, Strips, TiffWriter  # noqa: E402

# One T.6 page of the project's own fixtures: a PNG of about 1.1 KB, which stays in the buffer of
# the file until its close.
FAX = os.path.join(cli.OWN_FIXTURES_DIR, "fax-t6.tif")
TEMPORARY = re.compile(r"\.tmp-\d+-\d+$")


def limited_to(size):
    """A preexec_fn: files of at most size bytes, and writes past it failing instead of killing."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def run_limited(size, *args):
    return subprocess.run([cli.QVHOST, *args], capture_output=True, text=True, timeout=120,
                          preexec_fn=limited_to(size))


def one_strip_file(compression, strip, width=4, length=2, byte_count=None):
    """One 8-bit grey page in one strip, stored as given."""
    t = TiffWriter()
    at = t.blob(strip)
    t.directory((256, SHORT, [width]), (257, SHORT, [length]), (258, SHORT, [8]),
                (259, SHORT, [compression]), (262, SHORT, [1]), (273, LONG, Strips(at)),
                (278, SHORT, [length]), (279, LONG, [byte_count or len(strip)]))
    return t.bytes()


class Folder(unittest.TestCase):
    """A folder of the test's own, removed after it."""

    def setUp(self):
        cli.require_qvhost(self)
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as stream:
            stream.write(data)
        return self.path(name)

    def assert_no_temporary(self, folder):
        if os.path.isdir(folder):
            self.assertEqual([n for n in os.listdir(folder) if TEMPORARY.search(n)], [])


class FileSizeLimit(Folder):
    """Under a file-size limit: what fits is written whole, what does not is said not written and
    leaves nothing under its name; status 2."""

    def test_a_fax_page_too_big_for_the_limit_is_not_written(self):
        out = self.path("out")
        result = run_limited(300, "render", FAX, "--out", out)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, f"image 0 (page 1): not written: cannot write "
                                        f"{out}/image0.png: File too large\n")
        self.assertEqual(os.listdir(out), [])
        # Within the limit it is written whole.
        result = run_limited(4096, "render", FAX, "--out", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(out), ["image0.png"])
        rs.pngcheck(os.path.join(out, "image0.png"))

    def test_small_pages_whole_and_large_ones_not_written(self):
        # Pages of 8 x 8 (a PNG of about 100 bytes) and 200 x 200 random samples (40 KB).
        sides = [8, 200, 8, 200, 8]
        path = self.write("pages.tif", rs.pages_file(sides))
        out = self.path("out")
        result = run_limited(16384, "render", path, "--out", out, "--jobs", "2")
        self.assertEqual(result.returncode, 2, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), len(sides), result.stdout)
        for k, (side, line) in enumerate(zip(sides, lines)):
            png = os.path.join(out, f"image{k}.png")
            if side == 8:
                self.assertEqual(line, f"image {k} (page {k + 1}): 8 x 8 grey 8-bit -> {png}")
                rs.pngcheck(png)
            else:
                self.assertEqual(line, f"image {k} (page {k + 1}): not written: cannot write "
                                       f"{png}: File too large")
                self.assertFalse(os.path.lexists(png))
        self.assertEqual(sorted(os.listdir(out)), ["image0.png", "image2.png", "image4.png"])

    def test_raw_blocks_and_manifest(self):
        # Blocks of 64 bytes and of 40,000 bytes (one strip of each page).
        path = self.write("pages.tif", rs.pages_file([8, 200, 8], rows_per_strip=200))
        out = self.path("out")
        result = run_limited(16384, "raw", path, "--out", out)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, f"image 1 (page 2): block 0 not written: cannot write "
                                        f"{out}/image1-block0.bin: File too large\n"
                                        f"raw: 2 blocks of 3 images written to {out}, "
                                        "1 not written\n")
        self.assertEqual(sorted(os.listdir(out)),
                         ["image0-block0.bin", "image2-block0.bin", "manifest.json"])
        with open(os.path.join(out, "manifest.json")) as stream:
            manifest = json.load(stream)
        self.assertEqual([(e["image"], e.get("file"), e.get("notWritten")) for e in manifest],
                         [(0, "image0-block0.bin", None), (1, None, True),
                          (2, "image2-block0.bin", None)])
        data = cli.read_bytes(path)
        for name in ("image0-block0.bin", "image2-block0.bin"):
            block = cli.read_bytes(os.path.join(out, name))
            self.assertEqual(len(block), 64)
            self.assertIn(block, data)
        # A limit below the manifest's size: the blocks are small, the manifest not written.
        result = run_limited(100, "raw", FAX, "--out", self.path("fax"))
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertRegex(result.stdout, r"manifest.json not written: cannot write .*/fax/"
                                        r"manifest.json: File too large\n$")
        self.assertNotIn("manifest.json", os.listdir(self.path("fax")))
        self.assert_no_temporary(self.path("fax"))


class ReplacedNotWrittenThrough(Folder):
    def test_a_symlink_under_the_final_name_is_replaced(self):
        out = self.path("out")
        os.mkdir(out)
        target = self.write("target", b"kept")
        os.symlink(target, os.path.join(out, "image0.png"))
        result = cli.run("render", FAX, "--out", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.islink(os.path.join(out, "image0.png")))
        rs.pngcheck(os.path.join(out, "image0.png"))
        self.assertEqual(cli.read_bytes(target), b"kept")

    def test_what_cannot_be_replaced_is_left_as_it_was(self):
        # A folder under the final name: the rename fails, and the folder stays.
        out = self.path("out")
        os.makedirs(os.path.join(out, "image0.png", "inside"))
        result = cli.run("render", FAX, "--out", out)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertRegex(result.stdout, rf"^image 0 \(page 1\): not written: cannot replace "
                                        rf"{re.escape(out)}/image0.png \(the file there is left "
                                        rf"as it was\): .+\n$")
        self.assertEqual(os.listdir(out), ["image0.png"])
        self.assertEqual(os.listdir(os.path.join(out, "image0.png")), ["inside"])


class Interruption(Folder):
    """SIGINT or SIGTERM in the middle of a long render: the images finished are told and whole,
    the unfinished are said interrupted and leave no file."""

    def interrupt(self, sig):
        # 60 pages of 500 x 500 random samples, two at a time.
        path = self.write("long.tif", rs.pages_file([500] * 60))
        out = self.path(f"out-{sig}")
        with subprocess.Popen([cli.QVHOST, "render", path, "--out", out, "--jobs", "2"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True) as process:
            first = process.stdout.readline()  # a first image is done: others are under way
            process.send_signal(sig)
            # Read through the same buffer as the first line (communicate would pass it by).
            lines = (first + process.stdout.read()).splitlines()
            err = process.stderr.read()
            process.wait(timeout=60)
        self.assertLess(len(lines), 60, "the render ended before the signal")
        for k, line in enumerate(lines):
            png = os.path.join(out, f"image{k}.png")
            if line == f"image {k} (page {k + 1}): interrupted":
                self.assertFalse(os.path.lexists(png))
            else:
                self.assertEqual(line, f"image {k} (page {k + 1}): 500 x 500 grey 8-bit -> {png}")
        names = sorted(os.listdir(out))
        self.assert_no_temporary(out)
        for name in names:
            rs.pngcheck(os.path.join(out, name))
        written = [f"image{k}.png" for k, line in enumerate(lines) if "->" in line]
        self.assertEqual(names, sorted(written))
        return process.returncode, err

    def test_sigint_gives_130(self):
        status, err = self.interrupt(signal.SIGINT)
        self.assertEqual(status, 130, err)

    def test_sigterm_gives_143(self):
        status, err = self.interrupt(signal.SIGTERM)
        self.assertEqual(status, 143, err)


class ExitStatus(Folder):
    """The highest status that applies, for each command."""

    def files(self):
        whole = os.path.join(cli.SAMPLES_DIR, "multipage.tif")
        jpeg = self.write("jpeg.tif", one_strip_file(7, b"\xff\xd8\xff\xe0\0\0\0\0"))
        # Strip 0 claims more bytes than the file holds: raw cannot read it, render has no rows.
        unreadable = self.write("unreadable.tif",
                                one_strip_file(32773, b"\x07" + bytes(8), byte_count=100000))
        # PackBits data that ends after two of the four rows: a literal run of 16 bytes, 8 there.
        partial = self.write("partial.tif", one_strip_file(32773, b"\x0f" + bytes(8), length=4))
        not_tiff = self.write("text.tif", b"not a TIFF file\n")
        missing = self.path("missing.tif")
        blocked = self.write("blocked", b"a file where a folder would be made")
        return whole, jpeg, unreadable, partial, not_tiff, missing, blocked

    def check_statuses(self, command, cases):
        for name, args, status in cases:
            with self.subTest(name):
                result = cli.run(command, *args)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)

    def test_render(self):
        whole, jpeg, unreadable, partial, not_tiff, missing, blocked = self.files()
        out = self.path("out")
        self.check_statuses("render", [
            ("every image whole", [whole, "--out", out], 0),
            ("its only image JPEG", [jpeg, "--out", out], 1),
            ("no rows", [unreadable, "--out", out], 1),
            ("rows missing", [partial, "--out", out], 1),
            ("not opened", [not_tiff, "--out", out], 1),
            ("no such page", [whole, "--out", out, "--page", "3"], 2),
            ("no such file", [missing, "--out", out], 2),
            ("a folder that cannot be made", [whole, "--out", os.path.join(blocked, "out")], 2),
            ("usage", [whole], 2),
        ])
        # The folder is made for the first file, not before.
        result = cli.run("render", jpeg, "--out", self.path("never"))
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(self.path("never")))
        result = cli.run("render", whole, "--out", os.path.join(blocked, "out"))
        self.assertEqual(result.stdout, f"image 0 (page 1): not written: cannot create "
                                        f"{blocked}/out: Not a directory\n")

    def test_raw(self):
        whole, jpeg, unreadable, _, not_tiff, missing, blocked = self.files()
        out = self.path("out")
        self.check_statuses("raw", [
            ("every block", [whole, "--out", out], 0),
            ("JPEG blocks as stored", [jpeg, "--out", out], 0),
            ("a block that cannot be read", [unreadable, "--out", out], 1),
            ("not opened", [not_tiff, "--out", out], 1),
            ("no such file", [missing, "--out", out], 2),
            ("a folder that cannot be made", [whole, "--out", os.path.join(blocked, "out")], 2),
            ("usage", [whole], 2),
        ])
        result = cli.run("raw", unreadable, "--out", out)
        self.assertEqual(result.stdout, "image 0 (page 1): block 0 cannot be read\n"
                                        f"raw: 0 blocks of 1 image written to {out}, "
                                        "1 unreadable\n")
        result = cli.run("raw", whole, "--out", os.path.join(blocked, "out"))
        self.assertEqual((result.stdout, result.stderr),
                         ("", f"qvhost: cannot create {blocked}/out: Not a directory\n"))

    def test_info(self):
        whole, _, unreadable, _, not_tiff, missing, _ = self.files()
        for name, args, status in [("a TIFF file", [whole], 0), ("JSON", ["--json", whole], 0),
                                   ("blocks it cannot read", [unreadable], 0),
                                   ("not opened", [not_tiff], 1), ("no such file", [missing], 2),
                                   ("usage", ["--bogus", whole], 2)]:
            with self.subTest(name):
                self.assertEqual(cli.run("info", *args).returncode, status)

    def test_help_gives_the_table(self):
        result = cli.run("--help")
        self.assertEqual(result.returncode, 0)
        for status in ("0", "1", "2", "130", "143"):
            self.assertRegex(result.stdout, rf"(?m)^  {status}\b")


if __name__ == "__main__":
    cli.main()
