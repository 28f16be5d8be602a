"""One viewer opens scene after scene under random input and faults: see docs/testing.md."""

import argparse
import collections
import math
import re
import sys
import time
from pathlib import Path

from harness import Failure
from harness.build import Build
from harness.crashes import Crashes
from harness.monkey import Monkey
from harness.sound import SoundServer
from harness.viewer import Screen
from harness.world import SCENE_OPENED, stall_on, visitable_world

BASELINE_SCENE = 50  # by then the caches are full and the heaps have found their shape
# From then on a leak of one handle or thread is a failure. What the system keeps for a while
# after a download or a decode has gone before the least of the samples is taken: an idle worker
# of Wine's thread pool lingers 5 s, and Wine's media back end was seen to keep a sound file open
# with two threads of its own for more than 7 s, and its decoding threads to live up to 16 s.
MAX_GROWTH = {"memory (MB)": 0.01, "handles": 0, "threads": 0}
# Not judged, but shown beside the memory: whether what grew lies in the heaps that the viewer's
# own allocations come from, or outside them, as in the system's libraries under Wine.
HEAP = ("heap in use (MB)", "heap free (MB)")
HOST_HEAPS = ("Wine's host heaps (MB)", "Wine's host arenas")
# Under Wine, the host's C library maps another heap for each thread of the host's side that finds
# the others busy, up to eight a core, and each keeps freed memory of its own. With the 50 that it
# made here, those heaps grew by 2 to 4 MB over 250 scenes while the Windows heaps didn't, which is
# the test platform's and not the viewer's: so their number is held, as it is in a Windows process.
HOST_ARENAS = 4
# The simulated headset's swapchain images, and its copies of them, lie in the viewer's process, as
# a real runtime's don't. A page of one becomes resident when the viewer first draws into it, and the
# hotspot popup's alone hold 12 MB: so the memory judged leaves them out, and shows them.
HEADSET_IMAGES = "the headset's images (MB)"
PAGE = 4096
ARENA_ALIGNMENT = 64 << 20  # at which the host's C library maps a heap for a thread
MEGABYTE = 1 << 20
SAMPLES, SAMPLE_SECONDS = 12, 1.5
# WinHTTP keeps a connection that is free for 30 s under Wine, with a thread that closes it, so
# handles and threads are counted once the viewer holds none: an HTTP client's pool is no leak.
# libcurl, as the Linux viewer uses it, keeps none.
IDLE_CONNECTION_SECONDS = 90
MAX_EXIT_SECONDS = 2
LEAVING_TRIES, LEAVING_SECONDS = 6, 1
HANG_SECONDS = 180  # without a new scene
TALLIES = {"scenes that failed": re.compile("scene didn't open: (?!Cancelled)"),
           "downloads cancelled": "scene didn't open: Cancelled", "scans opened": "Scan uploaded",
           "sounds loaded": "Audio: loaded", "sounds that failed": "a sound didn't load",
           "hotspots": "Hotspot: The well", "teleports": "Teleport: to",
           "session stops": "STOPPING -> IDLE"}


def parse_options():
    parser = argparse.ArgumentParser(prog="scripts/soak", description=__doc__, allow_abbrev=False)
    parser.add_argument("--windows", dest="preset", action="store_const", const="windows",
                        default="release", help="run the Windows executable under Wine")
    parser.add_argument("--preset", default="release", help="run another build than release")
    parser.add_argument("--scenes", type=int, default=200, metavar="N", help="default 200")
    parser.add_argument("--seed", type=int, default=1, metavar="N", help="default 1")
    options = parser.parse_args()
    if options.scenes <= BASELINE_SCENE:
        parser.error(f"growth is counted from scene {BASELINE_SCENE} on")
    return options


def resources(viewer, gallery):
    """What the viewer holds once its work has died down: the least of each over a few seconds,
    and, for the handles and threads, what they were at the sample that had the fewest."""
    viewer.headset.wait_until(lambda: not gallery.connections(),
                              "the viewer to close its connections to the gallery",
                              IDLE_CONNECTION_SECONDS)
    samples, kinds = [], {}
    for count in range(SAMPLES):
        if count % 4 == 3:
            viewer.menu.key()  # a page that was painted too late is held until the menu is next up
        viewer.headset.seconds(SAMPLE_SECONDS)
        held = viewer.headset.holdings()
        status = Path(f"/proc/{viewer.process.pid}/status").read_text()
        kilobytes, threads = (int(re.search(rf"^{name}:\s*(\d+)", status, re.MULTILINE)[1])
                              for name in ("RssAnon", "Threads"))
        images = resident_bytes(viewer.process.pid, held["images"])
        heap = held["heap"]
        samples.append((round((kilobytes * 1024 - images) / MEGABYTE, 1), held["handles"].total(),
                        threads, *(round(heap[part] / MEGABYTE, 1) for part in ("in use", "free")),
                        round(images / MEGABYTE, 1),
                        *(host_heaps(viewer.process.pid) if viewer.build.windows else ())))
        blocks = collections.Counter({f"{size} bytes": count
                                      for size, count in heap["large blocks"].items()})
        for name, count, kind in (("handles", samples[-1][1], held["handles"]),
                                  ("threads", threads, held["threads"]),
                                  ("large heap blocks", heap["in use"], blocks)):
            if name not in kinds or count < kinds[name][0]:
                kinds[name] = (count, kind)
    names = ("memory (MB)", "handles", "threads", *HEAP, HEADSET_IMAGES, *HOST_HEAPS)
    least = dict(zip(names, map(min, zip(*samples))))
    return least, {name: kind for name, (_, kind) in kinds.items()}


def resident_bytes(pid, ranges):
    """How many bytes of these ranges of the process's memory are resident, by the present bit of
    each page in /proc/PID/pagemap."""
    present = 0
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for extent in ranges:
            first, last = extent["at"] // PAGE, (extent["at"] + extent["bytes"] - 1) // PAGE
            pagemap.seek(first * 8)
            entries = pagemap.read((last - first + 1) * 8)
            present += sum(entries[i + 7] >> 7 for i in range(0, len(entries), 8))
    return present * PAGE


def host_heaps(pid):
    """Under Wine, the resident memory of the host's C library heaps, in MB: its main heap and
    those that it maps for other threads; and how many of those there are. The system's libraries
    that Wine runs on the host's side, such as its media back end and the Vulkan driver, allocate
    there; the viewer's own allocations come from the Windows heaps that the headset counts."""
    kilobytes, arenas = 0, 0
    text = Path(f"/proc/{pid}/smaps").read_text()
    for mapping in re.split(r"\n(?=[0-9a-f]+-[0-9a-f]+ )", text):
        head = mapping.split("\n", 1)[0].split()
        start = int(head[0].split("-")[0], 16)
        anonymous = len(head) < 6 and start % ARENA_ALIGNMENT == 0
        if (anonymous or head[5:] == ["[heap]"]) and (found := re.search(
                r"^Anonymous:\s+(\d+)", mapping, re.MULTILINE)):
            kilobytes += int(found[1])
            arenas += anonymous and head[1].startswith("rw")
    return round(kilobytes / 1024, 1), arenas


def held_more(before, after):
    """What the viewer holds more of: each kind of handle or thread, and under Wine each size of
    large heap block, that grew, by how many."""
    more = {name: after[name] - before[name] for name in after}
    return ", ".join(f"{kind} +{count}" for name in more
                     for kind, count in sorted(more[name].items())) or "nothing by kind"


def leave_the_scene(viewer):
    """Each sample is taken at home with no scene open, so that the samples compare what the viewer
    keeps from scene to scene: the scenes' own sizes differ by more than a leak may grow."""
    headset = viewer.headset
    for controller in (headset.left, headset.right):
        controller.point_at(headset.head.to_stage([0, 0, -1]))  # tracked again, if it was lost
    for _ in range(LEAVING_TRIES):
        if viewer.screen != Screen.IN_SCENE:
            return
        if viewer.menu.offers("Leave it"):
            viewer.menu.press("Leave it")
            headset.wait_until(lambda: viewer.screen != Screen.IN_SCENE, "the scene to be left")
            return
        viewer.menu.key(headset.left)  # a closed menu opens, and one on another page closes
        headset.seconds(LEAVING_SECONDS)
    raise Failure("the menu offered no way out of the scene")


def open_a_scene(viewer, monkey):
    mark, deadline = viewer.mark(), time.monotonic() + HANG_SECONDS
    while not viewer.logged(SCENE_OPENED, mark):
        if time.monotonic() > deadline:
            raise Failure(f"no scene has opened for {HANG_SECONDS} s")
        monkey.step()


def soak(options, world, launch):
    """Returns what went wrong, short of ending the run."""
    viewer = launch()
    monkey, held, kinds, start = Monkey(viewer, world, options.seed), {}, {}, time.monotonic()
    for number in range(1, options.scenes + 1):
        open_a_scene(viewer, monkey)
        if number % BASELINE_SCENE == 0 or number == options.scenes:
            monkey.calm_down()
            leave_the_scene(viewer)
            held[number], kinds[number] = resources(viewer, world.gallery)
            viewer.check()
            print(f"scene {number:4} after {time.monotonic() - start:4.0f} s:", listed(held[number]))
            if number > BASELINE_SCENE and any(
                    held[number][name] > held[BASELINE_SCENE][name] * (1 + bound)
                    for name, bound in MAX_GROWTH.items()):
                print(f"  held more than at scene {BASELINE_SCENE}:",
                      held_more(kinds[BASELINE_SCENE], kinds[number]))
    if code := viewer.exit():
        raise Failure(f"the viewer ended with code {code}")
    viewer.check()

    print("done:", listed(monkey.done))
    print("seen:", listed({name: len(viewer.logged(text)) for name, text in TALLIES.items()}))
    growth = {name: last / first - 1 if (first := held[BASELINE_SCENE][name]) else 0
              for name, last in held[options.scenes].items()}
    print(f"since scene {BASELINE_SCENE}:",
          listed({name: f"{share:+.1%}" for name, share in growth.items()}))
    return [f"{name} grew by {share:.1%}" for name, share in growth.items()
            if share > MAX_GROWTH.get(name, math.inf)]


def time_ctrl_c(screen, world, launch):
    viewer = stall_on(screen, world, launch)
    start = time.monotonic()
    viewer.interrupt()
    code = viewer.await_end()
    seconds = time.monotonic() - start
    viewer.check()
    print(f"Ctrl+C on {screen.name:13} {seconds:.2f} s")
    in_order = code == 0 and seconds <= MAX_EXIT_SECONDS
    return [] if in_order else [f"Ctrl+C on {screen.name} gave {code} after {seconds:.2f} s"]


def listed(figures):
    return ", ".join(f"{name} {value}" for name, value in figures.items())


def main():
    options = parse_options()
    sys.stdout.reconfigure(line_buffering=True)
    build = Build(options.preset)
    crashes = Crashes(build, f"soak-{build.preset}-seed{options.seed}")
    with SoundServer() as sound:
        sound.start()
        environment = sound.environment | (
            {"MALLOC_ARENA_MAX": str(HOST_ARENAS)} if build.windows else {})
        with visitable_world(build, options.scenes, environment, crashes=crashes) as visit:
            problems = soak(options, *visit)
        for screen in Screen:
            with visitable_world(build, BASELINE_SCENE, environment, crashes=crashes) as visit:
                problems += time_ctrl_c(screen, *visit)
    if problems:
        raise Failure("; ".join(problems))


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        sys.exit(f"soak: {failure}")
