"""Bench mode, which measures gallery scenes without anybody at the headset."""

import json
import subprocess

import pytest

from gallery.faults import Stall
from harness import BUILD
from harness.headset import REFRESH_RATE
from harness.splats import write_splats
from harness.viewer import read_report


@pytest.fixture
def start_bench(launch, gallery):
    """Holds the first scene back until the session has the focus, without which no frame counts.

    The turn in which a bench step takes its scene in is the slowest of a run: up to 0.6 s in
    release, 1.0 s under the sanitizers and 1.1 s under Wine on a crowded machine, within every
    build's bound, so it has no allowance."""

    def start(scenes, without=(), **settings):
        gallery.route("/api/scene/*", held := Stall())
        quick = {"mode": "bench", "bench": scenes, "benchSeconds": 2, "benchSettle": 0, "adaptive": 0}
        # A step's figures come from the display times, which the tests give.
        viewer = launch(eyes=(64, 64), without=without, scripted_times=True,
                        settings=quick | settings)
        held.release()
        return viewer

    return start


@pytest.fixture
def make_scene(pytestconfig):
    def make(path, splats):
        path.parent.mkdir(parents=True, exist_ok=True)
        tool = BUILD / pytestconfig.getoption("linux_preset") / "bin/make-scene"
        subprocess.run([tool, "seeded", path, "--splats", str(splats), "--sh-bands", "0"], check=True)
        return path

    return make


def test_a_run_measures_each_scene_at_each_count_and_ends_by_itself(start_bench, gallery, data, make_scene, tmp_path):
    tree = tmp_path / "tree"
    counts = (1800, 900)
    for level, count in enumerate(counts):
        make_scene(tree / f"{level}_0/meta.json", count)
    (tree / "lod-meta.json").write_text(json.dumps({
        "lodLevels": 2, "filenames": ["0_0/meta.json", "1_0/meta.json"],
        "tree": {"bound": {"min": [-1] * 3, "max": [1] * 3},
                 "lods": {level: {"file": level, "offset": 0, "count": count}
                          for level, count in enumerate(counts)}}}))
    title = '"' + "é" * 60
    gallery.add_scene("a-flat-scene", make_scene(tmp_path / "flat.splat", 1500), name=title)
    gallery.add_scene("a-levelled-scene", tree)
    link = "https://lookfar.example/scene/a-levelled-scene"

    viewer = start_bench(f"a-flat-scene, a-missing-scene, ../../admin, {link}", benchSplats="1000,2000,3000")
    viewer.headset.pace(3)
    assert viewer.await_end() == 0
    assert viewer.logged("Bench done: bench.json written")

    report = read_report(data / "bench.json")
    assert report["done"] is True and report["eye"] == [64, 64]
    assert [(step["scene"], step["splats"], step["drawnSplats"]) for step in report["steps"]] == [
        ("a-flat-scene", 1000, 1000), ("a-flat-scene", 1500, 1500),
        (link, 1000, 900), (link, 2000, 1800), (link, 2700, 1800)]
    for stats in (step["stats"] for step in report["steps"]):
        assert (stats["fps"], stats["missedPercent"]) == (30, 66.67)
    first = report["steps"][0]
    assert first["title"] == title[:40] and first["fovDegrees"] == [[-45, 45, 45, -45]] * 2

    missing, hostile = report["failures"]
    assert missing["scene"] == "a-missing-scene" and missing["error"].startswith("didn't download: ")
    assert hostile == {"scene": "../../admin", "error": "isn't a Lookfar link or a scene id"}
    assert not gallery.requests("*admin*")


def test_the_view_turns_left_while_a_scene_settles(start_bench, gallery, tmp_path):
    # The gallery's scenes lie upside down, with +Z ahead.
    ball = write_splats(tmp_path / "ball.splat", ((0, -1.6, 2), 0.3, (230, 120, 20)))
    gallery.add_scene("a-flat-scene", ball)
    viewer = start_bench("a-flat-scene", benchSettle=120, benchSpin=60)
    viewer.await_log("Bench: a-flat-scene at 1 splats")

    def at_right_and_left_edge():
        orange = viewer.headset.capture_eyes()[:, :64, 0] > 128
        return orange[:, 48:].any(), orange[:, :16].any()

    assert viewer.headset.wait_until(lambda: any(seen := at_right_and_left_edge()) and seen) == (True, False)


def test_a_step_without_frames_is_a_failure(start_bench, gallery, data, ball):
    gallery.add_scene("a-flat-scene", ball)
    viewer = start_bench("a-flat-scene", without=[REFRESH_RATE])
    assert viewer.await_end() == 0
    assert viewer.logged("Bench done: no steps measured")
    report = read_report(data / "bench.json")
    assert report["steps"] == []
    assert report["failures"] == [{"scene": "a-flat-scene", "error": "no frame was measured at 1 splats"}]


def test_a_report_that_cannot_be_written_is_not_called_written(start_bench, gallery, data, ball):
    gallery.add_scene("a-flat-scene", ball)
    (data / "bench.json").mkdir()
    viewer = start_bench("a-flat-scene")
    assert viewer.await_end() == 0
    assert viewer.logged("Bench done: bench.json wasn't written")
