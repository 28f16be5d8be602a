"""Finds a known text in a panel's pixels, by setting it in the same font and looking for that."""

import collections
import functools
import itertools

import numpy as np
from PIL import Image, ImageFilter, ImageFont

from harness import BUILD

Style = collections.namedtuple("Style", "weight size")
Sighting = collections.namedtuple("Sighting", "x y ink")  # its centre, and its strongest colour

OVERSAMPLING = 4  # set this much larger, a text is free of hinting
STEP = 2  # pixels between the places that are tried first

# Blank pixels that must surround a text, so that "Back" isn't found in "Back to the scene".
SIDE_MARGIN, TOP_MARGIN = 16, 2

# Blurred by BLUR pixels, two rasterisers' letters differ nowhere by this share of the contrast,
# and two different letters do.
BLUR = 1.5
TOLERANCE = 0.5

# Along a line, rasterisers drift apart: each piece this wide may lie up to DRIFT pixels off.
PIECE, DRIFT = 24, 2


def _blurred(picture):
    return np.asarray(picture.filter(ImageFilter.GaussianBlur(BLUR)), float)


@functools.cache
def _specimen(text, style):
    font = ImageFont.truetype(str(BUILD / f"deps/fonts/PlusJakartaSans-{style.weight}.ttf"),
                              style.size * OVERSAMPLING)
    mask = font.getmask(text)
    letters = Image.frombytes("L", mask.size, bytes(mask))
    x, y = SIDE_MARGIN * OVERSAMPLING, TOP_MARGIN * OVERSAMPLING
    padded = letters.crop((-x, -y, letters.width + x, letters.height + y))
    return _blurred(padded.reduce(OVERSAMPLING))


def _mismatch(patch, specimen):
    """The largest difference as a share of the contrast, whatever the two colours are."""
    ground = patch[0, 0]
    scale = (patch - ground).sum() / specimen.sum()
    if scale == 0:
        return np.inf
    ink = (patch - ground) / scale
    pieces = range(0, patch.shape[1], PIECE)
    by_shift = [np.maximum.reduceat(np.abs(ink - np.roll(specimen, shift, 1)).max(axis=0), pieces)
                for shift in range(-DRIFT, DRIFT + 1)]
    return np.min(by_shift, axis=0).max() / specimen.max()


class Sheet:
    """A panel's image, prepared for searching."""

    def __init__(self, pixels):
        self._colours = pixels[..., :3]
        self._shades = _blurred(Image.fromarray(self._colours.max(axis=2)))
        coarse = self._shades[::STEP, ::STEP]
        self._shape = [1 << (side - 1).bit_length() for side in coarse.shape]
        self._spectrum = np.fft.rfft2(coarse, self._shape)
        self._sums = [np.pad(power, ((1, 0), (1, 0))).cumsum(0).cumsum(1)
                      for power in (coarse, coarse ** 2)]
        self.find = functools.cache(self._find)

    def _find(self, text, style):
        """The Sighting of the whole text, light on dark or dark on light, or None."""
        specimen = _specimen(text, style)
        height, width = specimen.shape
        room = np.subtract(self._shades.shape, specimen.shape)
        if room.min() < 0:
            return None
        rough = self._likeliest_corner(specimen[::STEP, ::STEP])
        corners = itertools.product(*(
            range(max((at - 1) * STEP, 0), min((at + 1) * STEP, limit) + 1)
            for at, limit in zip(rough, room)))
        mismatch, y, x = min(
            (_mismatch(self._shades[y:y + height, x:x + width], specimen), y, x) for y, x in corners)
        if mismatch > TOLERANCE:
            return None
        colours = self._colours[y:y + height, x:x + width].reshape(-1, 3).astype(int)
        ink = colours[np.abs(colours - colours[0]).sum(axis=1).argmax()]
        return Sighting(x + width / 2, y + height / 2, tuple(ink))

    def _likeliest_corner(self, specimen):
        """Where, in steps, the normalised correlation with the specimen is strongest."""
        h, w = specimen.shape
        total, squares = (s[h:, w:] - s[:-h, w:] - s[h:, :-w] + s[:-h, :-w] for s in self._sums)
        # One level of noise for every pixel keeps blank places from matching by rounding.
        spread = squares - total ** 2 / specimen.size + specimen.size
        products = np.fft.irfft2(
            self._spectrum * np.fft.rfft2(specimen - specimen.mean(), self._shape).conj())
        likeness = products[:spread.shape[0], :spread.shape[1]] ** 2 / spread
        return np.unravel_index(likeness.argmax(), likeness.shape)
