"""What the render tests share: running `qvhost render`, reading the PNGs it writes (stdlib
zlib; no image library), the pictures a viewer must show worked out from the samples a file
was made from, and files of any sample layout written sample by sample."""

import os
import struct
import tempfile
import zlib

import numpy as np

import cli_support as cli
from tiff_writer import LONG, SHORT, Strips, TiffWriter

# PNG colour types by channel count and back.
CHANNELS = {0: 1, 4: 2, 2: 3, 6: 4}


def read_png(path):
    """An 8-bit PNG as a (height, width, channels) uint8 array."""
    data = cli.read_bytes(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, header = 8, b"", None
    while at < len(data):
        size, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + size]
        assert zlib.crc32(kind + body) == struct.unpack_from(">I", data, at + 8 + size)[0]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0, header
    channels = CHANNELS[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    out = np.zeros((height, stride), np.int32)
    previous = np.zeros(stride, np.int32)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = np.frombuffer(raw, np.uint8, stride, y * (stride + 1) + 1).astype(np.int32)
        if kind == 0:
            pass
        elif kind == 2:
            row = (row + previous) & 255
        else:  # Sub, Average, Paeth: byte by byte
            row = row.copy()
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                up, corner = previous[i], previous[i - channels] if i >= channels else 0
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
    return out.reshape(height, width, channels).astype(np.uint8)


def render(case, path, *args):
    """Runs `qvhost render path --out DIR args`: (result, DIR); DIR lives as long as case."""
    folder = tempfile.TemporaryDirectory()
    case.addCleanup(folder.cleanup)
    out = os.path.join(folder.name, "out")
    return cli.run("render", path, "--out", out, *args), out


def write_temp(case, name, data):
    folder = tempfile.TemporaryDirectory()
    case.addCleanup(folder.cleanup)
    path = os.path.join(folder.name, name)
    with open(path, "wb") as stream:
        stream.write(data)
    return path


# ---- What a viewer shows ----

def eight_bit(values, bits):
    """n-bit samples as 8 bits: v x 255 / (2^n - 1) rounded; 16 and 32 bits their high byte."""
    values = values.astype(np.uint64)
    if bits in (16, 32):
        return (values >> (bits - 8)).astype(np.uint8)
    top = (1 << bits) - 1
    return ((values * 255 + top // 2) // top).astype(np.uint8)


def expected_picture(samples, bits, photometric, alpha=None, colormap=None):
    """The picture of (height, width, samples) stored values. alpha: None, 1 (associated) or
    2 (unassociated), the sample after the colour; colormap: (3, 2^bits) entries."""
    samples = samples.astype(np.uint64)
    if photometric == 3:
        index = samples[:, :, 0].astype(np.intp)
        colour = np.stack([np.asarray(colormap[c])[index] >> 8 for c in range(3)], -1)
        colour, base = colour.astype(np.uint8), 1
    elif photometric == 5:
        top = (1 << bits) - 1
        white = top - samples[:, :, 3]
        rgb = ((top - samples[:, :, :3]) * white[:, :, None] + top // 2) // top
        colour, base = eight_bit(rgb, bits), 4
    else:
        base = 3 if photometric == 2 else 1
        colour = eight_bit(samples[:, :, :base], bits)
        if photometric == 0:
            colour = 255 - colour
    if alpha is None:
        return colour
    a = eight_bit(samples[:, :, base:base + 1], bits)
    if alpha == 1:
        wide = colour.astype(np.uint32)
        divided = np.minimum(255, (wide * 255 + a // 2) // np.maximum(a, 1))
        colour = np.where(a == 0, 0, divided).astype(np.uint8)
    return np.concatenate([colour, a], -1)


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
