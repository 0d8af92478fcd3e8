#!/usr/bin/python3
"""Writes the sample TIFF files of this folder, byte for byte the same on every run.

    /usr/bin/python3 samples/make_samples.py [OUTDIR]

OUTDIR defaults to the folder of this script. Only the standard library is used. The pixel
patterns are written out below as formulas; README.md lists them and the render tests derive
their expected pixels from the same formulas.

File layout (TIFF 6.0 sections 2 and 15): the 8-byte header, then for each image its strips or
tiles, then its directory (entries in ascending tag order) followed by the entry values that do
not fit in four bytes. Every directory and value starts on an even offset.
"""

import os
import struct
import sys

BYTE, ASCII, SHORT, LONG, RATIONAL = 1, 2, 3, 4, 5
TYPE_SIZE = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8}
TYPE_CODE = {BYTE: "B", SHORT: "H", LONG: "I"}

SOFTWARE = "qvtiff make_samples.py"
DATE_TIME = "2024:01:01 00:00:00"


# ---- Packing samples into stored rows ----

def pack_row(samples, bits, order, lsb_first=False):
    """One stored row: samples of `bits` bits each, padded to a whole byte at the end.

    Sub-byte samples fill each byte from its most significant bit (FillOrder 1), or from its
    least significant bit when lsb_first (FillOrder 2)."""
    if bits == 8:
        return bytes(samples)
    if bits == 16:
        return struct.pack(order + "%dH" % len(samples), *samples)
    out = bytearray((len(samples) * bits + 7) // 8)
    for i, value in enumerate(samples):
        bit = i * bits
        out[bit // 8] |= value << (8 - bits - bit % 8)
    if lsb_first:
        out = bytearray(int("{:08b}".format(b)[::-1], 2) for b in out)
    return bytes(out)


def strips(rows, rows_per_strip):
    """Stored rows grouped into strips of rows_per_strip rows (the last may be shorter)."""
    return [b"".join(rows[i:i + rows_per_strip]) for i in range(0, len(rows), rows_per_strip)]


def tiles(pixel_rows, width, length, tile_width, tile_length, bytes_per_pixel):
    """Tiles of a contiguous image whose rows hold bytes_per_pixel bytes per pixel, left to right
    and top to bottom; the parts beyond the image are zero (TIFF 6.0 section 15)."""
    blocks = []
    for ty in range(0, length, tile_length):
        for tx in range(0, width, tile_width):
            tile = bytearray()
            for y in range(ty, ty + tile_length):
                row = pixel_rows[y] if y < length else b""
                part = row[tx * bytes_per_pixel:(tx + tile_width) * bytes_per_pixel]
                tile += part + bytes(tile_width * bytes_per_pixel - len(part))
            blocks.append(bytes(tile))
    return blocks


# ---- Encoders: PackBits, LZW and the horizontal predictor (TIFF 6.0 sections 9, 13, 14) ----

def packbits(row):
    """One row PackBits-coded: runs of 3 or more equal bytes replicated, the rest literal."""
    out, i = bytearray(), 0
    while i < len(row):
        run = 1
        while i + run < len(row) and run < 128 and row[i + run] == row[i]:
            run += 1
        if run >= 3:
            out += bytes([257 - run, row[i]])
            i += run
            continue
        start = i
        while i < len(row) and i - start < 128:
            if i + 2 < len(row) and row[i] == row[i + 1] == row[i + 2]:
                break
            i += 1
        out += bytes([i - start - 1]) + row[start:i]
    return bytes(out)


def lzw(data):
    """data LZW-coded as TIFF writers code it: codes of 9 to 12 bits from the high bit, Clear
    first and when the table is full, the width growing when the next code needs it, so that
    a reader (one code behind) grows one code early; EndOfInformation last."""
    clear, end = 256, 257
    bits = bytearray()  # one 0 or 1 per bit; packed at the end
    width, table, next_code = 9, {}, 258

    def put(code):
        bits.extend((code >> (width - 1 - k)) & 1 for k in range(width))

    def added():
        nonlocal width, next_code, table
        next_code += 1
        if next_code == 4094:
            put(clear)
            width, table, next_code = 9, {}, 258
        elif next_code > (1 << width) - 1:
            width += 1

    put(clear)
    current = None  # the code of the string matched so far
    for byte in data:
        if current is None:
            current = byte
            continue
        key = (current, byte)
        if key in table:
            current = table[key]
            continue
        put(current)
        table[key] = next_code
        added()
        current = byte
    if current is not None:
        put(current)
        added()
    put(end)
    bits.extend([0] * (-len(bits) % 8))
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def differenced(samples, samples_per_pixel, bits):
    """One row of sample values under the horizontal predictor: each sample less the same
    sample of the pixel before, modulo 2^bits."""
    return [v if i < samples_per_pixel else (v - samples[i - samples_per_pixel]) % (1 << bits)
            for i, v in enumerate(samples)]


# ---- Writing a file ----

class Image:
    """One directory: its entries as {tag: (type, values)} and its strips or tiles."""

    def __init__(self, entries, blocks, tiled=False):
        self.entries = dict(entries)
        self.blocks = blocks
        self.tiled = tiled


def encode_values(order, type_, values):
    if type_ == ASCII:
        return values.encode("latin-1") + b"\0"
    if type_ == RATIONAL:
        return b"".join(struct.pack(order + "II", n, d) for n, d in values)
    return struct.pack(order + "%d%s" % (len(values), TYPE_CODE[type_]), *values)


def count_of(type_, values):
    return len(values) + 1 if type_ == ASCII else len(values)


def write_tiff(order, images):
    """The bytes of a TIFF file in byte order "<" (II) or ">" (MM) holding images in turn."""
    out = bytearray(b"II" if order == "<" else b"MM")
    out += struct.pack(order + "HI", 42, 0)
    next_pointer = 4  # where the offset of the next directory goes

    def align():
        if len(out) % 2:
            out.append(0)

    for image in images:
        offsets = []
        for block in image.blocks:
            align()
            offsets.append(len(out))
            out.extend(block)
        entries = dict(image.entries)
        offsets_tag, counts_tag = (324, 325) if image.tiled else (273, 279)
        entries[offsets_tag] = (LONG, offsets)
        entries[counts_tag] = (LONG, [len(b) for b in image.blocks])

        align()
        directory = len(out)
        struct.pack_into(order + "I", out, next_pointer, directory)
        tags = sorted(entries)
        values_at = directory + 2 + 12 * len(tags) + 4
        table = bytearray(struct.pack(order + "H", len(tags)))
        values = bytearray()
        for tag in tags:
            type_, value = entries[tag]
            data = encode_values(order, type_, value)
            table += struct.pack(order + "HHI", tag, type_, count_of(type_, value))
            if len(data) <= 4:
                table += data + bytes(4 - len(data))
            else:
                if len(values) % 2:
                    values.append(0)
                table += struct.pack(order + "I", values_at + len(values))
                values += data
        next_pointer = directory + len(table)
        table += struct.pack(order + "I", 0)
        out += table + values
    return bytes(out)


def base_entries(width, length, bits, samples, photometric, more, compression=1):
    entries = {
        256: (LONG, [width]),
        257: (LONG, [length]),
        258: (SHORT, [bits] * samples),
        259: (SHORT, [compression]),
        262: (SHORT, [photometric]),
        277: (SHORT, [samples]),
        282: (RATIONAL, [(72, 1)]),
        283: (RATIONAL, [(72, 1)]),
        296: (SHORT, [2]),
        305: (ASCII, SOFTWARE),
        306: (ASCII, DATE_TIME),
    }
    entries.update(more)
    return entries


# ---- The samples: each pattern's formula is the definition the tests use ----

def multipage():
    """Page 1: 64x48 8-bit grey, v = 3x + y, three strips of 16 rows. Its reduced-resolution
    image: 16x12 8-bit grey, v = 12x + 4y (page 1 at (4x, 4y)). Page 2: 32x24 8-bit RGB in
    strips of 8 rows, r = 8x, g = 10y, b = 255 where (x // 4 + y // 4) is odd, else 0."""
    page1 = [pack_row([3 * x + y for x in range(64)], 8, "<") for y in range(48)]
    reduced = [pack_row([12 * x + 4 * y for x in range(16)], 8, "<") for y in range(12)]
    page2 = [bytes(v for x in range(32)
                   for v in (8 * x, 10 * y, 255 if (x // 4 + y // 4) % 2 else 0))
             for y in range(24)]
    return write_tiff("<", [
        Image(base_entries(64, 48, 8, 1, 1, {
            254: (LONG, [2]), 270: (ASCII, "grey gradient v = 3x + y"), 278: (LONG, [16]),
            285: (ASCII, "first page"), 297: (SHORT, [0, 2])}), strips(page1, 16)),
        Image(base_entries(16, 12, 8, 1, 1, {
            254: (LONG, [1]), 270: (ASCII, "reduced-resolution first page"),
            278: (LONG, [12])}), strips(reduced, 12)),
        Image(base_entries(32, 24, 8, 3, 2, {
            254: (LONG, [2]), 270: (ASCII, "RGB gradients over a checkerboard"),
            278: (LONG, [8]), 284: (SHORT, [1]), 285: (ASCII, "second page"),
            297: (SHORT, [1, 2])}), strips(page2, 8)),
    ])


def grey16_be():
    """32x24 16-bit grey (BlackIsZero), big-endian, v = 2000x + 37y, strips of 10 rows."""
    rows = [pack_row([2000 * x + 37 * y for x in range(32)], 16, ">") for y in range(24)]
    return write_tiff(">", [Image(base_entries(32, 24, 16, 1, 1, {
        270: (ASCII, "16-bit grey v = 2000x + 37y"), 278: (LONG, [10])}), strips(rows, 10))])


def tiled_rgb():
    """40x30 8-bit RGB in 16x16 tiles (3 across, 2 down), r = 6x, g = 8y, b = (x * y) % 256."""
    rows = [bytes(v for x in range(40) for v in (6 * x, 8 * y, (x * y) % 256)) for y in range(30)]
    return write_tiff("<", [Image(base_entries(40, 30, 8, 3, 2, {
        270: (ASCII, "tiled RGB"), 284: (SHORT, [1]), 322: (SHORT, [16]), 323: (SHORT, [16])}),
        tiles(rows, 40, 30, 16, 16, 3), tiled=True)])


def palette_colormap():
    """The 16 entries of palette4.tif: red 17i, green 17(15 - i), blue 17((5i) % 16) in the high
    byte; the low bytes i, 0x55 and 0xAA are there to be dropped."""
    red = [(17 * i) << 8 | i for i in range(16)]
    green = [(17 * (15 - i)) << 8 | 0x55 for i in range(16)]
    blue = [(17 * ((5 * i) % 16)) << 8 | 0xAA for i in range(16)]
    return red + green + blue


def palette4():
    """32x24 4-bit palette, big-endian, index = x // 4 + 8 (y // 12), one strip."""
    rows = [pack_row([x // 4 + 8 * (y // 12) for x in range(32)], 4, ">") for y in range(24)]
    return write_tiff(">", [Image(base_entries(32, 24, 4, 1, 3, {
        270: (ASCII, "4-bit palette bands"), 278: (LONG, [24]),
        320: (SHORT, palette_colormap())}), strips(rows, 24))])


def bilevel_fill2():
    """37x30 bilevel, WhiteIsZero (1 is black), FillOrder 2 (the first pixel in the least
    significant bit), one strip; black where (x // 4 + y // 3) is odd or x == y."""
    def black(x, y):
        return (x // 4 + y // 3) % 2 == 1 or x == y
    rows = [pack_row([1 if black(x, y) else 0 for x in range(37)], 1, "<", lsb_first=True)
            for y in range(30)]
    return write_tiff("<", [Image(base_entries(37, 30, 1, 1, 0, {
        266: (SHORT, [2]), 270: (ASCII, "bilevel checkerboard and diagonal, FillOrder 2"),
        278: (LONG, [30])}), strips(rows, 30))])


def rgb16_planar():
    """24x20 16-bit RGB, big-endian, separate planes in strips of 6 rows (4 per plane, the
    last of 2 rows), r = 2500x + y, g = 3000y + 7x, b = 1300(x + y) + 85."""
    formulas = [lambda x, y: 2500 * x + y, lambda x, y: 3000 * y + 7 * x,
                lambda x, y: 1300 * (x + y) + 85]
    blocks = []
    for f in formulas:
        rows = [pack_row([f(x, y) for x in range(24)], 16, ">") for y in range(20)]
        blocks += strips(rows, 6)
    return write_tiff(">", [Image(base_entries(24, 20, 16, 3, 2, {
        270: (ASCII, "16-bit RGB, separate planes"), 278: (LONG, [6]),
        284: (SHORT, [2])}), blocks)])


def orientations():
    """Eight pages of the same stored 12x8 8-bit grey image, v = 2(12y + x) + 10; page k has
    Orientation k."""
    rows = [pack_row([2 * (12 * y + x) + 10 for x in range(12)], 8, "<") for y in range(8)]
    return write_tiff("<", [Image(base_entries(12, 8, 8, 1, 1, {
        254: (LONG, [2]), 270: (ASCII, "Orientation %d" % k), 274: (SHORT, [k]),
        278: (LONG, [8]), 297: (SHORT, [k - 1, 8])}), strips(rows, 8)) for k in range(1, 9)])


def packbits_grey():
    """16x12 8-bit grey, v = 16x, PackBits-compressed (each row one literal run)."""
    rows = [bytes([15]) + pack_row([16 * x for x in range(16)], 8, "<") for _ in range(12)]
    return write_tiff("<", [Image(base_entries(16, 12, 8, 1, 1, {
        270: (ASCII, "PackBits grey"), 278: (LONG, [12])}, compression=32773),
        strips(rows, 12))])


def lzw_rgb_predictor():
    """48x32 8-bit RGB, LZW with the horizontal predictor, strips of 8 rows; r = 5x, g = 7y,
    b = 255 inside the circle (x - 24)^2 + (y - 16)^2 < 144, else 40."""
    def pixel(x, y):
        return [5 * x, 7 * y, 255 if (x - 24) ** 2 + (y - 16) ** 2 < 144 else 40]
    rows = [pack_row(differenced([v for x in range(48) for v in pixel(x, y)], 3, 8), 8, "<")
            for y in range(32)]
    return write_tiff("<", [Image(base_entries(48, 32, 8, 3, 2, {
        270: (ASCII, "LZW RGB with predictor"), 278: (LONG, [8]), 284: (SHORT, [1]),
        317: (SHORT, [2])}, compression=5), [lzw(b) for b in strips(rows, 8)])])


def lzw_grey16_tiled():
    """40x30 16-bit grey, big-endian, LZW with the horizontal predictor in 16x16 tiles (the
    right and bottom tiles partly outside the image, zero there); v = 800x + 1100y."""
    def tile_row(tx, y):
        return [800 * x + 1100 * y if x < 40 and y < 30 else 0 for x in range(tx, tx + 16)]
    blocks = [lzw(b"".join(pack_row(differenced(tile_row(tx, y), 1, 16), 16, ">")
                           for y in range(ty, ty + 16)))
              for ty in range(0, 30, 16) for tx in range(0, 40, 16)]
    return write_tiff(">", [Image(base_entries(40, 30, 16, 1, 1, {
        270: (ASCII, "LZW 16-bit grey tiles with predictor"), 317: (SHORT, [2]),
        322: (SHORT, [16]), 323: (SHORT, [16])}, compression=5), blocks, tiled=True)])


def packbits_bilevel():
    """64x40 bilevel, BlackIsZero (1 is white), PackBits rows, strips of 10 rows; white where
    (y // 5) is even and x < 40, or where x == y + 20, black elsewhere."""
    def white(x, y):
        return ((y // 5) % 2 == 0 and x < 40) or x == y + 20
    rows = [packbits(pack_row([1 if white(x, y) else 0 for x in range(64)], 1, "<"))
            for y in range(40)]
    return write_tiff("<", [Image(base_entries(64, 40, 1, 1, 1, {
        270: (ASCII, "PackBits bilevel bands"), 278: (LONG, [10])}, compression=32773),
        strips(rows, 10))])


SAMPLES = {
    "multipage.tif": multipage,
    "grey16-be.tif": grey16_be,
    "tiled-rgb.tif": tiled_rgb,
    "palette4.tif": palette4,
    "bilevel-fill2.tif": bilevel_fill2,
    "rgb16-planar.tif": rgb16_planar,
    "orientations.tif": orientations,
    "packbits-grey.tif": packbits_grey,
    "packbits-bilevel.tif": packbits_bilevel,
    "lzw-rgb-predictor.tif": lzw_rgb_predictor,
    "lzw-grey16-tiled.tif": lzw_grey16_tiled,
}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    for name, make in SAMPLES.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
