"""`qvhost info --json` against tifffile, an independent reader, on files tifffile writes.

For each layout a file is written in a temporary folder, read back with tifffile, and the
module's answers are compared with tifffile's reading: dimensions, samples and bits, the
compression text, strip or tile offsets and byte counts, the page walk and the page count, the
SHA-256 of every stored block, and for uncompressed strips the rows, which must be the bytes of
the array's first sample plane in the file's byte order. The module's own shaping is applied to
tifffile's values: RowsPerStrip and TileLength at most ImageLength, the colormap multiplied by
256 when all its entries are below 256, orientation as a transform code, resolutions as 32-bit
floats, pages counted by bit 1 of NewSubfileType.

A few files are re-tagged after writing, in place, to reach what tifffile does not write on its
own here: LZW and PackBits compression codes (the module only names the coding; the stored
bytes stay tifffile's zlib data) and a RowsPerStrip larger than the image.
"""

import hashlib
import os
import struct
import sys
import tempfile
import unittest

import numpy as np
import tifffile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cli_support as cli  # noqa: E402

ORIENTATION_CODES = {1: 0, 2: 1, 3: 3, 4: 2, 5: 4, 6: 6, 7: 7, 8: 5}


def rng(seed):
    return np.random.default_rng(seed)


def grey(shape, dtype, seed):
    top = np.iinfo(dtype).max
    return rng(seed).integers(0, top, size=shape, endpoint=True, dtype=dtype)


def write(**options):
    data = options.pop("data")
    return lambda path: tifffile.imwrite(path, data, **options)


def write_pages(pages, byteorder="<"):
    """Several directories, each (array, subfiletype, extra imwrite options)."""
    def writer(path):
        with tifffile.TiffWriter(path, byteorder=byteorder) as tif:
            for data, subfiletype, options in pages:
                tif.write(data, subfiletype=subfiletype, **options)
    return writer


def retag(path, code, value):
    """Overwrites the value of a one-value SHORT or LONG entry that tifffile wrote."""
    with tifffile.TiffFile(path) as tif:
        tag = tif.pages[0].tags[code]
        fmt = tif.byteorder + {3: "H", 4: "I"}[int(tag.dtype)]
        at = tag.valueoffset
    with open(path, "r+b") as out:
        out.seek(at)
        out.write(struct.pack(fmt, value))


def then(writer, *changes):
    def combined(path):
        writer(path)
        for code, value in changes:
            retag(path, code, value)
    return combined


SMALL_COLORMAP = (np.arange(3 * 256, dtype=np.uint16).reshape(3, 256) * 7) % 256
WIDE_COLORMAP = (np.arange(3 * 256, dtype=np.uint16).reshape(3, 256) * 257) % 65536

LAYOUTS = {
    "grey8-le": write(data=grey((23, 37), np.uint8, 1)),
    "grey8-be-rps5": write(data=grey((23, 37), np.uint8, 2), byteorder=">", rowsperstrip=5),
    "grey8-rps1": write(data=grey((6, 11), np.uint8, 3), rowsperstrip=1),
    "grey16-le-rps4": write(data=grey((23, 37), np.uint16, 4), rowsperstrip=4),
    "grey16-be-rps7": write(data=grey((23, 37), np.uint16, 5), byteorder=">", rowsperstrip=7),
    "bilevel-13-wide": write(data=grey((9, 13), np.uint8, 6) > 127),
    "rgb8-contig-rps3": write(data=grey((17, 21, 3), np.uint8, 7), photometric="rgb",
                              rowsperstrip=3),
    "rgb8-planar-rps6": write(data=grey((3, 17, 21), np.uint8, 8), photometric="rgb",
                              planarconfig="separate", rowsperstrip=6),
    "rgb16-contig-be": write(data=grey((10, 9, 3), np.uint16, 9), photometric="rgb",
                             byteorder=">", rowsperstrip=4),
    "rgb16-planar-be": write(data=grey((3, 10, 9), np.uint16, 10), photometric="rgb",
                             planarconfig="separate", byteorder=">", rowsperstrip=3),
    "palette8-entries-below-256": write(data=grey((12, 15), np.uint8, 11),
                                        photometric="palette", colormap=SMALL_COLORMAP),
    "palette8-16-bit-entries-be": write(data=grey((12, 15), np.uint8, 12),
                                        photometric="palette", colormap=WIDE_COLORMAP,
                                        byteorder=">"),
    "tiled16-grey8": write(data=grey((33, 40), np.uint8, 13), tile=(16, 16)),
    "tiled16-rgb8-be": write(data=grey((33, 40, 3), np.uint8, 14), photometric="rgb",
                             tile=(16, 16), byteorder=">"),
    "tiled16-rgb8-planar": write(data=grey((3, 33, 40), np.uint8, 15), photometric="rgb",
                                 planarconfig="separate", tile=(16, 16)),
    "tiled-tile-taller-than-image": write(data=grey((20, 40), np.uint16, 16), tile=(32, 16)),
    "tiled-zlib": write(data=grey((33, 40), np.uint8, 17), tile=(16, 16), compression="zlib"),
    "zlib-rps8": write(data=grey((23, 37), np.uint8, 18), compression="zlib", rowsperstrip=8),
    "zlib-predictor-as-lzw": then(
        write(data=grey((23, 37), np.uint8, 19), compression="zlib", predictor=True,
              rowsperstrip=8), (259, 5)),
    "zlib-as-packbits-be": then(
        write(data=grey((23, 37), np.uint8, 20), compression="zlib", byteorder=">"),
        (259, 32773)),
    "rowsperstrip-beyond-length": then(
        write(data=grey((23, 37), np.uint8, 21)), (278, 1000)),
    "rowsperstrip-beyond-length-be": then(
        write(data=grey((23, 37, 3), np.uint8, 22), photometric="rgb", byteorder=">"),
        (278, 60000)),
    "orientation-and-resolution": write(data=grey((8, 12), np.uint8, 23),
                                        resolution=(300, 150.5),
                                        extratags=[(274, "H", 1, 8, False)]),
    # Pages are counted by bit 1 of NewSubfileType. tifffile writes NewSubfileType only for a
    # non-zero subfiletype, so its plain multi-page file has no pages: one page, one visit.
    "three-untyped-directories": write_pages(
        [(grey((8, 12), np.uint8, 24 + i), 0, {}) for i in range(3)]),
    "three-pages": write_pages(
        [(grey((8 + i, 12), np.uint8, 27 + i), 2, {}) for i in range(3)]),
    "page-reduced-page-be": write_pages(
        [(grey((16, 24), np.uint8, 30), 2, {}), (grey((8, 12), np.uint8, 31), 1, {}),
         (grey((16, 24, 3), np.uint8, 32), 2, {"photometric": "rgb", "rowsperstrip": 5})],
        byteorder=">"),
    "untyped-page-tiled-reduced": write_pages(
        [(grey((16, 24), np.uint8, 33), 0, {}), (grey((32, 32), np.uint16, 34), 2,
                                                   {"tile": (16, 16)}),
         (grey((8, 12), np.uint8, 35), 1, {})]),
}


def compression_text(page):
    """The module's name for the page's coding; None where it gives none."""
    names = {1: "UNCOMPRESSED", 2: "CCITT G3 1D BYTE-ALIGN", 4: "CCITT G4 2D", 5: "TIFF LZW",
             32771: "UNSUPPORTED", 32773: "MACPAINT PACKBITS"}
    code = int(page.compression)
    if code not in names:
        return None
    text = names[code]
    if 266 in page.tags and page.tags[266].value == 2:
        text += " LSB-TO-MSB"
    if code == 5 and 317 in page.tags and page.tags[317].value == 2:
        text += " PREDICTOR"
    return text


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def plane_rows(page, byteorder):
    """The stored bytes of the first sample plane, row after row, from tifffile's array."""
    array = page.asarray()
    if page.planarconfig == 2 and page.samplesperpixel > 1:
        array = array[0]
    if page.bitspersample == 1:
        return np.packbits(array.astype(np.uint8), axis=-1).tobytes()
    return array.astype(array.dtype.newbyteorder(byteorder)).tobytes()


class TifffileCrosscheck(unittest.TestCase):
    def setUp(self):
        cli.require_qvhost(self)
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def test_layouts_agree_with_tifffile(self):
        for name, writer in LAYOUTS.items():
            with self.subTest(layout=name):
                path = os.path.join(self.tmp.name, name + ".tif")
                writer(path)
                self.check(path)

    def check(self, path):
        status, description, _ = cli.info_json(self, path)
        self.assertEqual(status, 0)
        self.assertIs(description["opened"], True)
        data = cli.read_bytes(path)
        with tifffile.TiffFile(path) as tif:
            pages = list(tif.pages)
            types = [int(page.subfiletype) for page in pages]
            marked = sum(1 for t in types if t & 2)
            self.assertEqual(description["pageCount"], marked if marked >= 2 else 1)

            # The first directory, then every later page, then the first reduced image.
            visits = [(pages[0], 1, False)]
            for page in pages[1:]:
                if int(page.subfiletype) & 2:
                    visits.append((page, len(visits) + 1, False))
            reduced = [page for page in pages if int(page.subfiletype) & 1]
            if reduced:
                visits.append((reduced[0], 1, True))
            self.assertEqual(len(description["images"]), len(visits))
            for image, (page, number, is_reduced) in zip(description["images"], visits):
                with self.subTest(directory=page.index):
                    self.assertEqual((image["page"], image["reduced"]), (number, is_reduced))
                    self.check_image(image, page, tif.byteorder, data)

    def check_image(self, image, page, byteorder, data):
        info = image["info"]
        width, length = page.imagewidth, page.imagelength
        self.assertEqual((info["256"], info["257"]), (width, length))
        self.assertEqual(info["258"], page.bitspersample)
        self.assertEqual(info["277"], page.samplesperpixel)
        self.assertEqual(info["284"], int(page.planarconfig))
        self.assertEqual(info["262"], int(page.photometric))
        self.assertEqual(info["254"], int(page.subfiletype))
        self.assertEqual(info.get("259"), compression_text(page))
        self.assertEqual(image["compressed"], int(page.compression) != 1)
        for code in (270, 305):
            self.assertEqual(info.get(str(code)), page.tags[code].value if code in page.tags
                             else None)

        offsets, counts = list(page.dataoffsets), list(page.databytecounts)
        if page.is_tiled:
            self.assertEqual(info["16884"], 0)
            self.assertEqual((info["324"], info["325"], info["279"]), (offsets, counts, counts))
            self.assertNotIn("273", info)
            self.assertEqual(info["322"], page.tilewidth)
            self.assertEqual(info["323"], min(page.tilelength, length))
        else:
            self.assertEqual(info["16884"], 1)
            self.assertEqual((info["273"], info["279"]), (offsets, counts))
            for key in ("322", "324", "325"):
                self.assertNotIn(key, info)
            stored_rps = page.tags[278].value
            self.assertEqual((info["278"], info["323"]), (min(stored_rps, length),) * 2)

        if page.colormap is not None:
            entries = [int(x) for x in np.asarray(page.colormap).reshape(-1)]
            self.assertEqual(len(entries), 3 << page.bitspersample)
            if all(x < 256 for x in entries):
                entries = [x * 256 for x in entries]
            self.assertEqual(info["320"], entries)
        else:
            self.assertNotIn("320", info)

        if 274 in page.tags:
            self.assertEqual(info["274"], ORIENTATION_CODES[int(page.tags[274].value)])
        else:
            self.assertNotIn("274", info)
        for code in (282, 283):
            if code in page.tags:
                num, den = page.tags[code].value
                self.assertEqual(info[str(code)], float32(num / den))

        blocks = [{"bytes": c, "sha256": hashlib.sha256(data[o:o + c]).hexdigest()}
                  for o, c in zip(offsets, counts)]
        self.assertEqual(image["blocks"], blocks)

        if int(page.compression) == 1 and not page.is_tiled:
            samples = page.samplesperpixel if int(page.planarconfig) == 1 else 1
            row_bytes = -(-(page.bitspersample * width * samples) // 8)
            rows = plane_rows(page, byteorder)
            self.assertEqual(len(rows), row_bytes * length)
            self.assertEqual(image["rows"], {"rowBytes": row_bytes, "read": length,
                                             "sha256": hashlib.sha256(rows).hexdigest()})
        else:
            self.assertNotIn("rows", image)


if __name__ == "__main__":
    cli.main()
