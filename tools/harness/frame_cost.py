"""For the benchmarks: prints the processor time, in seconds, of one frame on the frame thread.

The release viewer stands in a landscape among 128 hotspots with its menu open, while the head turns
and the pointer crosses the buttons. The thread's processor time leaves out its waits, and the
drawing, which the software driver does on threads of its own. What it spends in the simulated
runtime is left out too; the driver's recording of commands counts.
"""

import math

import numpy as np

from gallery.landscape import Landscape
from gallery.samples import SAMPLES
from harness.build import Build
from harness.world import SURFACE_READY, scene_id, visitable_world

HOTSPOTS = 128
WARM_UP_FRAMES, FRAMES = 30, 450


def crowd(world):
    """Makes the world's first scene that landscape, and gives its hotspots' places."""
    places = np.random.default_rng(1).uniform((-25, 0, -25), (25, 4, 25), (HOTSPOTS, 3))
    world.gallery.add_scene(scene_id(0), None, world.document(0) | {
        "loadedModelUrl": world.gallery.add_file(
            "landscape.splat", Landscape(SAMPLES[0].theme, seed=0).cloud.splat_file()),
        "hotspots": [{"position": place, "title": "A place"} for place in places.tolist()]})
    return places.tolist()


def look_about(viewer, frames):
    headset, page = viewer.headset, viewer.menu.page
    for frame in range(frames):
        sway = math.sin(frame / 20)
        headset.place_head(0.05 * sway, 1.6, 0, yaw=10 * sway)
        headset.right.point_at(page.point(300, 500 + 300 * sway))
        headset.frames()


def main():
    with visitable_world(Build("release"), 2, validate=False) as (world, launch):
        crowd(world)
        viewer = launch(scene_id(0))
        viewer.await_log(SURFACE_READY)
        assert viewer.logged(f"{HOTSPOTS} hotspots")
        viewer.menu.key()
        viewer.menu.point_at("Back to the scene")
        look_about(viewer, WARM_UP_FRAMES)
        before = viewer.headset.application_seconds()
        look_about(viewer, FRAMES)
        print((viewer.headset.application_seconds() - before) / FRAMES)
        assert viewer.menu.page and viewer.headset.frame.projection and viewer.exit() == 0


if __name__ == "__main__":
    main()
