"""Splats made in NumPy: their ".splat" file, and a picture of them. +Y is up here."""

import numpy as np
from PIL import Image

_RECORD = np.dtype([("position", "<f4", 3), ("scale", "<f4", 3),
                    ("rgba", "u1", 4), ("wxyz", "u1", 4)])
_UP = np.array([0.0, 1.0, 0.0])
_NEAR = 0.2
_REACH_IN_SIGMAS = 2.8
_PIXEL_VARIANCE = 0.3


def unit(vectors):
    return vectors / np.linalg.norm(vectors, axis=-1, keepdims=True)


class Cloud:
    """Every splat is round about one axis: a disc, a ball or a needle."""

    def __init__(self):
        self._parts = []

    def add(self, positions, colours, width, length=None, axis=_UP, opacity=1.0):
        """`width` is across the axis and `length` along it; all but `positions` may be shared."""
        count = len(positions)
        length = width if length is None else length
        self._parts.append(np.column_stack([
            positions, np.broadcast_to(unit(axis), (count, 3)),
            np.broadcast_to(np.clip(colours, 0, 1), (count, 3)),
            *(np.broadcast_to(each, count) for each in (width, length, opacity))]))

    def _columns(self):
        rows = np.concatenate(self._parts)
        return rows[:, 0:3], rows[:, 3:6], rows[:, 6:9], *rows[:, 9:].T

    def splat_file(self):
        positions, axes, colours, widths, lengths, opacities = self._columns()
        # The gallery's files have +Y down, and the viewer gives them a half turn about X.
        half_turn = np.array([1, -1, -1])
        axes = axes * half_turn
        axes = np.where(axes[:, 1:2] < 0, -axes, axes)
        from_up = unit(np.column_stack([1 + axes[:, 1], np.cross(_UP, axes)]))

        records = np.zeros(len(positions), _RECORD)
        records["position"] = positions * half_turn
        records["scale"] = np.column_stack([widths, lengths, widths])
        records["rgba"] = np.round(np.column_stack([colours, opacities]) * 255)
        records["wxyz"] = np.clip(np.round(from_up * 128 + 128), 0, 255)
        return records.tobytes()

    def picture(self, eye, target, size, degrees=50):
        positions, axes, colours, widths, lengths, opacities = self._columns()
        ahead = unit(np.subtract(target, eye, dtype=float))
        right = unit(np.cross(ahead, _UP))
        view = np.array([right, np.cross(ahead, right), ahead])
        local = (positions - eye) @ view.T
        order = np.argsort(-np.linalg.norm(local, axis=1))
        order = order[local[order, 2] > np.maximum(_NEAR, np.abs(local[order, :2]).max(axis=1))]

        focal = size / 2 / np.tan(np.radians(degrees) / 2)
        depth = local[order, 2, None, None]
        slope = local[order, :2, None] / depth
        jacobian = (view[:2] - slope * view[2]) * focal / depth
        axis, width, length = axes[order], widths[order, None, None], lengths[order, None, None]
        spread = width**2 * np.eye(3) + (length**2 - width**2) * axis[:, :, None] * axis[:, None, :]
        footprints = jacobian @ spread @ jacobian.transpose(0, 2, 1) + _PIXEL_VARIANCE * np.eye(2)
        return _blend(size, slope[..., 0] * focal + size / 2, footprints, colours[order],
                      opacities[order])


def _blend(size, centres, footprints, colours, opacities):
    reach = _REACH_IN_SIGMAS * np.sqrt(np.diagonal(footprints, axis1=1, axis2=2))
    low, high = np.clip([centres - reach, centres + reach + 1], 0, size).astype(int)
    conics = np.linalg.inv(footprints) * -0.5
    pixels, middles = np.zeros((size, size, 3)), np.arange(size) + 0.5
    for i in np.flatnonzero((low < high).all(axis=1)):
        (left, top), (right, bottom), ((a, b), (_, c)) = low[i], high[i], conics[i]
        x, y = middles[left:right] - centres[i, 0], middles[top:bottom, None] - centres[i, 1]
        patch = pixels[top:bottom, left:right]
        alpha = opacities[i] * np.exp((a * x + 2 * b * y) * x + c * y * y)
        patch += (colours[i] - patch) * alpha[..., None]
    return Image.fromarray(np.round(pixels * 255).astype(np.uint8))
