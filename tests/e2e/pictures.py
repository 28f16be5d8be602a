"""Pictures whose headers mislead: Windows' codecs decode such a picture whole before they tell
its size, so a viewer that hands one on spends its memory."""

import io
import struct
import zlib

from PIL import Image

# A viewer that opens a hostile file may take no more than this above its peak with a valid one,
# on the same platform.
HOSTILE_MEMORY = 256 << 20

# What a gallery thumbnail's or a scan cover's decode may hold at its peak, and the longest side
# of a square that it may have.
THUMBNAIL_DECODE = 128 << 20
THUMBNAIL_SIDE = 4096


def _coefficients(side, components):
    """The bytes of every coefficient of a square JPEG of full-resolution components: 128 for
    each block of 8 x 8 of each."""
    return components * ((side + 7) // 8) ** 2 * 128


# What one decode of a square of that side holds at its peak, by platform and the kind of picture
# that the writers below make, as the viewer counts it from the header. libjpeg holds a progressive
# JPEG's coefficients beside the picture; Windows' codec decodes a PNG or JPEG whole in its own
# format (8 bytes a pixel for a 16-bit RGBA PNG, 3 for RGB, 4 for inks) beside its coefficients,
# and converts all but inks through a second copy of that on its way to 4; Wine's heap adds a
# quarter of a byte a pixel.
DECODE_COST = {
    "linux": {
        "a 16-bit PNG": lambda side: side * side * 4,
        "a progressive 4:4:4 JPEG": lambda side: side * side * 4 + _coefficients(side, 3),
        "a progressive CMYK JPEG": lambda side: side * side * 4 + _coefficients(side, 4),
    },
    "windows": {
        "a 16-bit PNG": lambda side: side * side * (4 + 8 + 8) + side * side // 4,
        "a progressive 4:4:4 JPEG": lambda side: max(_coefficients(side, 3) + side * side * 3,
                                                     side * side * (4 + 3 + 3)) + side * side // 4,
        "a progressive CMYK JPEG": lambda side: _coefficients(side, 4) + side * side * 4 +
        side * side // 4,
    },
}


def largest_thumbnail_side(cost):
    """The largest square that a thumbnail's bounds accept, given what its decode costs: beside
    the pictures a codec holds a few rows, 64 bytes a column, and its tables."""
    side = 1
    while side < THUMBNAIL_SIDE and \
            cost(side + 1) + (side + 1) * 64 + (64 << 10) <= THUMBNAIL_DECODE:
        side += 1
    return side


def stray_byte_jpeg(width, height):
    """A small JPEG whose frame header claims these measures, behind a byte between two segments
    that the codecs pass over."""
    with io.BytesIO() as file:
        Image.new("RGB", (16, 16)).save(file, "JPEG")
        picture = file.getvalue()
    frame = picture.index(b"\xff\xc0")
    measures = height.to_bytes(2, "big") + width.to_bytes(2, "big")
    return picture[:frame] + b"\x07" + picture[frame:frame + 5] + measures + picture[frame + 9:]


def icon(width, height):
    """An icon that holds a PNG of these measures, in a few kilobytes a megapixel."""
    with io.BytesIO() as file:
        Image.new("L", (width, height)).save(file, "PNG")
        picture = file.getvalue()
    header = struct.pack("<HHH", 0, 1, 1)  # reserved, an icon, one picture
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(picture), len(header) + 16)
    return header + entry + picture


def deep_png(width, height, colour):
    """A 16-bit RGBA PNG of one opaque colour, which Windows' codec decodes at 8 bytes a pixel and
    converts through a second copy of that."""
    sample = b"".join(struct.pack(">H", value * 257) for value in (*colour, 255))
    compressor = zlib.compressobj(9)
    row = b"\0" + sample * width
    data = b"".join(compressor.compress(row) for _ in range(height)) + compressor.flush()

    def chunk(name, content):
        return struct.pack(">I", len(content)) + name + content + \
            struct.pack(">I", zlib.crc32(name + content))

    header = struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + \
        chunk(b"IEND", b"")


def progressive_jpeg(width, height, colour):
    """A progressive JPEG of one colour with every component at full resolution: libjpeg holds all
    its coefficients, 6 bytes a pixel, beside the picture."""
    with io.BytesIO() as file:
        Image.new("RGB", (width, height), colour).save(file, "JPEG", progressive=True,
                                                       subsampling=0)
        return file.getvalue()


def progressive_cmyk_jpeg(width, height, colour):
    """A progressive JPEG in inks of one colour: libjpeg holds all its coefficients, 8 bytes a
    pixel, beside the picture."""
    with io.BytesIO() as file:
        Image.new("RGB", (width, height), colour).convert("CMYK").save(file, "JPEG",
                                                                       progressive=True)
        return file.getvalue()
