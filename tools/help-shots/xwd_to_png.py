"""Turns a 24/32-bit ZPixmap XWD dump of a virtual screen into a PNG (stdlib only)."""
import struct
import sys
import zlib


def main(source, target):
    data = open(source, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    bytes_per_line, red_mask, ncolors = fields[12], fields[14], fields[19]
    # A depth of 24 is stored in 32-bit units.
    if bytes_per_line < width * 4:
        raise SystemExit("xwd_to_png: nur 32-Bit-Punkte")
    offset = header_size + ncolors * 12
    little = fields[7] == 0  # byte order LSBFirst
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * 4]
        out = bytearray(b"\x00")
        for x in range(0, width * 4, 4):
            b0, b1, b2, b3 = line[x:x + 4]
            if little:
                pixel = b0 | b1 << 8 | b2 << 16 | b3 << 24
            else:
                pixel = b3 | b2 << 8 | b1 << 16 | b0 << 24
            if red_mask == 0xFF0000:
                out += bytes(((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255))
            else:
                out += bytes((pixel & 255, (pixel >> 8) & 255, (pixel >> 16) & 255))
        rows.append(bytes(out))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
