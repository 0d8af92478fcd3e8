"""What `qvhost info --json` must report for a TIFF file, worked out from the file's bytes.

An independent, struct-based reading of the file that follows the module's documented rules:
the tag vocabulary with its accepted types and counts, the directory reader's refusals (sizes
are computed without wrapping, and a directory whose sizes do not fit in 32 bits fails), the
chain that ends at a repeated directory offset, the defaults of absent fields, the shaping of
getInfo answers (compression texts, colormap normalisation, orientation codes,
RowsPerStrip/TileLength clamped to ImageLength, ...), the page walk by NewSubfileType, and the
host's own block and row rules. Nothing here comes from running the module.

`expected_description(path)` gives the JSON object (minus "file", "module" and "analyzer") or
raises Refused (the module must not open the file, `rule` says why) or Undetermined (the file
reaches a case whose outcome this model leaves open; the tests avoid such files).
"""

import hashlib
import struct

U32 = 0xFFFFFFFF
BYTE, ASCII, SHORT, LONG, RATIONAL = 1, 2, 3, 4, 5
TYPE_SIZES = {0: 1, 1: 1, 2: 1, 3: 2, 4: 4, 5: 8}
# TIFF 6.0 types 6 to 12 (SBYTE .. DOUBLE): no tag accepts them, yet their data counts when the
# byte count of a compressed strip is estimated from the file size; other types count 0 there.
OTHER_TYPE_SIZES = {6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8}

# The tag vocabulary, one row per accepted type, in table order: (tag, count, type, field bit).
# A count of -1 means any count (checked elsewhere). Tags with a LONG and a SHORT row have the
# LONG row first; ExtraSamples has SHORT before BYTE.
ROWS = [
    (254, 1, LONG, 5), (254, 1, SHORT, 5), (255, 1, SHORT, 5),
    (256, 1, LONG, 0), (256, 1, SHORT, 0), (257, 1, LONG, 0), (257, 1, SHORT, 0),
    (258, -1, SHORT, 6), (259, -1, SHORT, 7), (262, 1, SHORT, 8), (263, 1, SHORT, 9),
    (266, 1, SHORT, 10), (269, -1, ASCII, 11), (270, -1, ASCII, 12), (271, -1, ASCII, 13),
    (272, -1, ASCII, 14), (273, -1, LONG, 27), (273, -1, SHORT, 27), (274, 1, SHORT, 15),
    (277, 1, SHORT, 16), (278, 1, LONG, 17), (278, 1, SHORT, 17), (279, -1, LONG, 26),
    (279, -1, SHORT, 26), (280, -1, SHORT, 18), (281, -1, SHORT, 19), (282, 1, RATIONAL, 3),
    (283, 1, RATIONAL, 3), (284, 1, SHORT, 20), (285, -1, ASCII, 21), (286, 1, RATIONAL, 4),
    (287, 1, RATIONAL, 4), (292, 1, LONG, 22), (292, 1, SHORT, 22), (293, 1, LONG, 23),
    (293, 1, SHORT, 23), (296, 1, SHORT, 24), (297, 2, SHORT, 25), (305, -1, ASCII, 33),
    (306, -1, ASCII, 31), (315, -1, ASCII, 30), (316, -1, ASCII, 32), (317, 1, SHORT, 29),
    (320, -1, SHORT, 28), (321, 2, SHORT, 41), (322, 1, LONG, 1), (322, 1, SHORT, 1),
    (323, 1, LONG, 1), (323, 1, SHORT, 1), (324, -1, LONG, 43), (325, -1, LONG, 42),
    (325, -1, SHORT, 42), (326, 1, LONG, 35), (326, 1, SHORT, 35), (327, 1, SHORT, 36),
    (328, 1, LONG, 37), (328, 1, SHORT, 37), (338, 1, SHORT, 44), (338, 1, BYTE, 44),
    (32995, 1, SHORT, 34), (32996, -1, SHORT, 38), (32997, 1, LONG, 39), (32997, 1, SHORT, 39),
    (32998, 1, LONG, 40), (32998, 1, SHORT, 40),
]
BIT = {tag: bit for tag, _, _, bit in ROWS}
TEXT_TAGS = (269, 270, 271, 272, 285, 305, 306, 315, 316)
# Tags stored while the entries are first walked, so that the layout sees them in any order.
FIRST_PASS = (256, 257, 277, 278, 284, 322, 323, 338, 32997, 32998)
OFFSET_TAGS = (273, 279, 324, 325)

# The keys the host asks for, in its order.
INFO_KEYS = [254, 255, 256, 257, 258, 259, 262, 263, 266, 269, 270, 271, 272, 273, 274, 277,
             278, 279, 280, 281, 282, 283, 284, 285, 286, 287, 292, 293, 296, 297, 305, 306,
             315, 316, 317, 320, 321, 322, 323, 324, 325, 326, 327, 328, 338, 16642, 16650,
             16668, 16884, 16890]
# getFieldDefaulted gives these when the directory lacks them.
DEFAULTED = (254, 258, 263, 266, 274, 277, 278, 280, 281, 284, 293, 296, 317)
# TIFF Orientation 1..8 as the host's transform code (bit 1 mirror left-right, bit 2 top-bottom,
# bit 4 then swap rows and columns).
ORIENTATION_CODES = {1: 0, 2: 1, 3: 3, 4: 2, 5: 4, 6: 6, 7: 7, 8: 5}


class Refused(Exception):
    """The module must refuse the directory; `rule` names the reason."""

    def __init__(self, rule, detail=""):
        super().__init__(f"{rule}: {detail}" if detail else rule)
        self.rule = rule


class Undetermined(Exception):
    """The file reaches a case this model does not settle."""


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Directory:
    """The values of one directory as the module holds them after reading it."""

    def __init__(self):
        self.value = {
            254: 0, 256: 0, 257: 0, 32997: 1, 322: U32, 323: U32, 32998: 1, 258: 1, 32996: 0,
            259: 1, 262: 0, 263: 1, 266: 1, 274: 1, 277: 1, 317: 1, 278: U32, 280: 0, 281: 0,
            282: 0.0, 283: 0.0, 296: 2, 284: 0, 286: 0.0, 287: 0.0, 292: 0, 293: 0,
            297: (0, 0), 32995: 0, 327: 0, 328: 0, 326: 0, 321: (0, 0), 338: 0,
        }
        for tag in TEXT_TAGS:
            self.value[tag] = None
        self.colormap = None          # (red, green, blue), each of `len` entries
        self.bits = {BIT[259]}        # fields present; Compression is present from the start
        self.tiled = False
        self.strip_offsets = None
        self.strip_byte_counts = None
        self.strips_per_image = 0
        self.n_strips = 0
        self.offset = 0               # where the directory lies in the file

    def has(self, tag):
        return BIT[tag] in self.bits

    def set(self, tag, x):
        """setField: store with the documented checks; False when refused."""
        v = self.value
        if tag in (254, 258, 259, 262, 263, 317, 327, 328, 338, 32995, 280, 281):
            v[tag] = x & 0xFFFF
        elif tag == 266:
            if x not in (1, 2):
                return False
            v[tag] = x
        elif tag == 274:
            if 1 <= x <= 8:
                v[tag] = x
        elif tag == 277:
            if not 1 <= x <= 4:
                return False
            v[tag] = x
        elif tag == 284:
            if x not in (1, 2):
                return False
            v[tag] = x
        elif tag == 296:
            if not 1 <= x <= 3:
                return False
            v[tag] = x
        elif tag == 32996:
            if x > 3:
                return False
            v[tag] = x
        elif tag in (256, 257, 292, 293, 326, 32997):
            v[tag] = x
        elif tag == 278:
            if x == 0:
                return False
            v[278] = x
            v[323] = x
            v[322] = v[256]
        elif tag in (322, 323):
            if x & 7:
                return False
            v[tag] = x
            self.tiled = True
        elif tag == 32998:
            if x == 0:
                return False
            v[tag] = x
        elif tag in (282, 283, 286, 287):
            v[tag] = float32(x)
        elif tag in TEXT_TAGS or tag in (297, 321):
            v[tag] = x
        elif tag == 320:
            self.colormap = x
        else:
            return False
        self.bits.add(BIT[tag])
        return True


class Entry:
    def __init__(self, tag, typ, count, raw):
        self.tag, self.type, self.count, self.raw = tag, typ, count, raw


class FileBytes:
    def __init__(self, data):
        self.data = data
        if data[:2] == b"II":
            self.e = "<"
        elif data[:2] == b"MM":
            self.e = ">"
        else:
            self.e = None

    def u16(self, at):
        return struct.unpack_from(self.e + "H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from(self.e + "I", self.data, at)[0]

    def readable(self, at, size):
        return at + size <= len(self.data)

    # Entry values ---------------------------------------------------------------------------
    def offset_of(self, entry):
        return struct.unpack(self.e + "I", entry.raw)[0]

    def in_entry_value(self, entry):
        """The first value of a one-value BYTE, SHORT or LONG entry."""
        if entry.type == BYTE:
            return entry.raw[0]
        if entry.type == SHORT:
            return struct.unpack_from(self.e + "H", entry.raw)[0]
        return struct.unpack(self.e + "I", entry.raw)[0]

    def entry_data(self, entry):
        """The out-of-line value bytes, or None when they lie beyond the file."""
        size = entry.count * TYPE_SIZES[entry.type]
        at = self.offset_of(entry)
        if size == 0 or not self.readable(at, size):
            return None
        return self.data[at:at + size]

    def shorts(self, entry):
        if entry.count > 2:
            data = self.entry_data(entry)
            return None if data is None else list(struct.unpack(f"{self.e}{entry.count}H", data))
        return list(struct.unpack(self.e + "2H", entry.raw))[:entry.count]

    def longs(self, entry):
        if entry.count == 1:
            return [self.offset_of(entry)]
        data = self.entry_data(entry)
        return None if data is None else list(struct.unpack(f"{self.e}{entry.count}I", data))

    def text(self, entry):
        if entry.count > 4:
            data = self.entry_data(entry)
            if data is None:
                return None
        else:
            data = entry.raw[:entry.count]
        return data.split(b"\0", 1)[0].decode("latin-1")

    def rational(self, entry):
        at = self.offset_of(entry)
        if not self.readable(at, 8):
            return 1.0
        num, den = struct.unpack_from(self.e + "2I", self.data, at)
        return 1.0 if den == 0 else num / den


def number_of_tiles(v):
    extents = []
    for tile, image in ((322, 256), (323, 257), (32998, 32997)):
        extents.append(v[image] if v[tile] == U32 else v[tile])
    if 0 in extents:
        return 0
    n = 1
    for extent, image in zip(extents, (256, 257, 32997)):
        n *= -(-v[image] // extent)
    if n > U32:
        raise Refused("size beyond 32 bits", f"{n} tiles")
    return n


def read_directory(f, at):
    """One directory at file offset `at`: (Directory, next offset); raises Refused."""
    if not f.readable(at, 2):
        raise Refused("directory unreadable", f"entry count at {at} beyond the file")
    n = f.u16(at)
    if not f.readable(at + 2, 12 * n):
        raise Refused("directory unreadable", f"{n} entries at {at} beyond the file")
    entries = []
    for i in range(n):
        e = at + 2 + 12 * i
        entries.append(Entry(f.u16(e), f.u16(e + 2), f.u32(e + 4), f.data[e + 8:e + 12]))
    end = at + 2 + 12 * n
    nxt = f.u32(end) if f.readable(end, 4) else 0

    d = Directory()
    d.offset = at
    d.set(284, 1)
    v = d.value

    # First pass: vocabulary, types and counts, the layout tags.
    p = 0
    for entry in entries:
        if entry.tag < ROWS[p][0]:
            p = 0
        while p < len(ROWS) and ROWS[p][0] < entry.tag:
            p += 1
        if p == len(ROWS) or ROWS[p][0] != entry.tag:
            entry.tag = 0  # not in the vocabulary: dropped
            p = 0
            continue
        while ROWS[p][2] != entry.type:
            p += 1
            if p == len(ROWS) or ROWS[p][0] != entry.tag:
                raise Refused("type not accepted", f"tag {entry.tag} type {entry.type}")
        if ROWS[p][1] != -1 and entry.count != ROWS[p][1]:
            raise Refused("wrong count", f"tag {entry.tag} count {entry.count}")
        if entry.tag in FIRST_PASS:
            store_entry(f, d, entry)
        elif entry.tag in OFFSET_TAGS:
            d.bits.add(BIT[entry.tag])

    # Layout.
    if not d.has(256):
        raise Refused("no image dimensions")
    if d.has(322):
        if v[32997] == 0:
            raise Refused("tiled with ImageDepth 0")
        d.tiled = True
        d.strips_per_image = number_of_tiles(v)
    else:
        d.tiled = False
        rps, length = v[278], v[257]
        if rps == U32:
            d.strips_per_image = 1 if length else 0
        else:
            d.strips_per_image = -(-length // rps)
        v[322], v[323] = v[256], rps
    d.n_strips = d.strips_per_image * (v[277] if v[284] == 2 else 1)
    if d.n_strips * 4 > U32:
        raise Refused("size beyond 32 bits", f"{d.n_strips} strips or tiles")
    samples = v[277] if v[284] == 1 else 1
    if v[258] * v[256] * samples > U32:
        raise Refused("size beyond 32 bits", "row size in bits")
    if d.n_strips > 0 and not (d.has(273) or d.has(324)):
        raise Refused("no strip offsets", f"{d.n_strips} strips or tiles without offsets")

    # Second pass.
    for entry in entries:
        tag = entry.tag
        if tag == 0 or tag in FIRST_PASS:
            continue
        if tag == 255:
            sub = f.in_entry_value(entry)
            d.set(254, 1 if sub == 2 else 2 if sub == 3 else 0)
        elif tag == 259 and entry.count == 1:
            d.set(259, f.in_entry_value(entry))
        elif tag in (258, 259, 32996) or (tag in (280, 281) and entry.count > 1):
            if entry.count != v[277]:
                raise Refused("per-sample count", f"tag {tag} count {entry.count}")
            values = f.shorts(entry)
            if values is None:
                raise Refused("entry unreadable", f"tag {tag}")
            if any(x != values[0] for x in values):
                raise Refused("per-sample values differ", f"tag {tag}")
            if not d.set(tag, values[0]):
                raise Refused("value refused", f"tag {tag} value {values[0]}")
        elif tag in OFFSET_TAGS:
            if entry.count != d.n_strips:
                raise Refused("offset count", f"tag {tag}: {entry.count} values, "
                              f"{d.n_strips} strips or tiles")
            values = f.shorts(entry) if entry.type == SHORT else f.longs(entry)
            if values is None:
                raise Refused("entry unreadable", f"tag {tag}")
            if tag in (273, 324):
                d.strip_offsets = values
            else:
                d.strip_byte_counts = values
        elif tag in (297, 321):
            d.value[tag] = tuple(f.shorts(entry))
            d.bits.add(BIT[tag])
        elif tag == 320:
            if v[258] > 16:
                raise Refused("colormap beyond 16 bits", f"BitsPerSample {v[258]}")
            n = 1 << v[258]
            if entry.count != 3 * n:
                raise Refused("colormap count", f"{entry.count} values, BitsPerSample "
                              f"{v[258]} needs {3 * n}")
            values = f.shorts(entry)
            if values is None:
                raise Refused("entry unreadable", "ColorMap")
            d.set(320, (values[:n], values[n:2 * n], values[2 * n:]))
        else:
            store_entry(f, d, entry)

    # Byte counts.
    if not (d.has(279) or d.has(325)):
        if d.n_strips > 1:
            raise Refused("no byte counts", f"{d.n_strips} strips or tiles")
        estimate_strip_bytes(f, d, entries)
    elif d.n_strips == 1 and d.strip_byte_counts[0] == 0:
        estimate_strip_bytes(f, d, entries)

    if not d.has(281):
        v[281] = U32 if v[258] >= 32 else (1 << v[258]) - 1
    return d, nxt


def store_entry(f, d, entry):
    if entry.count == 0:
        raise Refused("empty entry", f"tag {entry.tag}")
    if entry.type in (BYTE, SHORT, LONG):
        if entry.count != 1:
            raise Undetermined(f"tag {entry.tag} with {entry.count} values")
        value = f.in_entry_value(entry)
    elif entry.type == RATIONAL:
        value = f.rational(entry)
    else:
        value = f.text(entry)
        if value is None:
            raise Refused("entry unreadable", f"text tag {entry.tag}")
    if not d.set(entry.tag, value):
        raise Refused("value refused", f"tag {entry.tag} value {value}")


def estimate_strip_bytes(f, d, entries):
    v = d.value
    if v[259] == 1:
        value = ((v[277] * v[258] * v[256] + 7) // 8) * v[257]
        if value > U32:
            raise Refused("size beyond 32 bits", "estimated byte count")
    else:
        sizes = [e.count * TYPE_SIZES.get(e.type, OTHER_TYPE_SIZES.get(e.type, 0))
                 for e in entries]
        used = 14 + 12 * len(entries) + sum(s for s in sizes if s > 4)
        size = len(f.data)
        value = max(size - used, 0)
        if d.strip_offsets and d.strip_offsets[0] + value > size:
            value = max(size - d.strip_offsets[0], 0)
    d.strip_byte_counts = [value]
    d.bits.add(BIT[279])
    if not d.has(278):
        v[278] = v[257]


def read_chain(data):
    """The directories the module can reach: [Directory], stopping at the first it refuses.

    Raises Refused when the file itself is not opened (header, first directory)."""
    f = FileBytes(data)
    if f.e is None or len(data) < 8:
        raise Refused("not a TIFF header")
    if f.u16(2) != 42:
        raise Refused("version not 42")
    at = f.u32(4)
    if at == 0:
        raise Refused("no first directory")
    dirs, seen = [], set()
    while at != 0 and at not in seen:  # an offset met before ends the chain
        seen.add(at)
        try:
            d, at = read_directory(f, at)
        except Refused:
            if not dirs:
                raise
            break
        dirs.append(d)
    return f, dirs


# getInfo shaping ----------------------------------------------------------------------------

def compression_text(d):
    v = d.value
    suffix = " LSB-TO-MSB" if d.has(266) and v[266] == 2 else ""
    c = v[259]
    if c == 1:
        name = "UNCOMPRESSED"
    elif c == 2:
        name = "CCITT G3 1D BYTE-ALIGN"
    elif c == 3:
        g3 = v[292] if d.has(292) else 0
        name = "UNSUPPORTED" if g3 & 1 else "CCITT G3 1D EOL LEAD-EOL"
    elif c == 4:
        name = "CCITT G4 2D"
    elif c == 5:
        name = "TIFF LZW"
        if d.has(317) and v[317] == 2:
            suffix += " PREDICTOR"
    elif c == 32771:
        name = "UNSUPPORTED"
    elif c == 32773:
        name = "MACPAINT PACKBITS"
    else:
        return None
    return name + suffix


def colormap_answer(d):
    """The 3 x 2^BitsPerSample entries handed out, or None when not answered."""
    bps = d.value[258]
    if d.colormap is None or bps > 8 or len(d.colormap[0]) != 1 << bps:
        return None
    entries = [x for channel in d.colormap for x in channel]
    if all(x < 256 for x in entries):
        entries = [x * 256 for x in entries]
    return entries


def answer(d, key, page_count):
    """(answered, value) for getInfo(key) on this directory, before the host's formatting."""
    v = d.value
    if key == 259:
        text = compression_text(d)
        return text is not None, text
    if key == 274:
        return d.has(274), ORIENTATION_CODES.get(v[274], 0)
    if key in (278, 323):
        asked = key if d.tiled else 278
        if not d.has(asked):
            return False, None
        return True, min(v[asked], v[257])
    if key == 279:
        present = d.has(325) if d.tiled else d.has(279)
        return present, d.strip_byte_counts
    if key == 296:
        return True, v[296]
    if key == 320:
        cmap = colormap_answer(d)
        return cmap is not None, cmap
    fixed = {16642: 16, 16650: 1, 16668: 2, 16884: 0 if d.tiled else 1, 16890: page_count}
    if key in fixed:
        return True, fixed[key]
    if key == 255:
        return d.has(255), 0  # present through the shared bit; nothing written
    if key in (273, 324):
        return d.has(key), d.strip_offsets
    if key == 325:
        return d.has(325), d.strip_byte_counts
    if key in (297, 321):
        return d.has(key), v[key][0]
    if key == 281 and not d.has(281):
        return True, v[281]
    if d.has(key) or key in DEFAULTED:
        return True, v[key]
    return False, None


def block_count(d, info):
    """The host's count of strips or tiles, from the answered geometry."""
    width, length = info.get("256", 0), info.get("257", 0)
    if info["16884"] == 0:
        tw, tl = info.get("322", 0), info.get("323", 0)
        if 0 in (width, length, tw, tl):
            return 0
        n = -(-width // tw) * -(-length // tl)
    elif length == 0:
        n = 0
    elif "278" not in info:
        n = 1
    else:
        n = -(-length // info["278"])
    if info.get("284", 1) == 2:
        n *= info.get("277", 1)
    return n


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def reverse_bits(data):
    return bytes(int(f"{b:08b}"[::-1], 2) for b in data)


def describe_image(f, d, page, reduced, page_count):
    info = {}
    arrays = {}
    for key in INFO_KEYS:
        answered, value = answer(d, key, page_count)
        if answered:
            if key in OFFSET_TAGS:
                arrays[key] = value
            info[str(key)] = value
    n = block_count(d, info)
    for key, values in arrays.items():
        if values is None:
            info[str(key)] = None
        else:
            if len(values) < n:
                raise Undetermined("the host would read past the module's array")
            info[str(key)] = list(values[:n])

    size = len(f.data)
    blocks = []
    counts = info.get("279")
    if counts is not None:
        for i in range(n):
            c = counts[i]
            if c > size:
                blocks.append({"bytes": c, "skipped": True})
            elif d.strip_offsets[i] + c <= size:
                at = d.strip_offsets[i]
                blocks.append({"bytes": c, "sha256": sha256(f.data[at:at + c])})
            else:
                blocks.append({"bytes": c, "error": True})
    image = {"page": page, "reduced": reduced, "compressed": d.value[259] != 1, "info": info,
             "blocks": blocks}

    text = info.get("259")
    if text is not None and text.startswith("UNCOMPRESSED") and info["16884"] == 1:
        image["rows"] = expected_rows(f, d, info)
    return image


def row_bytes(info):
    samples = info.get("277", 1) if info.get("284", 1) == 1 else 1
    return -(-(info.get("258", 1) * info.get("256", 0) * samples) // 8)


def expected_rows(f, d, info):
    """Rows 0..L-1 of sample 0, each at its strip's offset plus its place in the strip."""
    n = row_bytes(info)
    length = info.get("257", 0)
    size = len(f.data)
    if n * length > 4 * size + 4096:
        return {"rowBytes": n, "skipped": True}
    rps = d.value[278]
    reverse = d.value[258] == 1 and d.value[266] == 2
    digest = hashlib.sha256()
    read = 0
    for r in range(length):
        at = d.strip_offsets[r // rps] + (r % rps) * n
        if at + n > size:
            continue
        row = f.data[at:at + n]
        digest.update(reverse_bits(row) if reverse else row)
        read += 1
    return {"rowBytes": n, "read": read, "sha256": digest.hexdigest()}


def is_page(d):
    return bool(d.value[254] & 2)


def expected_description(path):
    """identify, opened, pageCount and images as `qvhost info --json` reports them."""
    with open(path, "rb") as stream:
        data = stream.read()
    identify = 2 if data[:2] in (b"II", b"MM") else 0
    try:
        f, dirs = read_chain(data)
    except Refused as refusal:
        refusal.identify = identify
        raise
    pages = sum(1 for d in dirs if is_page(d))
    page_count = pages if pages >= 2 else 1

    # Visits: the first directory, then each page that stepping forwards reaches.
    images = [describe_image(f, dirs[0], 1, False, page_count)]
    page = 1
    for d in dirs[1:]:
        if is_page(d):
            page += 1
            images.append(describe_image(f, d, page, False, page_count))
    # Then the first reduced-resolution directory, if any, as page 1 (back at the first).
    for d in dirs:
        if d.value[254] & 1:
            images.append(describe_image(f, d, 1, True, page_count))
            break
    return {"identify": identify, "opened": True, "pageCount": page_count, "images": images,
            "_directories": dirs}
