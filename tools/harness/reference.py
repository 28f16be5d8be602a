"""Gaussian splatting as the textbooks give it, in double precision and with no shortcuts.

It shares nothing with the viewer's shaders: every eye has its own covariances and colours, the
Gaussians are never cut or culled, and the harmonics come from Legendre's recurrence.
"""

import dataclasses
import math

import numpy as np

from harness.geometry import Pose

LOW_PASS = 0.3  # square pixels


@dataclasses.dataclass
class Gaussians:
    positions: np.ndarray
    rotations: np.ndarray  # unit quaternions: x, y, z, w
    scales: np.ndarray
    opacities: np.ndarray
    harmonics: np.ndarray  # splat, coefficient from degree 0 on, channel

    def write_ply(self, path):
        rest = self.harmonics[:, 1:].transpose(0, 2, 1).reshape(len(self.positions), -1)
        groups = {"f_dc": self.harmonics[:, 0], "f_rest": rest, "scale": np.log(self.scales),
                  "rot": np.roll(self.rotations, 1, axis=1)}
        names = ["x", "y", "z", "opacity",
                 *(f"{name}_{i}" for name, each in groups.items() for i in range(each.shape[1]))]
        rows = np.column_stack([self.positions, np.log(self.opacities / (1 - self.opacities)),
                                *groups.values()])
        header = ["ply", "format binary_little_endian 1.0", f"element vertex {len(rows)}",
                  *(f"property float {name}" for name in names), "end_header", ""]
        path.write_bytes("\n".join(header).encode() + rows.astype("<f4").tobytes())
        return path


def _legendre(degree, order, x):
    """The associated polynomial, with the Condon-Shortley phase."""
    before, value = 0, math.prod(range(-1, -2 * order, -2)) * (1 - x * x) ** (order / 2)
    for n in range(order + 1, degree + 1):
        before, value = value, ((2 * n - 1) * x * value - (n + order - 1) * before) / (n - order)
    return value


def _real_harmonics(directions, count):
    x, y, z = directions.T
    azimuth = np.arctan2(y, x)
    columns = []
    for degree in range(math.isqrt(count)):
        for m in range(-degree, degree + 1):
            order = abs(m)
            norm = math.sqrt((2 * degree + 1) / (4 * math.pi) * (2 if m else 1) *
                             math.factorial(degree - order) / math.factorial(degree + order))
            wave = np.sin if m < 0 else np.cos
            columns.append(norm * _legendre(degree, order, z) * wave(order * azimuth))
    return np.column_stack(columns)


def render(splats, model, eye, fov, size, head, background):
    """What `eye` sees as rows of RGB from 0 to 1, blended far to near as seen from `head`.

    `model` is a 4 x 4 matrix from the scene to the stage, and `fov` is as OpenXR gives it.
    """
    linear, shift = model[:3, :3], model[:3, 3]
    centres = splats.positions @ linear.T + shift

    from_eye = splats.positions - np.linalg.solve(linear, eye.position - shift)
    basis = _real_harmonics(from_eye / np.linalg.norm(from_eye, axis=1, keepdims=True),
                            splats.harmonics.shape[1])
    colours = np.clip(0.5 + np.einsum("nk,nkc->nc", basis, splats.harmonics), 0, 1)

    width, height = size
    left, right, up, down = np.tan(fov)
    focal_x, focal_y = width / (right - left), height / (up - down)
    picture = np.full((height, width, 3), background, float)
    columns, rows = np.arange(width) + 0.5, np.arange(height)[:, None] + 0.5

    for i in np.argsort(-np.linalg.norm(centres - head, axis=1)):
        x, y, z = eye.from_stage(centres[i])
        if z >= 0:
            continue
        u, v = focal_x * (-x / z - left), focal_y * (up + y / z)
        jacobian = np.array([[-focal_x / z, 0, focal_x * x / z**2],
                             [0, focal_y / z, -focal_y * y / z**2]])
        axes = Pose(orientation=splats.rotations[i]).axes * splats.scales[i]
        on_screen = jacobian @ eye.axes.T @ linear @ axes
        covariance = on_screen @ on_screen.T + LOW_PASS * np.eye(2)
        (a, b), (_, c) = np.linalg.inv(covariance)

        # Beyond five standard deviations a splat adds less than a thousandth of one step in 255.
        reach_x, reach_y = 5 * np.sqrt(covariance.diagonal())
        across = slice(max(int(u - reach_x), 0), max(int(u + reach_x) + 1, 0))
        along = slice(max(int(v - reach_y), 0), max(int(v + reach_y) + 1, 0))
        dx, dy = columns[across] - u, rows[along] - v
        alpha = splats.opacities[i] * np.exp(-(a * dx * dx + 2 * b * dx * dy + c * dy * dy) / 2)
        picture[along, across] += (colours[i] - picture[along, across]) * alpha[..., None]
    return picture


def psnr(stored, expected):
    """In decibels, of bytes against values from 0 to 1."""
    return -10 * math.log10(np.mean((stored / 255 - expected) ** 2))
