"""For the benchmarks: prints the processor time, in seconds, of the frame thread's longest frame
while a gallery scene opens whose document lists 100,000 hotspots and 100,000 trigger groups.

The scene keeps the first of each that its bounds allow, but the whole document is read: on the
feed's worker, so that the frame in which the scene opens costs about what any frame does. The
figure leaves out what the thread spends in the simulated runtime and its waits, as frame_cost does.
"""

import json

from harness.build import Build
from harness.world import SCENE_OPENED, scene_id, visitable_world

HOTSPOTS = GROUPS = 100_000
AFTER_FRAMES = 10


def crowd(world):
    groups = [{"trigger": "proximity", "radius": 1 + i % 2} for i in range(GROUPS)]
    hotspots = [{"position": [i % 300 - 150, 1, 40 + i // 300], "title": "A place"}
                for i in range(HOTSPOTS)]
    hotspots[0]["triggerGroups"] = groups
    path = world.gallery.folder / "scenes" / f"{scene_id(0)}.json"
    document = json.loads(path.read_text())
    document["data"]["hotspots"] = hotspots
    world.gallery.set_document(scene_id(0), document)


def main():
    with visitable_world(Build("release"), 2, validate=False) as (world, launch):
        crowd(world)
        viewer = launch(scene_id(0))
        headset, longest = viewer.headset, 0.0
        last = headset.application_seconds()

        def frame():
            nonlocal longest, last
            headset.frames()
            now = headset.application_seconds()
            longest, last = max(longest, now - last), now

        while not viewer.logged(SCENE_OPENED):
            frame()
        for _ in range(AFTER_FRAMES):
            frame()
        assert viewer.logged(f"over 1024 hotspots; {HOTSPOTS - 1024} left out"), "not read"
        print(longest)
        assert viewer.exit() == 0


if __name__ == "__main__":
    main()
