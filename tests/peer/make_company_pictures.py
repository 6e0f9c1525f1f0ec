#!/usr/bin/env python3
"""Writes sample/company_pictures.json: the sample company's logo and
watermark as the stand-in server serves them (company pictures of the kinds
"logo" and "watermark"), and the label logo of the sample label producer
(kind "dlogo"). Plain PNGs drawn here, so nothing outside the
repository is needed; run it again after changing a picture."""

import base64
import json
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
COMPANY = 2000001
CUSTOMER = "10001"


def png(width, height, pixel):
    """A PNG (RGBA, 8 bits) of pixel(x, y) -> (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


# 5 x 7 letters for the watermark's word.
LETTERS = {
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
}


def logo():
    """240 x 80: a dark blue plate with a red-framed diamond and three bars."""
    navy, white, red = (18, 55, 79, 255), (255, 255, 255, 255), (200, 30, 30, 255)

    def pixel(x, y):
        # rounded corners of radius 12
        for cx, cy in ((12, 12), (227, 12), (12, 67), (227, 67)):
            if (x < 12 or x > 227) and (y < 12 or y > 67):
                if (x - cx) ** 2 + (y - cy) ** 2 > 144 and abs(x - cx) <= 12 and abs(y - cy) <= 12:
                    return (0, 0, 0, 0)
        d = abs(x - 40) + abs(y - 40)
        if d <= 28:
            return red if d >= 23 else white
        for top in (22, 36, 50):
            if top <= y < top + 8 and 80 <= x < (220 if top != 50 else 170):
                return white
        return navy

    return png(240, 80, pixel)


def watermark():
    """300 x 205: the word VZOR in a light, half-transparent grey."""
    word, scale = "VZOR", 10
    width, height = 300, 205
    text_w = len(word) * 6 * scale - scale
    left, top = (width - text_w) // 2, (height - 7 * scale) // 2

    def pixel(x, y):
        gx, gy = (x - left) // scale, (y - top) // scale
        if 0 <= gy < 7 and 0 <= gx < len(word) * 6 and x >= left and y >= top:
            letter, column = divmod(gx, 6)
            if column < 5 and LETTERS[word[letter]][gy][column] == "1":
                return (150, 150, 150, 90)
        return (0, 0, 0, 0)

    return png(width, height, pixel)


# The label producer of the sample data, with its label logo "<id>_dlogo.png".
LABEL_PRODUCER = 3897010


def label_logo():
    """160 x 60: a green plate with a white flask."""
    green, white = (20, 110, 60, 255), (255, 255, 255, 255)

    def pixel(x, y):
        if 20 <= x < 28 and 10 <= y < 26:
            return white
        if 26 <= y < 50 and abs(x - 24) <= (y - 26) // 2 + 4:
            return white
        for top in (16, 30):
            if top <= y < top + 8 and 56 <= x < 140:
                return white
        return green

    return png(160, 60, pixel)


def main():
    pictures = [
        {"kind": "logo", "lic": CUSTOMER, "file": f"{COMPANY}_logo.png", "png": logo()},
        {"kind": "watermark", "lic": CUSTOMER, "file": f"{COMPANY}_watermark.png", "png": watermark()},
        {"kind": "dlogo", "lic": CUSTOMER, "file": f"{LABEL_PRODUCER}_dlogo.png", "png": label_logo()},
    ]
    for p in pictures:
        p["png"] = base64.b64encode(p["png"]).decode("ascii")
    with open(os.path.join(HERE, "sample", "company_pictures.json"), "w", encoding="utf-8") as f:
        json.dump({"company_pictures": pictures}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
