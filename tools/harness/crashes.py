"""What a viewer that crashed leaves to read: its output and log and, on Linux, its core and the
executable that the core belongs to, in a folder under build/ that later runs leave alone."""

import re
import resource
import shutil
import signal
import time
from pathlib import Path

from harness import BUILD
from harness.viewer import CLOSED

FOLDER = BUILD / "crashes"
CORE_PATTERN = Path("/proc/sys/kernel/core_pattern")
LOG_NAME = "meridel-vr.log"  # the viewer's own log, in its data folder
# With its debugger off, Wine ends a program that an exception ends with this line and no more.
UNHANDLED = re.compile(r"^wine: Unhandled")


class Crashes:
    def __init__(self, build, name):
        """Each viewer of the build runs in a folder of its own in build/crashes/NAME-TIME."""
        self.build = build
        self.folder = FOLDER / f"{name}-{time.strftime('%Y%m%d-%H%M%S', time.gmtime())}"
        self._runs = []  # [folder, data folder, viewer or None]

    def watch(self, data):
        """The options of the next viewer, whose log is written in that data folder. Under Wine a
        core would be Wine's, of a process that maps a Windows address space, so there is none."""
        folder = self.folder / f"viewer-{len(self._runs) + 1}"
        folder.mkdir(parents=True)
        self._runs.append([folder, data, None])
        return {"folder": folder, "cores": not self.build.windows}

    def started(self, viewer):
        self._runs[-1][2] = viewer

    def keep(self):
        """Keeps the folder of each viewer that crashed, and says what it holds; removes the
        others'."""
        for folder, data, viewer in self._runs:
            if viewer and (how := crashed(viewer)):
                if (log := data / LOG_NAME).exists():
                    shutil.copy(log, folder)
                print(f"the viewer {how}; {kept(viewer, folder)}")
            else:
                shutil.rmtree(folder, ignore_errors=True)
        self._runs.clear()
        if self.folder.exists() and not any(self.folder.iterdir()):
            self.folder.rmdir()


def crashed(viewer):
    """How the viewer crashed, or None. On Linux a signal ended it; under Wine an exception, which
    Wine reported, or a signal before the viewer's last word (one after it is Wine's own)."""
    code = viewer.process.poll()
    if viewer.build.windows and viewer.logged(UNHANDLED):
        return f"ended by an exception that Wine reported, with exit code {code}"
    if code is None or code >= 0 or (viewer.build.windows and viewer.logged(CLOSED)):
        return None
    return f"ended by {signal.Signals(-code).name}"


def kept(viewer, folder):
    """What the folder holds, for a line of the output."""
    build = viewer.build
    # A core, or the address in Wine's report, is read with the very executable that crashed,
    # which a later build replaces.
    executable = shutil.copy(build.folder / "bin" / ("meridel-vr" + ".exe" * build.windows), folder)
    names = [LOG_NAME, "stdout.txt", "stderr.txt", Path(executable).name]
    if build.windows:
        report = viewer.logged(UNHANDLED)
        return (f"its {', '.join(names)} are kept in {folder}"
                + (f": {report[0]}" if report else ", and Wine reported nothing"))
    if not (cores := sorted(folder.glob("core*"))):
        limit = resource.getrlimit(resource.RLIMIT_CORE)[1]
        return (f"its {', '.join(names)} are kept in {folder}, but no core: the kernel's "
                f"core_pattern is {CORE_PATTERN.read_text().strip()!r}, and the core size limit "
                f"{'none' if limit == resource.RLIM_INFINITY else limit}")
    return (f"its {', '.join([cores[0].name, *names])} are kept in {folder}: "
            f"gdb {executable} {cores[0]}")
