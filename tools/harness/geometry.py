"""Poses in the stage: metres and degrees, +X right, +Y up, looking down -Z."""

import dataclasses
import math

import numpy as np


def unit(vector):
    return np.asarray(vector, float) / np.linalg.norm(vector)


@dataclasses.dataclass(frozen=True)
class Pose:
    position: tuple = (0.0, 0.0, 0.0)
    orientation: tuple = (0.0, 0.0, 0.0, 1.0)  # a quaternion: x, y, z, w

    @classmethod
    def at(cls, x, y, z, yaw=0.0, pitch=0.0):
        """A positive yaw turns to the left, a positive pitch upward."""
        sy, cy = math.sin(math.radians(yaw) / 2), math.cos(math.radians(yaw) / 2)
        sp, cp = math.sin(math.radians(pitch) / 2), math.cos(math.radians(pitch) / 2)
        return cls((x, y, z), (cy * sp, sy * cp, -sy * sp, cy * cp))

    @classmethod
    def looking(cls, position, target):
        x, y, z = np.subtract(target, position)
        return cls.at(*position, math.degrees(math.atan2(-x, -z)),
                      math.degrees(math.atan2(y, math.hypot(x, z))))

    @classmethod
    def from_numbers(cls, numbers):
        return cls(tuple(numbers[:3]), tuple(numbers[3:]))

    def numbers(self):
        return [*self.position, *self.orientation]

    @property
    def axes(self):
        """The rotation matrix: its columns are the pose's right, up and back."""
        x, y, z, w = self.orientation
        return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])

    @property
    def right(self):
        return self.axes[:, 0]

    @property
    def up(self):
        return self.axes[:, 1]

    @property
    def forward(self):
        return -self.axes[:, 2]

    def to_stage(self, point):
        return self.position + self.axes @ point

    def from_stage(self, point):
        return np.subtract(point, self.position) @ self.axes
