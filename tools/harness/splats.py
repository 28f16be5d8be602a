"""Scenes of a few round splats, for tests that need to know exactly what is where."""

import struct


def write_splats(path, *splats):
    """Writes a .splat file of opaque balls, each as (position, radius, (red, green, blue))."""
    no_rotation = (255, 128, 128, 128)
    path.write_bytes(b"".join(
        struct.pack("<6f8B", *position, radius, radius, radius, *colour, 255, *no_rotation)
        for position, radius, colour in splats))
    return path
