"""Generated landscapes: a level clearing at the origin, things around it, mountains and a sky."""

import dataclasses

import numpy as np
from PIL import ImageColor

from .cloud import Cloud, unit

CLEARING_RADIUS = 7.0
_LAND_RADIUS = 45.0
_SKY_RADIUS = 70.0
_GOLDEN_ANGLE = np.pi * (3 - np.sqrt(5))
_LIGHT = unit(np.array([-0.6, 0.7, 0.35]))


def _rgb(text):
    return np.array(ImageColor.getrgb(text)) / 255


def _mix(a, b, t):
    return a + (b - a) * np.clip(t, 0, 1)[..., None]


def _lit(colour, normals):
    return colour * (0.72 + 0.4 * (normals @ _LIGHT))[:, None]


@dataclasses.dataclass(frozen=True)
class Theme:
    """Colours, as "#rrggbb", and the name of the Landscape method that makes one of its things."""

    zenith: str
    horizon: str
    ground: str
    peaks: str
    leaves: str
    accent: str
    thing: str
    night: bool = False


class Landscape:
    def __init__(self, theme, seed):
        self.cloud = Cloud()
        self._theme = theme
        self._random = np.random.default_rng(seed)
        self._waves = self._random.normal(size=(10, 2)), self._random.uniform(0, 2 * np.pi, 10)
        self._sky()
        self._land()
        self._flowers()
        self._things(getattr(self, theme.thing))

    def _height(self, x, z):
        directions, phases = self._waves
        frequencies = 0.08 * 1.28 ** np.arange(len(phases))
        ridges = 1 - np.abs(np.sin(np.column_stack([x, z]) @ directions.T * frequencies + phases))
        rise = np.clip((np.hypot(x, z) - CLEARING_RADIUS - 3) / 30, 0, 1) ** 2
        return rise * 22 * (ridges @ (1 / frequencies) / np.sum(1 / frequencies)) ** 1.3

    def _on_ground(self, radii, angles):
        x, z = radii * np.sin(angles), -radii * np.cos(angles)
        return np.column_stack([x, self._height(x, z), z])

    def _directions(self, count):
        return unit(self._random.normal(size=(count, 3)))

    def _varied(self, colours, count, amount=0.06):
        return colours * self._random.normal(1, amount, (count, 1))

    def _sky(self):
        theme, count = self._theme, 420
        y = np.linspace(-0.1, 0.995, count)
        angles, ring = np.arange(count) * _GOLDEN_ANGLE, np.sqrt(1 - y * y)
        outward = np.column_stack([ring * np.cos(angles), y, ring * np.sin(angles)])
        colours = _mix(_rgb(theme.horizon), _rgb(theme.zenith), (y - 0.15) / 0.4)
        self.cloud.add(outward * _SKY_RADIUS, colours, 7, 0.1, outward)

        sun = unit(np.array([self._random.uniform(-0.3, 0.3), 0.42, -1])) * _SKY_RADIUS * 0.85
        layers = sun * np.linspace(1, 0.97, 6)[:, None]
        self.cloud.add(layers, _rgb("#f4f6ff" if theme.night else "#fff6dc"),
                       np.array([6, 2.5, 1.2, 1.2, 1.2, 1.2]),
                       opacity=np.array([0.3, 0.4, 1, 1, 1, 1]))
        if theme.night:
            stars = self._directions(700)
            stars[:, 1] = np.abs(stars[:, 1])
            sizes = self._random.uniform(0.04, 0.11, len(stars))
            self.cloud.add(stars * _SKY_RADIUS * 0.88, 1, sizes)

    def _land(self):
        theme, count, step = self._theme, 14_000, 0.1
        # Denser towards the middle, where it is seen from close by.
        share = (np.arange(count) + 0.5) / count
        radii = 7 * np.sqrt(share) + (_LAND_RADIUS - 7) * share**3
        spacing = np.sqrt(2 * np.pi * radii * np.gradient(radii))
        points = self._on_ground(radii, np.arange(count) * _GOLDEN_ANGLE)
        x, y, z = points.T
        normals = unit(np.column_stack([y - self._height(x + step, z), np.full(count, step),
                                        y - self._height(x, z + step)]))
        patches = 1 + 0.07 * np.sin(1.3 * x + np.sin(z)) * np.sin(1.1 * z)
        ground = _rgb(theme.ground) * patches[:, None]
        colours = _lit(_mix(ground, _rgb(theme.peaks), (y - 1) / 6), normals)
        hazy = _mix(self._varied(colours, count, 0.03), _rgb(theme.horizon), (radii - 10) / 110)
        self.cloud.add(points, hazy, 0.7 * spacing / np.sqrt(normals[:, 1]), 0.1 * spacing, normals)

    def _flowers(self):
        count = 900
        points = self._on_ground(12 * np.sqrt(self._random.random(count)),
                                 self._random.uniform(0, 2 * np.pi, count))
        colours = self._varied(_rgb(self._theme.accent), count, 0.12)
        self.cloud.add(points + (0, 0.03, 0), colours, 0.014)

    def _things(self, make):
        """Two rings of them, with a gap straight ahead for the view."""
        for count, radius in ((12, CLEARING_RADIUS), (16, CLEARING_RADIUS + 5)):
            angles = np.linspace(0.3, 2 * np.pi - 0.3, count) + self._random.normal(0, 0.05, count)
            for foot in self._on_ground(radius + self._random.uniform(0, 2, count), angles):
                self.cloud.add([foot + (0, 0.04, 0)], 0, 0.6, 0.01, opacity=0.35)
                make(foot, self._random.uniform(0.75, 1.25))

    def _column(self, foot, top, radius, colour, count=40):
        along = np.linspace(0, 1, count)
        angles = np.arange(count) * _GOLDEN_ANGLE
        normals = np.column_stack([np.cos(angles), np.zeros(count), np.sin(angles)])
        span = top - foot
        self.cloud.add(_mix(foot, top, along) + normals * radius * 0.6, _lit(colour, normals),
                       radius * 0.45, np.linalg.norm(span) * 2.5 / count, span)

    def _foliage(self, points, normals, width):
        """Leaves, with the accent colour where the light falls."""
        theme = self._theme
        tint = (normals @ _LIGHT) * self._random.random(len(points))
        colours = _lit(_mix(_rgb(theme.leaves), _rgb(theme.accent), tint), normals)
        self.cloud.add(points, self._varied(colours, len(points)), width, width / 3, normals)

    def tree(self, foot, size):
        fork = foot + (0, 2 * size, 0)
        self._column(foot, fork, 0.15 * size, _rgb("#5a3d2b"), 30)
        for bough in self._directions(5) * (0.8, 0.5, 0.8) + (0, 0.7, 0):
            normals = self._directions(70)
            self._foliage(fork + (bough + normals * 0.62) * size, normals, 0.13 * size)

    def pine(self, foot, size):
        self._column(foot, foot + (0, size, 0), 0.14 * size, _rgb("#4a3326"), 16)
        count = 360
        down, angles = np.sqrt(self._random.random(count)), np.arange(count) * _GOLDEN_ANGLE
        radii = 1.15 * down * (0.6 + 0.4 * (down * 4.99 % 1))
        around = np.column_stack([np.cos(angles), np.zeros(count), np.sin(angles)])
        points = around * radii[:, None] + np.outer(4.4 - 3.7 * down, (0, 1, 0))
        self._foliage(foot + points * size, unit(around + (0, 0.8, 0)), (0.05 + 0.09 * down) * size)

    def mushroom(self, foot, size):
        top = foot + np.array([self._random.normal(0, 0.2), 2.2, 0]) * size
        self._column(foot, top, 0.24 * size, _rgb("#efe3d0"))
        normals = self._directions(340)
        normals[:, 1] = np.abs(normals[:, 1])
        cap = normals * (1.15, 0.7, 1.15) * size
        self.cloud.add(top + cap[30:], _lit(_rgb(self._theme.leaves), normals[30:]), 0.13 * size,
                       0.03, normals[30:])
        self.cloud.add(top + cap[:30] * 1.15, _rgb(self._theme.accent), 0.06 * size)

    def crystal(self, foot, size):
        leaves, accent = _rgb(self._theme.leaves), _rgb(self._theme.accent)
        self.cloud.add([foot + (0, size, 0)], leaves, 0.9 * size, opacity=0.3)
        along = np.linspace(0, 1, 40)
        for lean in (0.03, 0.25, 0.3, 0.45, 0.55, 0.7, 0.8):
            axis = unit(self._directions(1)[0] * (lean, 0, lean) + (0, 1, 0))
            length = (3.6 - 3.2 * lean) * size
            self.cloud.add(foot + np.outer(along, axis) * length,
                           _mix(leaves * self._random.uniform(0.5, 1), accent, along**2),
                           size * np.minimum(0.1, 0.35 * (1.02 - along)), length / 50, axis)

    def pillar(self, foot, size):
        top = foot + (0, 3 * size, 0)
        self._column(foot, top, 0.36, _rgb(self._theme.leaves), 160)
        flame = np.tile(top + (0, 0.4, 0), (3, 1))
        self.cloud.add(flame, _rgb(self._theme.accent), np.array([0.45, 0.12, 0.12]),
                       opacity=np.array([0.45, 1, 1]))
