"""Generated scans of a small coloured room."""

import subprocess

from harness import BUILD


def write_room(folder, frames=24, preset="release"):
    """Writes a scan. Its first frame looks straight ahead, and 24 see the whole room."""
    subprocess.run([BUILD / preset / "bin" / "make-scan", folder, str(frames)], check=True)
    return folder
