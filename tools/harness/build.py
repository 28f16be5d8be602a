"""A build of the programs, and what it takes to run them on its platform."""

import dataclasses
import glob
import os
import re
from pathlib import Path

from harness import BUILD, Failure, wine
from harness.sound import NO_SOUND

HERE = Path(__file__).parent

VULKAN_VALIDATION = {
    "VK_INSTANCE_LAYERS": "VK_LAYER_KHRONOS_validation",
    "VK_LAYER_ENABLES": "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT",
}
OPENXR_VALIDATION = {
    "XR_ENABLE_API_LAYERS": "XR_APILAYER_LUNARG_core_validation",
    "XR_CORE_VALIDATION_EXPORT_TYPE": "text",
}
SANITIZERS = {
    # GCC 12's sanitizer guesses the bounds of a loaded library's thread-local block from its
    # address, and now and then crashes in the leak check on a wrong guess. Its quarantine holds
    # freed blocks back from reuse, so that the software GPU, which allocates and frees some
    # megabytes a frame, draws into fresh pages, each faulted in, until 256 MB have gone by: the
    # home space's first twenty frames took 20 to 37 ms of drawing against 8 to 10 after; with
    # 16 MB the first three still took 12 to 17, and with 4 MB pairs of frames in a row came late
    # in four runs of six. With 1 MB, none in six. What the viewer frees stays held until another
    # megabyte has been freed after it, which a frame's drawing takes anyway.
    "ASAN_OPTIONS": "detect_leaks=1:handle_abort=1:verify_asan_link_order=0:"
                    "intercept_tls_get_addr=0:quarantine_size_mb=1",
    "LSAN_OPTIONS": f"suppressions='{HERE / 'leaks.supp'}':print_suppressions=0",
    "UBSAN_OPTIONS": "print_stacktrace=1",
    "TSAN_OPTIONS": f"suppressions='{HERE / 'races.supp'}'",
}


@dataclasses.dataclass(frozen=True)
class Bounds:
    """Seconds that a build's viewer may take: for one turn of its main loop, for its start from
    the runtime's load up to the main loop, and for its end from the start of its last turn."""

    turn: float
    start: float
    exit: float
    # The share of a scene's frames that may miss their refresh, or None where the pace isn't
    # judged.
    late: float | None


# About one and a half times the slowest that the whole suite met, run as in CI with a test on every
# core while the machine was as busy again with other work; a step that is slow by nature says so
# with `Headset.slow_turns`. The slowest turns were then 1.25 s in release, 2.5 s in asan and 2.0 s
# under Wine (1.2 s with the machine doing nothing else), so that a freeze of a few seconds fails
# everywhere, and one of two and a half seconds in release and under Wine.
# The slowest starts were 2.2 s in release, 7.0 s in asan and 16.3 s under Wine; the slowest ends
# 2.0 s in release, 9.6 s in asan, with its leak check, and 10.3 s under Wine. The tests that CI
# runs in tsan, fewer and four at a time, met 0.7 s, 1.4 s and 0.5 s; its bounds leave room for a
# race report, and for any other test that is run in it.
#
# Every frame of a scene on view, and of one opening, is judged at the compositor's latch from the
# moment the test holds the pace, from the session's first frames; LATE_RUN refreshes or more missed
# in a row fail outright, and only single ones have a share (Headset.check_pace). Of 1080 frames
# with nothing else of the suite, on a machine that other work kept at a load of 7 to 20 on 15
# processors, the honest viewer had at most 4 late frames that the headset's probe didn't put down
# to the machine in release, and under Wine 0 in four runs of five and once 15; the probe put down
# up to 29 to the machine. A viewer that misses every 30th refresh has 36 (3.3%). A build may have
# 2%, the sanitizers' too. No test that ThreadSanitizer runs holds the pace.
BOUNDS = {"release": Bounds(turn=2, start=5, exit=5, late=0.02),
          "asan": Bounds(turn=4, start=10, exit=15, late=0.02),
          "tsan": Bounds(turn=5, start=20, exit=20, late=None),
          "windows": Bounds(turn=2.5, start=25, exit=15, late=0.02)}


@dataclasses.dataclass(frozen=True)
class Build:
    preset: str

    @property
    def windows(self):
        return self.preset == "windows"

    @property
    def bounds(self):
        return BOUNDS.get(self.preset, BOUNDS["release"])

    @property
    def folder(self):
        return BUILD / self.preset

    @property
    def samples(self):
        """The folder of real sample scenes that the build's unit tests read, beside the project."""
        cache = (self.folder / "CMakeCache.txt").read_text()
        return Path(re.search(r"^MERIDEL_SAMPLES:PATH=(.*)$", cache, re.MULTILINE)[1])

    def path(self, path):
        """A path of this machine as the build's programs write it."""
        return wine.windows_path(path) if self.windows else str(path)

    def command(self, program, arguments=()):
        """The command line for a program: a name in bin/, or a Path. Paths are converted."""
        if not isinstance(program, Path):
            program = self.folder / "bin" / (program + ".exe" * self.windows)
        if not program.exists():
            raise Failure(f"{program} is not built")
        words = [self.path(word) if isinstance(word, Path) else str(word) for word in arguments]
        return wine.LAUNCH * self.windows + [str(program), *words]

    def environment(self):
        """This process's environment, with software Vulkan, no sound and the platform's needs."""
        return {
            **os.environ,
            "VK_ICD_FILENAMES": ":".join(glob.glob("/usr/share/vulkan/icd.d/lvp_icd*.json")),
            "NODEVICE_SELECT": "1",
            **NO_SOUND,
            **(wine.environment() if self.windows else SANITIZERS),
        }
