"""For the benchmarks: prints how many times the frame thread mapped or unmapped memory.

The release viewer stands in the landscape of `harness.frame_cost`, its 128 hotspots about it. The
user opens and closes a hotspot's popup over and over, then opens the menu and crosses its buttons,
so that the popup and the menu page are painted again and again. Each painted image is megabytes,
which the system maps on its own: the frame thread must hand each back rather than unmap it. Only
the frame thread is traced, and only once both panels have been painted before.
"""

import math
import subprocess
import tempfile
from pathlib import Path

from harness.build import Build
from harness.frame_cost import crowd, look_about
from harness.world import SURFACE_READY, scene_id, visitable_world

ROUNDS = 12


def toggle_popup(viewer, place, rounds):
    headset = viewer.headset
    for _ in range(rounds):
        for shown in (True, False):
            mark = viewer.mark()
            headset.right.point_at(place)
            headset.right.click("trigger")
            headset.wait_until(lambda: viewer.logged("Hotspot: ", since=mark), "the hotspot")
            headset.frames(3)  # the popup's image reaches its swapchain, or is hidden


def viewer_calls(trace):
    """The calls of a trace with stacks, but those that the simulated runtime made itself: it
    copies an image out when the harness reads the menu's page."""
    calls = []
    for line in trace.splitlines():
        if not line.startswith(" > "):
            calls.append([line])
        elif calls:
            calls[-1].append(line)
    return [call for call in calls if not any("headset.so(" in frame for frame in call)]


def main():
    with visitable_world(Build("release"), 2, validate=False) as (world, launch):
        places = crowd(world)
        viewer = launch(scene_id(0))
        viewer.await_log(SURFACE_READY)
        headset = viewer.headset
        # The nearest hotspot, in the stage, whose Z runs the other way from the document's.
        place = min(([x, y, -z] for x, y, z in places),
                    key=lambda p: math.dist(p, (0, 1.6, 0)))
        headset.frames(5)
        toggle_popup(viewer, place, 1)
        with tempfile.TemporaryDirectory() as folder:
            trace = Path(folder, "trace")
            # The frame thread is the process's first, whose id is the process's. Each call comes
            # with its stack.
            tracer = subprocess.Popen(
                ["strace", "-k", "-qq", "-e", "trace=mmap,munmap,mremap", "-o", str(trace), "-p",
                 str(viewer.process.pid)], stderr=subprocess.DEVNULL)
            status = Path(f"/proc/{viewer.process.pid}/status")
            headset.wait_until(lambda: "TracerPid:\t0\n" not in status.read_text(), "the tracer")
            headset.frames(10)
            toggle_popup(viewer, place, ROUNDS)
            viewer.menu.key()
            viewer.menu.point_at("Back to the scene")
            look_about(viewer, 90)
            tracer.terminate()
            tracer.wait()
            calls = viewer_calls(trace.read_text())
        print(len(calls))
        assert viewer.menu.page and viewer.exit() == 0


if __name__ == "__main__":
    main()
