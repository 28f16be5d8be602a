"""Generated scans of a small coloured room."""

import os
import subprocess

from harness import BUILD


def write_room(folder, frames=24, preset="release"):
    """Writes a scan. Its first frame looks straight ahead, and 24 see the whole room."""
    subprocess.run([BUILD / preset / "bin" / "make-scan", folder, str(frames)], check=True)
    return folder


def prolong(room):
    """Repeats a room's first frame again and again: minutes of work from a few megabytes."""
    for index in range(1, 20_000):
        os.link(room / "frames/000000-normal.json", room / f"frames/{index}-normal.json")
        os.link(room / "depth/000000-normal.f32", room / f"depth/{index}-normal.f32")
