"""qvhost's command line answers like a careful tool: every command line of the table gives its
first line of output and its exit status; messages are short and our own, numbers are decimal
and within their ranges, the unknown word is named first; --module without a folder is a file in
the current folder."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402

SAMPLE = os.path.join(cli.SAMPLES_DIR, "multipage.tif")  # two pages and a reduced image
COMMANDS = "the commands are info, raw and render"


def whole(option, low, high, given, unit=""):
    return (f"qvhost: {option}: a whole number{unit} from {low} to {high}, not '{given}'")


def o(*args):
    """Arguments of render and --out OUT, OUT standing for a fresh folder."""
    return [*args, "--out", "OUT"]


# The arguments of `render SAMPLE`, the status, and the first line: of stderr for a status of 2,
# of stdout otherwise.
CASES = [
    # Whole numbers: digits alone, within the range; the text refused is shown, cut short.
    (o("--jobs", "abc"), 2, whole("--jobs", 1, 1024, "abc")),
    (o("--jobs", "0"), 2, whole("--jobs", 1, 1024, "0")),
    (o("--jobs", "-1"), 2, whole("--jobs", 1, 1024, "-1")),
    (o("--jobs", "1025"), 2, whole("--jobs", 1, 1024, "1025")),
    (o("--jobs", "1.5"), 2, whole("--jobs", 1, 1024, "1.5")),
    (o("--jobs", "9" * 40), 2, whole("--jobs", 1, 1024, "9" * 21 + "...")),
    (o("--page", "0"), 2, whole("--page", 1, 2147483647, "0")),
    (o("--page", "2147483648"), 2, whole("--page", 1, 2147483647, "2147483648")),
    (o("--page", "0x2"), 2, whole("--page", 1, 2147483647, "0x2")),
    (o("--pixel-memory", "0"), 2, whole("--pixel-memory", 1, 2**44 - 1, "0", " of MiB")),
    (o("--pixel-memory", str(2**44)), 2,
     whole("--pixel-memory", 1, 2**44 - 1, str(2**44), " of MiB")),
    (o("--max-pixels", "-1"), 2, whole("--max-pixels", 1, 2**64 - 1, "-1")),
    (o("--max-pixels", str(2**64)), 2, whole("--max-pixels", 1, 2**64 - 1, str(2**64))),
    (o("--max-pixels", " 5"), 2, whole("--max-pixels", 1, 2**64 - 1, " 5")),
    # The ends of each range are taken; leading zeros are decimal, not octal.
    (o("--jobs", "1024"), 0, "image 0 (page 1): 64 x 48 grey 8-bit -> OUT/image0.png"),
    (o("--jobs=1"), 0, "image 0 (page 1): 64 x 48 grey 8-bit -> OUT/image0.png"),
    (o("--pixel-memory", str(2**44 - 1), "--max-pixels", str(2**64 - 1)), 0,
     "image 0 (page 1): 64 x 48 grey 8-bit -> OUT/image0.png"),
    (o("--page", "2147483647"), 2, "qvhost: the file has no page 2147483647 (its pages: 2)"),
    (o("--page", "010"), 2, "qvhost: the file has no page 10 (its pages: 2)"),
    (o("--page", "02"), 0, "image 1 (page 2): 32 x 24 RGB 8-bit -> OUT/image1.png"),
    # The unknown word is named before anything is missing.
    (["--otu", "D"], 2, "qvhost: unknown option --otu"),
    (["--out", "OUT", "-x"], 2, "qvhost: unknown option -x"),
    (["--out", "OUT", "extra"], 2, "qvhost: unexpected argument extra after the file"),
    (["--page", "1", "--reduced", "--out", "OUT"], 2, "qvhost: --page excludes --reduced"),
    (["--jobs"], 2, "qvhost: --jobs needs a value"),
]

# Whole command lines.
COMMAND_LINES = [
    (["rendr", SAMPLE], 2, f"qvhost: unknown command rendr; {COMMANDS}"),
    ([], 2, f"qvhost: no command given; {COMMANDS}"),
    (["--module"], 2, "qvhost: --module needs a value"),
    (["--frobnicate", "info", SAMPLE], 2, "qvhost: unknown option --frobnicate"),
    (["info"], 2, "qvhost: FILE is required"),
    (["render", SAMPLE], 2, "qvhost: --out is required"),
    (["raw", SAMPLE, "--out", "OUT"], 0, "raw: 7 blocks of 3 images written to OUT"),
    (["info", SAMPLE], 0, f"file:        {SAMPLE}"),
    (["--help"], 0,
     "qvhost: loads the TIFF reader module as a host does and shows what it reads."),
]


class CommandLines(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def check(self, args, status, first, cwd=None, env=None):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out")
            args = [out if a == "OUT" else a for a in args]
            result = subprocess.run([cli.QVHOST, *args], capture_output=True, text=True,
                                    timeout=120, cwd=cwd, env=env)
            shown = result.stderr if status == 2 else result.stdout
            self.assertEqual(result.returncode, status, result.stdout + result.stderr)
            self.assertEqual(shown.split("\n")[0], first.replace("OUT", out))
            if status == 2:
                for line in result.stderr.splitlines():
                    self.assertLess(len(line), 100, line)
            return result

    def test_render_options(self):
        for args, status, first in CASES:
            with self.subTest(args=args):
                self.check(["render", SAMPLE, *args], status, first)

    def test_command_lines(self):
        for args, status, first in COMMAND_LINES:
            with self.subTest(args=args):
                self.check(args, status, first)

    def test_raw_counts_what_it_could_not_read(self):
        # The second of two strips claims more bytes than the file holds.
        from tiff_writer import LONG, SHORT, Strips, TiffWriter
        t = TiffWriter()
        strips = [t.blob(bytes(8)), t.blob(bytes(8))]
        t.directory((256, SHORT, [4]), (257, SHORT, [4]), (258, SHORT, [8]), (262, SHORT, [1]),
                    (273, LONG, Strips(*strips)), (278, SHORT, [2]), (279, LONG, [8, 100000]))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "two.tif")
            with open(path, "wb") as stream:
                stream.write(t.bytes())
            out = os.path.join(folder, "out")
            result = cli.run("raw", path, "--out", out)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(result.stdout, "image 0 (page 1): block 1 cannot be read\n"
                                            f"raw: 1 block of 1 image written to {out}, "
                                            "1 unreadable\n")

    def test_a_module_without_a_folder_is_in_the_current_folder(self):
        module_folder = os.path.dirname(cli.QVHOST)
        # Found beside the current folder's name alone, never along the library path.
        searched = dict(os.environ, LD_LIBRARY_PATH=module_folder)
        with tempfile.TemporaryDirectory() as folder:
            self.check(["--module", "qvtiff.so", "info", SAMPLE], 2,
                       "qvhost: cannot load module qvtiff.so: cannot open shared object file: "
                       "No such file or directory", cwd=folder, env=searched)
            shutil.copy(os.path.join(module_folder, "qvtiff.so"), folder)
            self.check(["--module", "qvtiff.so", "info", SAMPLE], 0, f"file:        {SAMPLE}",
                       cwd=folder, env=searched)
            # --module also after the command.
            self.check(["info", "--module", "qvtiff.so", SAMPLE], 0, f"file:        {SAMPLE}",
                       cwd=folder)

    def test_help_tells_what_the_options_do(self):
        result = cli.run("render", "--help")
        self.assertEqual(result.returncode, 0)
        help_text = " ".join(result.stdout.split())
        for words in ("MiB of pixels held at once by all the images rendering together, 1 to "
                      "2^44-1 (default 1024)", "render page N alone, 1 to 2^31-1",
                      "1 to 2^64-1 (default 2^32)", "threads in all, 1 to 1024"):
            self.assertIn(words, help_text)


if __name__ == "__main__":
    cli.main()
