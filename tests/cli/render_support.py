"""What the render tests share: running `qvhost render`, reading the PNGs it writes (stdlib
zlib; no image library), the pictures a viewer must show worked out from the samples a file
was made from, and files of any sample layout written sample by sample."""

import os
import struct
import subprocess
import tempfile
import zlib

import numpy as np

import cli_support as cli
from tiff_writer import LONG, SHORT, Strips, TiffWriter

# PNG colour types and their channels: grey, RGB, indexed, grey and alpha, RGBA.
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# The depths PNG allows for each colour type.
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}


class Png:
    """A decoded PNG: samples (height, width, channels) as stored (uint16 at 16 bits, indices
    for an indexed picture), its depth, its colour type and its palette ((entries, 3) or None)."""

    def __init__(self, samples, depth, colour, palette):
        self.samples, self.depth, self.colour, self.palette = samples, depth, colour, palette

    def eight_bit(self):
        """The picture as 8-bit channels, as a viewer shows it: palettes looked up, n-bit
        values as v x 255 / (2^n - 1), 16 bits their high byte."""
        if self.colour == 3:
            return self.palette[self.samples[:, :, 0]]
        if self.depth == 16:
            return (self.samples >> 8).astype(np.uint8)
        top = (1 << self.depth) - 1
        return (self.samples.astype(np.uint32) * 255 // top).astype(np.uint8)


def unfilter(raw, height, stride, bpp):
    """The rows of the image data behind their filter bytes, as (height, stride) bytes."""
    out = np.zeros((height, stride), np.int32)
    previous = np.zeros(stride, np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        if kind == 2:
            row = (row + previous) & 255
        elif kind != 0:  # Sub, Average, Paeth: byte by byte
            row = row.copy()
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                up, corner = previous[i], previous[i - bpp] if i >= bpp else 0
                if kind == 1:
                    row[i] = (row[i] + left) & 255
                elif kind == 3:
                    row[i] = (row[i] + (left + up) // 2) & 255
                else:
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                    row[i] = (row[i] + pred) & 255
        out[y] = row
        previous = row
    return out.astype(np.uint8)


def pngcheck(path):
    """pngcheck's verdict on a file: it must find nothing wrong."""
    checked = subprocess.run(["pngcheck", "-q", path], capture_output=True, text=True)
    assert checked.returncode == 0, f"pngcheck {path}: {checked.stdout}{checked.stderr}"


def decode_png(path):
    """Any non-interlaced PNG of the project's writer or the references, chunk CRCs checked."""
    data = cli.read_bytes(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, header, palette = 8, b"", None, None
    while at < len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + size]
        assert zlib.crc32(kind + body) == struct.unpack_from(">I", data, at + 8 + size)[0]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = np.frombuffer(body, np.uint8).reshape(-1, 3)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    width, height, depth, colour, _, _, interlace = header
    assert interlace == 0 and depth in DEPTHS[colour], header
    assert (colour == 3) == (palette is not None), "a palette where there is no indexed picture"
    channels = CHANNELS[colour]
    stride = (width * channels * depth + 7) // 8
    rows = unfilter(zlib.decompress(idat), height, stride, max(1, channels * depth // 8))
    if depth == 16:
        samples = rows.view(">u2").astype(np.uint16)
    elif depth == 8:
        samples = rows
    else:
        bits = np.unpackbits(rows, axis=1)[:, :width * depth].reshape(height, width, depth)
        samples = (bits.astype(np.uint8) * (1 << np.arange(depth - 1, -1, -1))).sum(-1)
        samples = samples.astype(np.uint8)
    samples = samples.reshape(height, width, channels)
    if colour == 3:
        assert int(samples.max()) < len(palette), "an index beyond the palette"
    return Png(samples, depth, colour, palette)


def read_png(path):
    """A PNG's samples at its depth: (height, width, channels), uint16 at 16 bits."""
    return decode_png(path).samples


def render(case, path, *args):
    """Runs `qvhost render path --out DIR args`: (result, DIR); DIR lives as long as case."""
    folder = tempfile.TemporaryDirectory()
    case.addCleanup(folder.cleanup)
    out = os.path.join(folder.name, "out")
    result = cli.run("render", path, "--out", out, *args)
    for name in os.listdir(out) if os.path.isdir(out) else ():
        pngcheck(os.path.join(out, name))
    return result, out


def pages_file(sides, rows_per_strip=16):
    """One 8-bit grey page per side (side x side, random samples, strips of rows_per_strip)."""
    rng = np.random.default_rng(5)
    t = TiffWriter()
    for side in sides:
        data = rng.integers(0, 256, side * side, dtype=np.uint8).tobytes()
        rows = min(rows_per_strip, side)
        strips = [t.blob(data[at:at + rows * side]) for at in range(0, len(data), rows * side)]
        t.directory((254, LONG, [2]), (256, SHORT, [side]), (257, SHORT, [side]),
                    (258, SHORT, [8]), (262, SHORT, [1]), (273, LONG, Strips(*strips)),
                    (278, SHORT, [rows]), (279, LONG, [len(data[at:at + rows * side])
                                                      for at in range(0, len(data), rows * side)]))
    return t.bytes()


def write_temp(case, name, data):
    folder = tempfile.TemporaryDirectory()
    case.addCleanup(folder.cleanup)
    path = os.path.join(folder.name, name)
    with open(path, "wb") as stream:
        stream.write(data)
    return path


# ---- What a viewer shows ----

def picture_depth(bits, photometric, alpha=None, eight_bit=False):
    """The PNG depth an image's picture keeps: grey and palettes of 1, 2, 4, 8 bits as they are,
    grey and colour up to 8 bits at 8, deeper at 16; everything at 8 with --eight-bit."""
    if eight_bit or (photometric == 3 and (alpha or bits not in (1, 2, 4, 8))):
        return 8
    if photometric in (0, 1, 3) and not alpha and bits in (1, 2, 4, 8):
        return bits
    return 8 if bits <= 8 else 16


def scale(values, bits, depth):
    """n-bit samples at a depth: as they are at their own depth, 16 bits their high byte at 8,
    32 bits their high 8 or 16, others v x (2^depth - 1) / (2^n - 1) rounded."""
    values = values.astype(np.uint64)
    if bits == depth:
        return values
    if bits == 32 or (bits == 16 and depth == 8):
        return values >> (bits - depth)
    top, most = (1 << bits) - 1, (1 << depth) - 1
    return (values * most + top // 2) // top


def eight_bit(values, bits):
    """n-bit samples as 8 bits, as --eight-bit shows them."""
    return scale(values, bits, 8).astype(np.uint8)


def expected_picture(samples, bits, photometric, alpha=None, colormap=None, eight_bit=False):
    """The picture of (height, width, samples) stored values at its PNG depth (indices for an
    indexed picture). alpha: None, 1 (associated) or 2 (unassociated), the sample after the
    colour; colormap: (3, 2^bits) entries."""
    samples = samples.astype(np.uint64)
    depth = picture_depth(bits, photometric, alpha, eight_bit)
    top = (1 << depth) - 1
    if photometric == 3:
        index = samples[:, :, 0].astype(np.intp)
        if not eight_bit and not alpha:
            return index[:, :, None].astype(np.uint8)
        colour = np.stack([np.asarray(colormap[c])[index] >> 8 for c in range(3)], -1)
        colour, base = colour.astype(np.uint64), 1
    elif photometric == 5:
        most = (1 << bits) - 1
        white = most - samples[:, :, 3]
        rgb = ((most - samples[:, :, :3]) * white[:, :, None] + most // 2) // most
        colour, base = scale(rgb, bits, depth), 4
    else:
        base = 3 if photometric == 2 else 1
        colour = scale(samples[:, :, :base], bits, depth)
        if photometric == 0:
            colour = top - colour
    dtype = np.uint16 if depth == 16 else np.uint8
    if alpha is None:
        return colour.astype(dtype)
    a = scale(samples[:, :, base:base + 1], bits, depth)
    if alpha == 1:
        divided = np.minimum(top, (colour * top + a // 2) // np.maximum(a, 1))
        colour = np.where(a == 0, 0, divided)
    return np.concatenate([colour, a], -1).astype(dtype)


# ---- Files of any layout, written sample by sample ----

def pack_row(values, bits, order):
    """One stored row: 16- and 32-bit samples in the byte order, others packed from the high
    bit whatever the byte order, padded to a byte."""
    values = [int(v) for v in values]
    if bits in (8, 16, 32):
        code = {8: "B", 16: "H", 32: "I"}[bits]
        return struct.pack(f"{order}{len(values)}{code}", *values)
    number, count = 0, len(values) * bits
    for v in values:
        number = (number << bits) | v
    pad = -count % 8
    return (number << pad).to_bytes((count + pad) // 8, "big")


def layout_file(samples, bits, photometric, planar=1, tile=None, rows_per_strip=7, order="<",
                extra=None, colormap=None, compression=1, encode=None, tail=()):
    """A one-image file of samples (height, width, count), uncompressed unless encode (bytes
    to bytes) is given; tile (width, length) for tiles, whose parts beyond the image are 0."""
    height, width, count = samples.shape
    planes = [samples] if planar == 1 else [samples[:, :, s:s + 1] for s in range(count)]
    blocks = []
    for plane in planes:
        if tile:
            tw, tl = tile
            for ty in range(0, height, tl):
                for tx in range(0, width, tw):
                    part = np.zeros((tl, tw, plane.shape[2]), samples.dtype)
                    inside = plane[ty:ty + tl, tx:tx + tw]
                    part[:inside.shape[0], :inside.shape[1]] = inside
                    blocks.append(b"".join(pack_row(r.ravel(), bits, order) for r in part))
        else:
            for y in range(0, height, rows_per_strip):
                blocks.append(b"".join(pack_row(r.ravel(), bits, order)
                                       for r in plane[y:y + rows_per_strip]))
    if encode:
        blocks = [encode(b) for b in blocks]
    t = TiffWriter(order)
    ids = [t.blob(b) for b in blocks]
    entries = [(256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [bits] * count),
               (259, SHORT, [compression]), (262, SHORT, [photometric]), (277, SHORT, [count]),
               (284, SHORT, [planar])]
    if tile:
        entries += [(322, SHORT, [tile[0]]), (323, SHORT, [tile[1]]), (324, LONG, Strips(*ids)),
                    (325, LONG, [len(b) for b in blocks])]
    else:
        entries += [(273, LONG, Strips(*ids)), (278, SHORT, [rows_per_strip]),
                    (279, LONG, [len(b) for b in blocks])]
    if extra is not None:
        entries.append((338, SHORT, [extra]))
    if colormap is not None:
        entries.append((320, SHORT, [int(v) for v in np.asarray(colormap).ravel()]))
    entries += list(tail)
    t.directory(*sorted(entries, key=lambda e: e[0]))
    return t.bytes()
