"""The fixtures that run the real programs on both platforms: see docs/testing.md."""

import contextlib
import os

import pytest

from gallery import Gallery, offline_environment
from harness.build import VULKAN_VALIDATION, Build
from harness.headset import Headset, State
from harness.program import Program
from harness.sound import SoundServer
from harness.splats import write_splats
from harness.viewer import Viewer

PLATFORMS = ("linux", "windows")


def pytest_addoption(parser):
    parser.addoption("--platform", choices=PLATFORMS, help="run on this platform alone")
    parser.addoption("--linux-preset", default="asan", help="the build that stands for Linux")


def pytest_generate_tests(metafunc):
    if "build" in metafunc.fixturenames:
        marked = [name for name in PLATFORMS
                  if metafunc.definition.get_closest_marker(f"{name}_only")]
        metafunc.parametrize("build", marked or PLATFORMS, indirect=True)


def pytest_collection_modifyitems(config, items):
    if platform := config.getoption("platform"):
        items[:] = [item for item in items if "build" not in item.fixturenames or
                    item.callspec.params["build"] == platform]


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    report = (yield).get_result()
    item.failed = getattr(item, "failed", False) or report.failed
    if report.failed:
        for program in getattr(item, "programs", ()):
            report.sections.append(("output of the program", "\n".join(program.lines[-200:])))


@pytest.fixture
def build(request):
    """The build under test. A test that uses it, or a fixture below, runs on both platforms."""
    linux = request.param == "linux"
    return Build(request.config.getoption("linux_preset") if linux else "windows")


@pytest.fixture
def environment():
    """Variables for every program that the test starts. A service's fixture adds its own."""
    proxies = [name for name in os.environ if name.lower().endswith("_proxy")]
    return {
        **dict.fromkeys(proxies),
        **offline_environment(),
        "LP_NUM_THREADS": "2",  # tests run side by side
    }


@pytest.fixture
def gallery(environment, tmp_path):
    """An empty gallery of the test's own, which every program that it starts will use."""
    with Gallery(tmp_path / "gallery") as served:
        environment.update(served.environment)
        yield served


@pytest.fixture
def sound_server(environment):
    """A sound server of the test's own, not yet started, for every program that it starts."""
    with SoundServer() as server:
        environment.update(server.environment)
        yield server


@pytest.fixture
def recording(sound_server):
    """Starts the sound server, and is what its one device plays."""
    return sound_server.start()


@pytest.fixture
def data(tmp_path):
    """The viewer's data folder. Its name has a blank and characters outside any one code page."""
    folder = tmp_path / "dätä 場所"
    folder.mkdir()
    return folder


@pytest.fixture
def programs(request):
    """What the test started: shown if it fails, and never left running."""
    request.node.programs = started = []
    yield started
    for program in started:
        program.close()


@pytest.fixture
def launch(request, build, data, environment, programs, tmp_path):
    """Starts the viewer, and returns it once it has drawn a frame with the focus.

    At the test's end it must exit with 0, unless the test has waited for its end itself, and
    nothing may have been found. Other keywords are Headset's.
    """
    viewers = []

    def start(*arguments, settings=None, env=None, focus=True, program="meridel-vr", cwd=tmp_path,
              eyes=(128, 128), prefix=(), **headset):
        arguments = ["--data", data, *arguments]
        if settings:
            config = tmp_path / f"settings-{len(viewers)}.txt"
            config.write_text("".join(f"{key}={value}\n" for key, value in settings.items()))
            arguments = ["--config", config, *arguments]
        headset.setdefault("sway", request.node.get_closest_marker("moving_head") is not None)
        viewer = Viewer(build, Headset(eyes, **headset), arguments, environment | (env or {}),
                        program=program, prefix=prefix, cwd=cwd)
        viewers.append(viewer)
        programs.append(viewer)
        if focus:
            viewer.headset.go_to(State.FOCUSED)
            viewer.headset.frames()
        return viewer

    yield start
    for viewer in viewers:
        with contextlib.ExitStack() as last:
            last.callback(viewer.check)
            last.callback(record_times, request.node, viewer)
            if viewer.exit_code is None and not request.node.failed:
                assert viewer.exit() == 0


def record_times(test, viewer):
    """Puts the viewer's start, slowest turn, end and late frames of a scene on view in the JUnit
    report, from which the bounds of its build are set."""
    headset = viewer.headset
    for name, seconds in [("start", headset.start_seconds), ("slowest turn", headset.slowest_turn),
                          ("exit", viewer.exit_seconds)]:
        if seconds is not None:
            test.user_properties.append((f"{viewer.build.preset} {name}", round(seconds, 3)))
    if kept := headset.pace_kept():
        test.user_properties.append((f"{viewer.build.preset} late frames", "%d/%d" % kept))
        test.user_properties.append((f"{viewer.build.preset} late frames in runs",
                                     " ".join(f"{first}+{length}" for first, length in
                                              headset.late_runs() if length > 1)))
        test.user_properties.append((f"{viewer.build.preset} late frames as the machine stalled",
                                     len(headset.machine_stalls())))


@pytest.fixture
def gtest(build, environment, programs, tmp_path):
    """Runs the GoogleTest program test_<name>, which must pass, and returns it.

    With a `headset`, the program finds that as its OpenXR runtime.
    """

    def run(name, *arguments, env=None, headset=None, timeout=300):
        name, variables = f"test_{name}", environment | (env or {})
        if headset:
            program = Viewer(build, headset, arguments, variables, program=name, cwd=tmp_path)
            programs.append(program)
            headset.run_to_end()
        else:
            program = Program(build.command(name, arguments),
                              build.environment() | VULKAN_VALIDATION | variables, tmp_path)
            programs.append(program)
        assert program.wait(timeout) == 0
        assert not program.findings()
        assert "[  PASSED  ] 0 tests" not in program.stdout
        return program

    return run


def lacking(what):
    """Skips the test for what this machine lacks; but in CI, where the variable `CI` is set, fails
    it, since a skip passes and what the test is for would never be seen."""
    if os.environ.get("CI"):
        pytest.fail(f"{what}, and CI needs it")
    pytest.skip(what)


@pytest.fixture
def samples(build):
    """The folder of real sample scenes, where the unit tests find them."""
    if not build.samples.is_dir():
        lacking(f"the sample scenes are not on this machine ({build.samples})")
    return build.samples


@pytest.fixture
def direct_gallery(gallery, environment):
    """The gallery, reached without any proxy by the programs that `gallery.resolver` runs."""
    try:
        environment.update(gallery.serve_directly())
    except PermissionError as refused:
        lacking(f"the gallery can't be served without a proxy: {refused}")
    return gallery


@pytest.fixture
def ball(tmp_path):
    """A scene file with one orange ball, 2 m straight ahead of the head."""
    return write_splats(tmp_path / "ball.splat", ((0, 1.6, -2), 0.3, (230, 120, 20)))


@pytest.fixture
def launch_in_scene(launch, ball):
    """As `launch`, but returns once the ball is shown."""

    def start(*arguments, **options):
        viewer = launch(ball, *arguments, **options)
        viewer.await_log("Screen 0 -> 8")
        viewer.headset.frames()
        return viewer

    return start
