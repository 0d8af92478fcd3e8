"""qvhost on the command line: exit statuses, `info --json` over the corpus and the samples
against what each file's bytes fix (tiff_model.py), `raw` against the stored bytes, and the
readable `info` summary."""

import json
import logging
import os
import re
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402
import tiff_model  # noqa: E402
from tiff_model import Refused  # noqa: E402
from tiff_writer import ASCII, BYTE, LONG, RATIONAL, SHORT, Strips, TiffWriter  # noqa: E402

# The corpus files the module does not open, and the rule of the directory reader that their
# bytes break. tiff_model reaches the same rule from the bytes; the test checks that it does.
REFUSED_CORPUS = {
    # Both hold ImageLength 0 and RowsPerStrip 0 (a SHORT entry with value 0). A RowsPerStrip
    # of 0 is refused when it is stored, so the whole directory fails (0x1.tiff, with
    # ImageLength 1 and RowsPerStrip 1, opens).
    "0x0.tiff": ("value refused", "tag 278 value 0"),
    "1x0.tiff": ("value refused", "tag 278 value 0"),
    # BitsPerSample 8 with a ColorMap of 195 values: it must hold exactly 3 x 2^8 = 768.
    "invalid-palette-ref.tiff": ("colormap count", "195 values"),
}


def why_not_opened(refusal, data):
    """"whyNotOpened" for a file the model refuses: its header's fault, or its first
    directory's (test_reasons.py shows each text on a file of its own)."""
    if refusal.identify != 2:
        return "the file is not a TIFF file: it does not begin with II or MM"
    order = "<" if data[:2] == b"II" else ">"
    if refusal.rule == "not a TIFF header":
        return "the file ends inside its header"
    if refusal.rule == "version not 42":
        version = struct.unpack_from(order + "H", data, 2)[0]
        return ("the module reads classic TIFF, not BigTIFF" if version == 43 else
                f"its header gives version {version}, not 42 (classic TIFF)")
    if refusal.rule == "no first directory":
        return "its header names no first directory"
    first = struct.unpack_from(order + "I", data, 4)[0]
    if first >= len(data):
        return f"its first directory (at offset {first}) lies beyond the file's end"
    return ("the module recognises a TIFF file but does not open it: its first directory "
            "breaks one of its rules")


def expected_object(path, notice):
    """The whole `info --json` object for path, and the exit status that goes with it."""
    try:
        found = tiff_model.expected_description(path)
        status = 0
    except Refused as refusal:
        found = {"identify": refusal.identify, "opened": False,
                 "whyNotOpened": why_not_opened(refusal, cli.read_bytes(path)), "images": []}
        status = 1
    found.pop("_directories", None)
    head = {
        "file": path,
        "module": {"service": cli.SERVICE, "kind": cli.KIND},
        "analyzer": {"typeName": cli.TYPE_NAME, "description": cli.DESCRIPTION,
                     "extensions": cli.EXTENSIONS, "notice": notice},
    }
    return {**head, **found}, status


class DescriptionCheck(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def check_description(self, path):
        status, description, ordered = cli.info_json(self, path)
        cli.check_header(self, description, path)
        expected, expected_status = expected_object(path, description["analyzer"]["notice"])
        self.assertEqual(status, expected_status, "exit status")
        self.assertEqual([key for key, _ in ordered], list(expected), "top-level keys")
        actual_images = dict(ordered)["images"]
        self.assertEqual(len(actual_images), len(expected["images"]), "images visited")
        for index, (actual, wanted) in enumerate(zip(actual_images, expected["images"])):
            self.assertEqual([k for k, _ in actual], list(wanted), f"keys of image {index}")
            for key, value in actual:
                self.assertEqual(value, cli.as_pairs(wanted[key]), f"image {index}: {key}")
        self.assertEqual(ordered, cli.as_pairs(expected))
        return expected


@cli.external
class CorpusDescriptions(DescriptionCheck):
    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.isdir(cli.CORPUS_DIR), f"corpus folder {cli.CORPUS_DIR!r}")
        self.files = cli.tiff_files(cli.CORPUS_DIR)
        self.assertTrue(self.files, "the corpus holds TIFF files")

    def test_every_corpus_file_matches_its_bytes(self):
        for path in self.files:
            with self.subTest(file=os.path.basename(path)):
                self.check_description(path)

    def test_refused_files_break_a_rule_of_the_directory_reader(self):
        refused = {}
        for path in self.files:
            try:
                tiff_model.expected_description(path)
            except Refused as refusal:
                refused[os.path.basename(path)] = refusal
        self.assertEqual(sorted(refused), sorted(REFUSED_CORPUS))
        for name, (rule, detail) in REFUSED_CORPUS.items():
            with self.subTest(file=name):
                self.assertEqual(refused[name].rule, rule)
                self.assertIn(detail, str(refused[name]))
                status, description, _ = cli.info_json(self, os.path.join(cli.CORPUS_DIR, name))
                self.assertEqual((status, description["opened"]), (1, False))

    def test_model_agrees_with_tifffile_on_the_corpus_layout(self):
        # A guard on the test's own parser: where tifffile reads a file, the first directory's
        # offsets and byte counts it finds are those tiff_model found.
        import tifffile
        logging.getLogger("tifffile").setLevel(logging.CRITICAL)
        for path in self.files:
            with self.subTest(file=os.path.basename(path)):
                try:
                    _, dirs = tiff_model.read_chain(cli.read_bytes(path))
                except Refused:
                    continue
                with tifffile.TiffFile(path) as tif:
                    page = tif.pages[0]
                    self.assertEqual(list(page.dataoffsets), dirs[0].strip_offsets)
                    if dirs[0].value[259] != 1 or 279 in page.tags:
                        self.assertEqual(list(page.databytecounts), dirs[0].strip_byte_counts)


class SampleDescriptions(DescriptionCheck):
    def test_every_sample_matches_its_bytes(self):
        if not os.path.isdir(cli.SAMPLES_DIR):
            self.skipTest(f"no samples folder at {cli.SAMPLES_DIR!r}")
        files = cli.tiff_files(cli.SAMPLES_DIR)
        self.assertTrue(files, "the samples folder holds TIFF files")
        for path in files:
            with self.subTest(file=os.path.basename(path)):
                expected = self.check_description(path)
                self.assertTrue(expected["opened"], "every sample opens")


def grey_file(width, length, order="<", extra=(), bps=8, compression=1, data=None,
              counts=True, tail=None):
    """One stripped directory: a single strip of `data` (a byte pattern by default), entries in
    tag order. tail: StripOffsets points so that only the strip's first `tail` bytes lie in the
    file; counts False leaves out StripByteCounts, a list gives its values."""
    if tail is not None:
        size = len(grey_file(width, length, order, extra, bps, compression, data, counts))
        shift = size - tail - 8  # the one strip follows the 8-byte header
    else:
        shift = 0
    t = TiffWriter(order)
    if data is None:
        data = bytes((i * 7 + 3) % 256 for i in range((bps * width + 7) // 8 * length))
    strip = t.blob(data)
    entries = [(256, LONG, [width]), (257, LONG, [length]), (258, SHORT, [bps]),
               (259, SHORT, [compression]), (262, SHORT, [1]),
               (273, LONG, Strips(strip, shift=shift))]
    if counts:
        entries.append((279, LONG, [len(data)] if counts is True else counts))
    t.directory(*sorted(entries + list(extra), key=lambda e: e[0]))
    return t.bytes()


def chain_file(order, directories, link=None):
    """Several one-strip 8-bit directories: (NewSubfileType or None, SubfileType or None,
    width, length, tag replaced or None). link (i, j) points directory i's next offset at
    directory j."""
    t = TiffWriter(order)
    for new_type, old_type, width, length, replace in directories:
        strip = t.blob(bytes(range(width * length)))
        entries = [(256, SHORT, [width]), (257, SHORT, [length]), (258, SHORT, [8]),
                   (273, LONG, Strips(strip)), (279, LONG, [width * length])]
        if new_type is not None:
            entries.append((254, LONG, [new_type]))
        if old_type is not None:
            entries.append((255, SHORT, [old_type]))
        if replace is not None:
            entries = [replace if e[0] == replace[0] else e for e in entries]
        t.directory(*sorted(entries, key=lambda e: e[0]))
    data = bytearray(t.bytes())
    if link is not None:
        starts = [struct.unpack_from(order + "I", data, 4)[0]]
        for _ in directories[1:]:
            n = struct.unpack_from(order + "H", data, starts[-1])[0]
            starts.append(struct.unpack_from(order + "I", data, starts[-1] + 2 + 12 * n)[0])
        i, j = link
        n = struct.unpack_from(order + "H", data, starts[i])[0]
        struct.pack_into(order + "I", data, starts[i] + 2 + 12 * n, starts[j])
    return bytes(data)


def first(description):
    return description["images"][0]


def tiled_without_byte_counts():
    t = TiffWriter()
    tile = t.blob(bytes(range(256)))
    t.directory((256, SHORT, [16]), (257, SHORT, [16]), (258, SHORT, [8]), (322, SHORT, [16]),
                (323, SHORT, [16]), (324, LONG, Strips(tile)))
    return t.bytes()


def colormap_before_bits_per_sample():
    t = TiffWriter()
    strip = t.blob(bytes(16))
    # Entries out of tag order: the ColorMap is measured against the default of 1 bit (6
    # values), then BitsPerSample 8 stands, and channels of 2 entries do not make 256.
    t.directory((256, SHORT, [4]), (257, SHORT, [4]), (262, SHORT, [3]),
                (320, SHORT, [0, 1, 2, 3, 4, 5]), (258, SHORT, [8]), (273, LONG, Strips(strip)),
                (279, LONG, [16]))
    return t.bytes()


# Small files for the JSON rules that the corpus and the samples do not reach. Each case:
# (bytes, what the file's bytes make of it, checked on the expectation so that the fixture
# cannot drift away from the rule it is there for). The module's whole answer must then equal
# tiff_model's, as for every other file.
CRAFTED = {
    # Only the first 8 of the strip's 16 bytes lie in the file: the block read fails
    # ("error"), and of the 4 rows of 4 bytes the first 2 are read.
    "strip-past-end": (grey_file(4, 4, tail=8), lambda d: first(d)["blocks"][0].get("error")
                       and first(d)["rows"]["read"] == 2),
    # A byte count larger than the whole file is not read at all.
    "byte-count-beyond-file": (grey_file(4, 4, compression=32773, counts=[1000000]),
                               lambda d: first(d)["blocks"] == [{"bytes": 1000000,
                                                                 "skipped": True}]),
    # 3000 x 3000 uncompressed without StripByteCounts: the estimate 9000000 exceeds the file,
    # and so do the rows (9000000 > 4 x size + 4096).
    "rows-beyond-file": (grey_file(3000, 3000, data=bytes(64), counts=False),
                         lambda d: first(d)["rows"] == {"rowBytes": 3000, "skipped": True}
                         and first(d)["blocks"][0]["skipped"]),
    # ImageWidth alone: no rows, no strips: 0 blocks, 0 rows read.
    "width-only": (b"II*\0\x08\0\0\0\x01\0\x00\x01\x03\0\x01\0\0\0\x14\0\0\0\0\0\0\0",
                   lambda d: first(d)["blocks"] == [] and first(d)["rows"]["read"] == 0),
    # Latin-1 bytes, control characters, quotes; a text inline in its entry; a text of 4
    # bytes without NUL, cut at its count; an empty text.
    "texts": (grey_file(4, 4, extra=[(270, ASCII, b"caf\xe9\ttab\nnl\x01 \"q\" \\\0"),
                                     (271, ASCII, b"\0"), (315, ASCII, b"ab\0"),
                                     (316, ASCII, b"abcd")]),
              lambda d: first(d)["info"]["270"] == "caf\u00e9\ttab\nnl\x01 \"q\" \\"
              and first(d)["info"]["316"] == "abcd" and first(d)["info"]["271"] == ""),
    # Compression texts and their suffixes.
    "ccitt-g3-2d": (grey_file(8, 2, compression=3, extra=[(292, LONG, [1])]),
                    lambda d: first(d)["info"]["259"] == "UNSUPPORTED"),
    "ccitt-g3-1d": (grey_file(8, 2, compression=3, extra=[(292, SHORT, [4])]),
                    lambda d: first(d)["info"]["259"] == "CCITT G3 1D EOL LEAD-EOL"),
    "ccitt-rle-lsb-first": (grey_file(8, 2, compression=2, extra=[(266, SHORT, [2])]),
                            lambda d: first(d)["info"]["259"] ==
                            "CCITT G3 1D BYTE-ALIGN LSB-TO-MSB"),
    "lzw-predictor-lsb-first": (
        grey_file(8, 2, compression=5, extra=[(266, SHORT, [2]), (317, SHORT, [2])]),
        lambda d: first(d)["info"]["259"] == "TIFF LZW LSB-TO-MSB PREDICTOR"),
    "next-32771": (grey_file(8, 2, compression=32771),
                   lambda d: first(d)["info"]["259"] == "UNSUPPORTED"),
    # JPEG (7) is not named: no 259, yet compressed, and no rows.
    "jpeg-unnamed": (grey_file(8, 2, compression=7),
                     lambda d: "259" not in first(d)["info"] and first(d)["compressed"]
                     and "rows" not in first(d)),
    # FillOrder 2: 1-bit rows come back bit-reversed (the expectation reverses them), 8-bit
    # rows as stored.
    "bilevel-lsb-first-be": (grey_file(13, 3, order=">", bps=1, extra=[(266, SHORT, [2])]),
                             lambda d: first(d)["info"]["259"] == "UNCOMPRESSED LSB-TO-MSB"),
    "grey8-lsb-first": (grey_file(4, 4, extra=[(266, SHORT, [2])]),
                        lambda d: first(d)["rows"]["sha256"] == first(d)["blocks"][0]["sha256"]),
    # A 1-bit colormap of entries below 256 comes back times 256; one stored before its
    # BitsPerSample, or with more than 8 bits per sample, is not answered.
    "colormap-1-bit": (grey_file(8, 2, bps=1, extra=[(262, SHORT, [3]),
                                                     (320, SHORT, [0, 255, 1, 200, 2, 3])]),
                       lambda d: first(d)["info"]["320"] == [0, 65280, 256, 51200, 512, 768]),
    "colormap-before-bits": (colormap_before_bits_per_sample(),
                             lambda d: "320" not in first(d)["info"]),
    "colormap-16-bit": (grey_file(2, 2, bps=16, extra=[(262, SHORT, [3]),
                                                       (320, SHORT, [7] * (3 << 16))]),
                        lambda d: "320" not in first(d)["info"]),
    # PageNumber and HalftoneHints give their first value; positions, a zero denominator
    # (1.0), Orientation 9 (present, code 0), and the other plain keys.
    "two-part-and-other-keys": (
        grey_file(4, 4, extra=[(274, SHORT, [9]), (282, RATIONAL, [(7, 0)]),
                               (283, RATIONAL, [(1, 3)]), (286, RATIONAL, [(5, 2)]),
                               (263, SHORT, [2]), (293, LONG, [2]), (296, SHORT, [3]),
                               (297, SHORT, [3, 9]), (321, SHORT, [5, 250]), (326, SHORT, [4]),
                               (327, SHORT, [1]), (328, LONG, [70000]), (338, BYTE, [2])]),
        lambda d: (first(d)["info"]["297"], first(d)["info"]["321"], first(d)["info"]["274"],
                   first(d)["info"]["282"]) == (3, 5, 0, 1.0)),
    # A tiled image without TileByteCounts: the estimate marks StripByteCounts, which a tiled
    # image does not answer, so there are no blocks.
    "tiled-without-byte-counts": (tiled_without_byte_counts(),
                                  lambda d: first(d)["blocks"] == []
                                  and "279" not in first(d)["info"]),
    # RowsPerStrip 0xFFFFFFFE over 3 rows is one strip (no wrap), answered as 3.
    "rows-per-strip-near-2-to-32": (grey_file(4, 3, extra=[(278, LONG, [0xFFFFFFFE])]),
                                    lambda d: first(d)["info"]["278"] == 3),
    # SubfileType (255) 3 is a page and 2 a reduced image; big-endian.
    "old-subfile-types-be": (chain_file(">", [(None, 3, 8, 2, None), (None, 2, 4, 2, None),
                                              (None, 3, 6, 2, None), (None, 1, 8, 2, None)]),
                             lambda d: [(i["page"], i["reduced"]) for i in d["images"]] ==
                             [(1, False), (2, False), (1, True)] and d["pageCount"] == 2),
    # The first directory is the reduced image: visited first as page 1, then as reduced.
    "reduced-first": (chain_file("<", [(1, None, 4, 2, None), (2, None, 8, 2, None)]),
                      lambda d: [(i["page"], i["reduced"], i["info"]["256"])
                                 for i in d["images"]] == [(1, False, 4), (2, False, 8),
                                                           (1, True, 4)]),
    # The third of four pages stores ImageWidth as RATIONAL: the chain ends before it.
    "unreadable-third-page": (chain_file("<", [(2, None, 4, 4, None)] * 2 +
                                         [(2, None, 4, 4, (256, RATIONAL, [(4, 1)]))] +
                                         [(2, None, 4, 4, None)]),
                              lambda d: len(d["images"]) == 2 and d["pageCount"] == 2),
    # The third page links back to the second: the chain ends at the repeated offset.
    "cyclic-chain": (chain_file("<", [(2, None, 4 + i, 4, None) for i in range(3)],
                                link=(2, 1)),
                     lambda d: [i["info"]["256"] for i in d["images"]] == [4, 5, 6]
                     and d["pageCount"] == 3),
}


class CraftedDescriptions(DescriptionCheck):
    def test_crafted_files_match_their_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, (data, intent) in CRAFTED.items():
                with self.subTest(file=name):
                    path = os.path.join(folder, name + ".tif")
                    with open(path, "wb") as out:
                        out.write(data)
                    expected = self.check_description(path)
                    self.assertTrue(intent(expected), f"{name} does not reach its rule")


class ExitStatuses(unittest.TestCase):
    """0 success; 1 not a TIFF or not opened (JSON still printed: test_reasons.py); 2 usage,
    unreadable file, module that does not load."""

    def setUp(self):
        cli.require_qvhost(self)
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def write(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def test_a_tiff_file_gives_0(self):
        path = os.path.join(cli.SAMPLES_DIR, "multipage.tif")
        for args in (["info", path], ["info", "--json", path]):
            with self.subTest(args=args):
                result = cli.run(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
        # "file" is the name as given, not resolved.
        result = cli.run("info", "--json", "multipage.tif", cwd=cli.SAMPLES_DIR)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout)["file"], "multipage.tif")

    def test_unreadable_files_give_2_with_a_message(self):
        missing = os.path.join(self.tmp.name, "missing.tif")
        for command in (["info"], ["info", "--json"], ["raw", "--out", self.tmp.name]):
            for path in (missing, self.tmp.name):  # no such file; a folder
                with self.subTest(command=command, path=path):
                    result = cli.run(*command, path)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(path, result.stderr)

    def test_a_module_that_does_not_load_gives_2_naming_it(self):
        tiff = os.path.join(cli.SAMPLES_DIR, "multipage.tif")
        not_a_library = self.write("qvtiff.so", b"not a shared library\n")
        cases = [
            (os.path.join(self.tmp.name, "absent.so"), None),
            (not_a_library, None),
            # A real library without the module's exports: the message names the export.
            (libm(), "moduleIdentify"),
        ]
        for module, export in cases:
            with self.subTest(module=module):
                result = cli.run("--module", module, "info", "--json", tiff)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertIn(module, result.stderr)
                if export:
                    self.assertIn(export, result.stderr)

    def test_usage_errors_give_2_and_help_gives_0(self):
        tiff = os.path.join(cli.SAMPLES_DIR, "multipage.tif")
        for args in ([], ["--bogus", "info", tiff], ["info"], ["info", "--bogus", tiff],
                     ["raw", tiff], ["frobnicate", tiff], ["info", tiff, "extra"],
                     ["--module"]):
            with self.subTest(args=args):
                result = cli.run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertNotEqual(result.stderr.strip(), "")
        for args in (["--help"], ["info", "--help"], ["raw", "--help"]):
            with self.subTest(args=args):
                result = cli.run(*args)
                self.assertEqual(result.returncode, 0)
                for word in (["info", "raw", "--module"] if args == ["--help"] else ["FILE"]):
                    self.assertIn(word, result.stdout)


def libm():
    """The C maths library's file, as this process (of qvhost's width) has it loaded: a library
    that loads, without the module's exports."""
    import ctypes
    ctypes.CDLL("libm.so.6")
    with open("/proc/self/maps") as maps:
        for line in maps:
            if line.rstrip().endswith("/libm.so.6"):
                return line.split()[-1]
    raise AssertionError("libm.so.6 is not loaded")


def opened_files():
    files = cli.own_and_corpus_files()
    if os.path.isdir(cli.SAMPLES_DIR):
        files += cli.tiff_files(cli.SAMPLES_DIR)
    for path in files:
        try:
            yield path, tiff_model.expected_description(path)
        except Refused:
            continue


class RawExport(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_blocks_and_manifest_are_the_stored_bytes(self):
        checked = 0
        for path, expected in opened_files():
            with self.subTest(file=os.path.basename(path)), tempfile.TemporaryDirectory() as out:
                result = cli.run("raw", path, "--out", out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(out, "manifest.json")) as stream:
                    manifest = json.load(stream)
                data = cli.read_bytes(path)
                wanted = []
                for index, image in enumerate(expected["images"]):
                    text = image["info"].get("259")
                    for block, stored in enumerate(image["blocks"]):
                        wanted.append((index, image["page"], image["reduced"], block,
                                       stored["bytes"], text, "sha256" in stored))
                self.assertEqual(len(manifest), len(wanted))
                listed = {"manifest.json"}
                for entry, (index, page, reduced, block, count, text, ok) in zip(manifest,
                                                                                 wanted):
                    self.assertEqual((entry["image"], entry["page"], entry["reduced"],
                                      entry["block"], entry["bytes"], entry["compression"]),
                                     (index, page, reduced, block, count, text))
                    if not ok:
                        self.assertIs(entry.get("error"), True)
                        self.assertNotIn("file", entry)
                        continue
                    listed.add(entry["file"])
                    with open(os.path.join(out, entry["file"]), "rb") as stream:
                        written = stream.read()
                    self.assertEqual(len(written), count)
                    self.assertEqual(tiff_model.sha256(written),
                                     expected["images"][index]["blocks"][block]["sha256"])
                self.assertEqual(sorted(os.listdir(out)), sorted(listed))
                # The stored bytes are those at the block's offset in the file.
                first = expected["images"][0]
                offsets = first["info"].get("273") or first["info"].get("324") or []
                for block, at in enumerate(offsets):
                    stored = first["blocks"][block]
                    if "sha256" in stored:
                        self.assertEqual(stored["sha256"],
                                         tiff_model.sha256(data[at:at + stored["bytes"]]))
                checked += 1
        self.assertGreater(checked, 0)

    def test_a_file_not_opened_gives_1(self):
        # Not TIFF at all, and (when the corpus is there) a TIFF file the module refuses.
        with tempfile.TemporaryDirectory() as folder:
            paths = [os.path.join(folder, "not-tiff.tif")]
            with open(paths[0], "wb") as stream:
                stream.write(b"not a TIFF file\n")
            refused = os.path.join(cli.CORPUS_DIR, "invalid-palette-ref.tiff")
            if os.path.isfile(refused):
                paths.append(refused)
            for path in paths:
                with self.subTest(file=os.path.basename(path)), \
                        tempfile.TemporaryDirectory() as out:
                    result = cli.run("raw", path, "--out", out)
                    self.assertEqual(result.returncode, 1)
                    self.assertNotEqual(result.stderr.strip(), "")


class TextSummary(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)

    def test_summary_names_size_compression_and_page_count(self):
        for path, expected in opened_files():
            with self.subTest(file=os.path.basename(path)):
                result = cli.run("info", path)
                self.assertEqual(result.returncode, 0, result.stderr)
                out = result.stdout
                self.assertRegex(out, rf"(?im)^.*\bpages?\b\D*\b{expected['pageCount']}\b")
                for image in expected["images"]:
                    info = image["info"]
                    self.assertIn(f"{info['256']} x {info['257']}", out)
                    if "259" in info:
                        self.assertIn(info["259"], out)
                has_reduced = any(image["reduced"] for image in expected["images"])
                self.assertEqual(bool(re.search(r"(?i)reduced", out)), has_reduced)


if __name__ == "__main__":
    cli.main()
