"""Makes the picture that a user would see of a frame's layers, blending in linear light."""

import numpy as np

from harness.frame import BLEND_BY_ALPHA, UNPREMULTIPLIED, Quad

SRGB_FORMATS = (43, 50, 57)
TEXELS_PER_PIXEL = 1.5  # kept of a shrunken image: fewer blur it, more make it sparkle

# Two quads show one picture when their images, averaged over cells of this many texels of the
# smaller to a side, differ by no more than this in any cell and channel. A status card resampled
# to other sizes differed by up to 0.045, and its top half stretched over the whole by 0.89.
LIKENESS_CELL = 16
LIKENESS = 0.1

_LEVELS = np.arange(256, dtype=np.float32) / 255
_DECODED = np.where(_LEVELS <= 0.04045, _LEVELS / 12.92, ((_LEVELS + 0.055) / 1.055) ** 2.4)


def composite(frame, size, read):
    """Both eyes side by side as RGB bytes. `read` gives a sub-image's stored RGBA bytes."""
    width, height = size
    pictures = []
    for side, (eye, fov) in enumerate(frame.eyes):
        rays = _rays(fov, width, height) @ eye.axes.T
        picture = np.zeros((height, width, 3), np.float32)
        for layer in frame.layers:
            if not isinstance(layer, Quad):
                image = layer.views[side]
                u, v = _hit_view(image, rays)
            elif side in layer.sides:
                image = layer
                u, v = _hit_quad(layer, eye.position, rays)
            else:
                continue
            inside = (u >= 0) & (u <= 1) & (v >= 0) & (v <= 1)
            if inside.any():
                texels = _premultiplied(read(image), image.swapchain.format, layer.flags)
                colour = _sample(_prefiltered(texels, u, v, inside), u[inside], v[inside])
                picture[inside] = colour[:, :3] + picture[inside] * (1 - colour[:, 3:])
        pictures.append(picture)
    return _encoded(np.hstack(pictures))


def alike(first, second, read):
    """Whether two quads show the same picture, premultiplied in linear light, whatever the sizes
    of their images. `read` gives a sub-image's stored RGBA bytes."""
    if (first.swapchain.id, first.index, first.rect, first.flags) == \
            (second.swapchain.id, second.index, second.rect, second.flags):
        return True
    pictures = [_premultiplied(read(quad), quad.swapchain.format, quad.flags)
                for quad in (first, second)]
    cells = [max(1, min(picture.shape[axis] for picture in pictures) // LIKENESS_CELL)
             for axis in (0, 1)]
    first, second = (_averaged(picture, cells) for picture in pictures)
    return bool(np.abs(first - second).max() <= LIKENESS)


def _averaged(texels, cells):
    """The mean of the texels in each of a grid of cells, rows by columns."""
    for axis, count in enumerate(cells):
        edges = np.linspace(0, texels.shape[axis], count + 1).round().astype(int)
        sizes = np.diff(edges).reshape((-1, 1, 1) if axis == 0 else (1, -1, 1))
        texels = np.add.reduceat(texels, edges[:-1], axis) / sizes
    return texels


def _rays(fov, width, height):
    left, right, up, down = np.tan(fov)
    x, y = np.meshgrid(left + (right - left) * (np.arange(width) + 0.5) / width,
                       up + (down - up) * (np.arange(height) + 0.5) / height)
    return np.dstack([x, y, -np.ones_like(x)])


def _in_frame_of(pose, rays):
    """Each ray's x and y per unit of depth; not a number for those that don't go forward."""
    x, y, z = np.moveaxis(rays @ pose.axes, -1, 0)
    depth = np.where(z < 0, -z, np.nan)
    return x / depth, y / depth


def _hit_view(view, rays):
    left, right, up, down = np.tan(view.fov)
    x, y = _in_frame_of(view.pose, rays)
    return (x - left) / (right - left), (y - up) / (down - up)


def _hit_quad(quad, origin, rays):
    ox, oy, distance = quad.pose.from_stage(origin)
    if distance <= 0 or 0 in quad.size:  # a quad has no back
        distance = np.nan
    x, y = _in_frame_of(quad.pose, rays)
    return 0.5 + (ox + x * distance) / quad.size[0], 0.5 - (oy + y * distance) / quad.size[1]


def _premultiplied(stored, vk_format, flags):
    texels = (_DECODED if vk_format in SRGB_FORMATS else _LEVELS)[stored]
    texels[..., 3] = _LEVELS[stored[..., 3]] if flags & BLEND_BY_ALPHA else 1
    if flags & UNPREMULTIPLIED:
        texels[..., :3] *= texels[..., 3:]
    return texels


def _prefiltered(texels, u, v, inside):
    """Averages texels that fall into one pixel, so that small text stays legible."""
    for axis, coordinate in enumerate((v, u)):
        count = texels.shape[axis]
        steps = np.hypot(*np.gradient(coordinate))[inside]
        kept = max(1, round(TEXELS_PER_PIXEL / np.median(np.nan_to_num(steps, nan=1))))
        if kept * 3 <= count * 2:
            edges = np.linspace(0, count, kept + 1).round().astype(int)
            sizes = np.diff(edges).reshape((-1, 1, 1) if axis == 0 else (1, -1, 1))
            texels = np.add.reduceat(texels, edges[:-1], axis) / sizes
    return texels


def _sample(texels, u, v):
    height, width = texels.shape[:2]
    x, y = np.clip(u * width - 0.5, 0, width - 1), np.clip(v * height - 0.5, 0, height - 1)
    x0, y0 = x.astype(int), y.astype(int)
    x1, y1 = np.minimum(x0 + 1, width - 1), np.minimum(y0 + 1, height - 1)
    fx, fy = (x - x0)[:, None], (y - y0)[:, None]
    return ((texels[y0, x0] * (1 - fx) + texels[y0, x1] * fx) * (1 - fy) +
            (texels[y1, x0] * (1 - fx) + texels[y1, x1] * fx) * fy)


def _encoded(linear):
    linear = np.clip(linear, 0, 1)
    encoded = np.where(linear <= 0.0031308, linear * 12.92, 1.055 * linear ** (1 / 2.4) - 0.055)
    return np.round(encoded * 255).astype(np.uint8)
