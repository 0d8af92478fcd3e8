"""A small byte-level TIFF writer for the command-line tests: any tag, type and count, entries
in the order given, several directories, in either byte order."""

import struct

BYTE, ASCII, SHORT, LONG, RATIONAL = 1, 2, 3, 4, 5
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8}


class Strips:
    """Placeholder for an offsets entry: the offsets of blobs added with TiffWriter.blob."""

    def __init__(self, *blobs, shift=0):
        self.blobs, self.shift = blobs, shift


class TiffWriter:
    def __init__(self, order="<"):
        self.order = order
        self.data = bytearray((b"II" if order == "<" else b"MM")
                              + struct.pack(order + "HI", 42, 0))
        self.blobs = []
        self.directories = []

    def blob(self, data):
        """Stores bytes (strip or tile data) now; returns its index for Strips()."""
        if len(self.data) % 2:
            self.data += b"\0"
        self.blobs.append((len(self.data), len(data)))
        self.data += data
        return len(self.blobs) - 1

    def offset_of(self, index):
        return self.blobs[index][0]

    def directory(self, *entries):
        """entries: (tag, type, values) with values a list of numbers, bytes for ASCII,
        (numerator, denominator) pairs for RATIONAL, or Strips(...) for offsets; or
        (tag, type, count, raw4) for a literal 4-byte value field."""
        self.directories.append(entries)

    def _values(self, typ, values):
        o = self.order
        if isinstance(values, Strips):
            values = [self.blobs[i][0] + values.shift for i in values.blobs]
        if typ == ASCII:
            return len(values), bytes(values)
        if typ == RATIONAL:
            return len(values), b"".join(struct.pack(o + "II", n, d) for n, d in values)
        fmt = {BYTE: "B", SHORT: "H", LONG: "I"}[typ]
        return len(values), struct.pack(f"{o}{len(values)}{fmt}", *values)

    def bytes(self, first_offset=None):
        o = self.order
        out = bytearray(self.data)
        starts = []
        for entries in self.directories:
            if len(out) % 2:
                out += b"\0"
            starts.append(len(out))
            size = 2 + 12 * len(entries) + 4
            out += bytes(size)
            extra = bytearray()
            fields = []
            for entry in entries:
                if len(entry) == 4:
                    tag, typ, count, raw = entry
                    fields.append(struct.pack(o + "HHI", tag, typ, count) + raw)
                    continue
                tag, typ, values = entry
                count, packed = self._values(typ, values)
                if len(packed) <= 4:
                    field = packed + bytes(4 - len(packed))
                else:
                    at = starts[-1] + size + len(extra)
                    extra += packed + (b"\0" if len(packed) % 2 else b"")
                    field = struct.pack(o + "I", at)
                fields.append(struct.pack(o + "HHI", tag, typ, count) + field)
            start = starts[-1]
            out[start:start + 2] = struct.pack(o + "H", len(entries))
            out[start + 2:start + 2 + 12 * len(entries)] = b"".join(fields)
            out += extra
        for i, start in enumerate(starts):
            nxt = starts[i + 1] if i + 1 < len(starts) else 0
            at = start + 2 + 12 * len(self.directories[i])
            out[at:at + 4] = struct.pack(o + "I", nxt)
        first = starts[0] if first_offset is None else first_offset
        out[4:8] = struct.pack(o + "I", first)
        return bytes(out)
