"""scripts/sim, and that the simulated headset does notice a broken rule."""

import subprocess

import numpy as np
import pytest
from PIL import Image

from harness import ROOT


@pytest.fixture
def sim(build, data, tmp_path):
    def run(script, *arguments):
        (tmp_path / "script.txt").write_text(script, "utf-8")
        return subprocess.run(
            [ROOT / "scripts/sim", "--preset", build.preset, "script.txt", "--data", data.name,
             *arguments], cwd=tmp_path, capture_output=True, text=True, timeout=300)

    return run


def test_a_script_moves_the_head_and_captures(sim, ball, tmp_path):
    result = sim("""eyes 96 64
                    await Screen 0 -> 8
                    # The ball is now 26.6 degrees to the right, and as far up.
                    head -1 0.6 0 0 0
                    frames 2
                    capture-eyes the eyes.png
                    capture all.png
                    exit""", ball.name)
    assert result.returncode == 0, result.stderr
    assert "Meridel VR closed" in result.stderr
    for name in ("the eyes.png", "all.png"):
        picture = np.asarray(Image.open(tmp_path / name))
        assert picture.shape == (64, 192, 3)
        assert np.allclose(picture[16, [72, 96 + 71]], (230, 120, 20), atol=6)
        assert np.allclose(picture[16, [24, 96 + 24]], 31, atol=1)


@pytest.mark.parametrize("script, code, message", [
    ("frames many", 70, "script.txt:2: frames many"),
    ("event instance-loss\nawait never", 70, 'ended with code 0 before "never"'),
    ("fail xrCreateSession -2\nframes 1", 1, "xrCreateSession failed"),
    # A call that succeeds without having happened makes the viewer's next one wrong.
    ("fail xrBeginFrame XR_SUCCESS 1\nawait xrEndFrame failed\ninterrupt\nawait-end", 70,
     "xrEndFrame: no frame was begun"),
    ("fail xrDestroySwapchain XR_SUCCESS 1", 70, "a swapchain was never destroyed"),
    # Before the viewer has a session, there is none to tell of a change.
    ("event profile-changed", 70, "event profile-changed: there is no session to tell"),
    ("event recentre 3", 70, "event recentre 3: there is no session to tell"),
], ids=["script", "await", "viewer", "order", "leak", "profile-early", "recentre-early"])
def test_the_exit_code_tells_whose_fault_it_was(sim, script, code, message):
    result = sim("eyes 32 32\n" + script)
    assert result.returncode == code, result.stderr
    assert message in result.stderr
