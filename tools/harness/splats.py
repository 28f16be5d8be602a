"""Scenes of a few round splats, for tests that need to know exactly what is where.

Each ball is given as (position, radius, (red, green, blue)), and is opaque.
"""

import json
import shutil
import struct
from pathlib import Path

import numpy as np
from PIL import Image

KINDS = ("splat", "ply", "sog", "lod")

_SH_C0 = 0.28209479


def _sh0(colour):
    return (np.divide(colour, 255) - 0.5) / _SH_C0


def write_splats(path, *splats):
    """Writes a .splat file."""
    no_rotation = (255, 128, 128, 128)
    path.write_bytes(b"".join(
        struct.pack("<6f8B", *position, radius, radius, radius, *colour, 255, *no_rotation)
        for position, radius, colour in splats))
    return path


def write_ply(path, *splats):
    names = "x y z scale_0 scale_1 scale_2 f_dc_0 f_dc_1 f_dc_2 opacity rot_0 rot_1 rot_2 rot_3"
    header = ["ply", "format binary_little_endian 1.0", f"element vertex {len(splats)}",
              *(f"property float {name}" for name in names.split()), "end_header\n"]
    rows = [[*position, *[np.log(radius)] * 3, *_sh0(colour), 20, 1, 0, 0, 0]
            for position, radius, colour in splats]
    path.write_bytes("\n".join(header).encode() + np.array(rows, "<f4").tobytes())
    return path


def write_loose_sog(folder, *splats, copies=1):
    """Writes "meta.json" and its pictures. Of each ball's `copies`, all but one are invisible."""
    reach, log_scales = 5, np.linspace(-6, 2, 256)
    positions, radii, colours = (np.array(column) for column in zip(*splats))
    means = np.round((np.sign(positions) * np.log1p(np.abs(positions)) / reach + 1) / 2 * 65535)
    scales = np.abs(np.log(radii)[:, None] - log_scales).argmin(axis=1)[:, None]
    pictures = {"means_l": (means % 256, 255), "means_u": (means // 256, 255),
                "scales": (scales, 255), "quats": (128, 252), "sh0": (colours, 255)}

    folder.mkdir(parents=True)
    for name, (rgb, alpha) in pictures.items():
        pixels = np.full((len(splats), copies, 4), alpha, np.uint8)
        pixels.swapaxes(0, 1)[..., :3] = rgb
        if name == "sh0":
            pixels[:, 1:, 3] = 0
        # A picture can't be wider than 16383 pixels.
        Image.fromarray(pixels.reshape(-1, np.gcd(copies, 1000), 4)).save(
            folder / f"{name}.webp", lossless=True, exact=True, method=0)
    (folder / "meta.json").write_text(json.dumps({
        "version": 2, "count": len(splats) * copies,
        "means": {"mins": [-reach] * 3, "maxs": [reach] * 3,
                  "files": ["means_l.webp", "means_u.webp"]},
        "scales": {"codebook": log_scales.tolist(), "files": ["scales.webp"]},
        "quats": {"files": ["quats.webp"]},
        "sh0": {"codebook": _sh0(np.arange(256)).tolist(), "files": ["sh0.webp"]}}))
    return folder


def write_lod(folder, chunks, leaves):
    """`leaves` are (centre, levels), with a level as (file, offset, count)."""
    nodes = [{"bound": {"min": [x - 0.5 for x in centre], "max": [x + 0.5 for x in centre]},
              "lods": {number: dict(zip(("file", "offset", "count"), level))
                       for number, level in enumerate(levels)}} for centre, levels in leaves]
    meta = {"filenames": [f"{each.name}/meta.json" for each in chunks], "tree": {"children": nodes}}
    (folder / "lod-meta.json").write_text(json.dumps(meta))
    return folder


def write_scene(folder, kind, *splats):
    """Writes a scene of one of the KINDS into a folder, and returns what a gallery offers of it."""
    if kind in ("splat", "ply"):
        return (write_splats if kind == "splat" else write_ply)(folder / f"ball.{kind}", *splats)
    chunk = write_loose_sog(folder / kind / "0", *splats)
    if kind == "lod":
        return write_lod(chunk.parent, [chunk], [(splats[0][0], [(0, 0, len(splats))])])
    return Path(shutil.make_archive(folder / "ball", "zip", chunk)).rename(folder / "ball.sog")
