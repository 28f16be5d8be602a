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
    # address, and now and then crashes in the leak check on a wrong guess.
    "ASAN_OPTIONS": "detect_leaks=1:handle_abort=1:verify_asan_link_order=0:"
                    "intercept_tls_get_addr=0",
    "LSAN_OPTIONS": f"suppressions='{HERE / 'leaks.supp'}':print_suppressions=0",
    "UBSAN_OPTIONS": "print_stacktrace=1",
    "TSAN_OPTIONS": f"suppressions='{HERE / 'races.supp'}'",
}

# The slowest honest turns of the end-to-end tests, on a crowded machine, were 2.8 s in asan,
# 7.3 s in tsan and 1.1 s under Wine, all while a hundred thousand hotspots set out.
TURN_BOUNDS = {"release": 10, "asan": 10, "tsan": 20, "windows": 10}


@dataclasses.dataclass(frozen=True)
class Build:
    preset: str

    @property
    def windows(self):
        return self.preset == "windows"

    @property
    def turn_bound(self):
        """Seconds that a turn of the viewer's main loop may take, far above the slowest honest
        one measured in this build."""
        return TURN_BOUNDS.get(self.preset, TURN_BOUNDS["release"])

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
