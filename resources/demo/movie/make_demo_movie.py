#!/usr/bin/env python3
"""Writes the demo site's movie "Demo.swf": a square that crosses a coloured stage and, on its
first frame, calls FSCommand("DelphiScript", "ShowMessage('...')") so that the console's script
bridge can be seen at work.

    python3 make_demo_movie.py <output file>
"""
import struct
import sys

TWIPS = 20
WIDTH, HEIGHT = 400, 300
FRAMES = 48


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in reversed(range(count)):
            self.bits.append((value >> i) & 1)

    def signed(self, value, count):
        self.put(value & ((1 << count) - 1), count)

    def data(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def signed_bits(*values):
    return max(max(abs(v) for v in values).bit_length() + 1, 1)


def rect(xmin, xmax, ymin, ymax):
    bits = Bits()
    n = signed_bits(xmin, xmax, ymin, ymax)
    bits.put(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        bits.signed(v, n)
    return bits.data()


def tag(code, body):
    if len(body) < 0x3F:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 0x3F, len(body)) + body


def rectangle_shape(shape_id, w, h, rgb):
    """DefineShape: a filled rectangle with its corner at (0, 0)."""
    body = struct.pack("<H", shape_id) + rect(0, w, 0, h)
    body += bytes([1, 0x00]) + bytes(rgb)  # one solid fill style
    body += bytes([0])  # no line styles
    bits = Bits()
    bits.put(1, 4)  # fill bits
    bits.put(0, 4)  # line bits
    # Style change: fill style 1, move to (0, 0).
    bits.put(0, 1)
    bits.put(0b00101, 5)  # new styles 0, line 0, fill1 1, fill0 0, move 1
    bits.put(1, 5)
    bits.signed(0, 1)
    bits.signed(0, 1)
    bits.put(1, 1)
    for dx, dy in ((w, 0), (0, h), (-w, 0), (0, -h)):
        n = signed_bits(dx, dy)
        bits.put(1, 1)  # edge
        bits.put(1, 1)  # straight
        bits.put(n - 2, 4)
        bits.put(0, 1)  # not a general line
        bits.put(1 if dx == 0 else 0, 1)  # vertical
        bits.signed(dy if dx == 0 else dx, n)
    bits.put(0, 6)  # end of shape
    return tag(2, body + bits.data())


def matrix(x, y):
    bits = Bits()
    bits.put(0, 1)  # no scale
    bits.put(0, 1)  # no rotation
    n = signed_bits(x, y)
    bits.put(n, 5)
    bits.signed(x, n)
    bits.signed(y, n)
    return bits.data()


def place(depth, character, x, y, move):
    flags = 0x04 | (0x01 if move else 0x02)
    body = bytes([flags]) + struct.pack("<H", depth)
    if not move:
        body += struct.pack("<H", character)
    return tag(26, body + matrix(x, y))


def do_action(actions):
    return tag(12, actions + b"\x00")


def get_url(url, target):
    payload = url.encode("utf-8") + b"\x00" + target.encode("utf-8") + b"\x00"
    return b"\x83" + struct.pack("<H", len(payload)) + payload


def goto_frame(index):
    return b"\x81" + struct.pack("<H", 2) + struct.pack("<H", index)


def movie():
    tags = tag(9, bytes([0x1F, 0x4E, 0x79]))  # background
    tags += rectangle_shape(1, WIDTH * TWIPS, 40 * TWIPS, (0xF2, 0xA9, 0x00))
    tags += rectangle_shape(2, 60 * TWIPS, 60 * TWIPS, (0xFF, 0xFF, 0xFF))
    tags += place(1, 1, 0, (HEIGHT - 40) * TWIPS, False)
    step = (WIDTH - 60) * TWIPS // (FRAMES - 1)
    for frame in range(FRAMES):
        x, y = frame * step, 100 * TWIPS
        tags += place(2, 2, x, y, frame > 0)
        if frame == 0:
            tags += do_action(get_url("FSCommand:DelphiScript",
                                      "ShowMessage('Ролик VORNA запущен: ' + DateTimeToStr(Now))"))
        if frame == FRAMES - 1:
            tags += do_action(goto_frame(1) + b"\x06")  # round again without the first frame
        tags += tag(1, b"")
    tags += tag(0, b"")
    header = rect(0, WIDTH * TWIPS, 0, HEIGHT * TWIPS) + struct.pack("<HH", 12 << 8, FRAMES)
    body = header + tags
    return b"FWS" + bytes([6]) + struct.pack("<I", 8 + len(body)) + body


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_demo_movie.py <output file>")
    with open(sys.argv[1], "wb") as out:
        out.write(movie())
