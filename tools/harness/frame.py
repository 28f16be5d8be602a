"""What the viewer handed to the headset in one frame. Poses are in the stage."""

import dataclasses

import numpy as np

from harness.geometry import Pose

BLEND_BY_ALPHA = 0x2
UNPREMULTIPLIED = 0x4


@dataclasses.dataclass(frozen=True)
class Swapchain:
    id: int
    width: int
    height: int
    layers: int
    format: int
    mutable: bool
    transfer: bool
    uploads: int  # images released so far


class SubImage:
    def __init__(self, record):
        self.swapchain = Swapchain(**record["swapchain"])
        self.index = record["index"]
        self.rect = tuple(record["rect"])  # x, y, width, height
        self.pose = Pose.from_numbers(record["pose"])

    @property
    def pixels(self):
        """Width and height."""
        return self.rect[2:]


class View(SubImage):
    def __init__(self, record):
        super().__init__(record)
        self.fov = record["fov"]  # left, right, up, down, in radians


class Projection:
    def __init__(self, record):
        self.flags = record["flags"]
        self.views = [View(view) for view in record["views"]]


class Quad(SubImage):
    def __init__(self, record):
        super().__init__(record)
        self.flags = record["flags"]
        self.size = tuple(record["size"])  # metres
        self.head_locked = record["head_locked"]
        self.sides = [(0, 1), (0,), (1,)][record["eyes"]]

    def point(self, x, y):
        """Where a pixel of the quad is in the stage; (0, 0) is its top left corner."""
        return self.pose.to_stage([(x / self.pixels[0] - 0.5) * self.size[0],
                                   (0.5 - y / self.pixels[1]) * self.size[1], 0])

    def __repr__(self):
        return f"Quad({self.pixels} px, {self.size} m at {self.pose.position})"


class Frame:
    def __init__(self, record):
        self.time = record["time"]  # the display time, in nanoseconds
        self.eyes = [(Pose.from_numbers(eye["pose"]), eye["fov"]) for eye in record["eyes"]]
        # Where each controller truly was, by side, when the viewer located its aim for this frame.
        self.aims = {aim["side"]: Pose.from_numbers(aim["pose"]) for aim in record["aims"]}
        self.layers = [(Projection if "views" in layer else Quad)(layer)
                       for layer in record["layers"]]

    @property
    def projection(self):
        return next((layer for layer in self.layers if isinstance(layer, Projection)), None)

    @property
    def quads(self):
        return [layer for layer in self.layers if isinstance(layer, Quad)]

    def quad(self, width, height):
        """The first quad of that size in pixels, or None."""
        return next((quad for quad in self.quads if quad.pixels == (width, height)), None)

    def eye_pairs(self):
        """The quads shown to one eye each, as pairs of a left and a right quad of the same size in
        the same place, and those of them that have no partner for the other eye."""
        def together(left, right):
            return left.size == right.size and np.allclose(
                left.pose.numbers(), right.pose.numbers(), atol=1e-4)
        sides = [[quad for quad in self.quads if quad.sides == (side,)] for side in (0, 1)]
        pairs = [(left, right) for left in sides[0] for right in sides[1] if together(left, right)]
        paired = {id(quad) for pair in pairs for quad in pair}
        return pairs, [quad for quad in sides[0] + sides[1] if id(quad) not in paired]
