"""Pictures whose headers mislead: Windows' codecs decode such a picture whole before they tell
its size, so a viewer that hands one on spends its memory."""

import io
import struct

from PIL import Image

# A viewer that opens a hostile file may take no more than this above its peak with a valid one,
# on the same platform.
HOSTILE_MEMORY = 256 << 20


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
