"""Runs clang-tidy on the sources that have changed since they last passed.

Nearly all of clang-tidy's time goes into the system's headers, so a folder's sources are checked
as one translation unit. Those whose private names clash with a neighbour's don't compile there,
and go into a further unit.
"""

import collections
import concurrent.futures
import dataclasses
import functools
import hashlib
import json
import re
import shlex
import subprocess
import tempfile
from pathlib import Path

from lint import ROOT, SOURCES

CONFIG = ROOT / ".clang-tidy"
PASSED = ROOT / "build/lint"
# A source is checked as the first of these builds that has it compiles it.
PRESETS = ("asan", "windows")

OWN_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
ERROR = re.compile(r"^(?:(\S.*?):\d+:\d+: )?(?:fatal )?error: ", re.MULTILINE)
DOES_NOT_COMPILE = "[clang-diagnostic-error]"
STOPPED_EARLY = f"file not found {DOES_NOT_COMPILE}"  # nothing after it has been checked


@dataclasses.dataclass(frozen=True)
class Source:
    path: Path
    flags: tuple

    @functools.cached_property
    def files(self):
        """The source and every header of ours that it reaches."""
        folders = [Path(flag[2:]) for flag in self.flags if flag.startswith("-I")]
        files = [self.path]
        for file in files:
            for name in OWN_INCLUDE.findall(_text(file)):
                places = (folder / name for folder in (file.parent, *folders))
                header = next(filter(Path.exists, places), None)
                if header and header not in files:
                    files.append(header)
        return files

    @functools.cached_property
    def stamp(self):
        """The file whose presence says that the source has passed as it now reads."""
        inputs = [_version(), *self.flags, *map(_text, [CONFIG, Path(__file__), *self.files])]
        return PASSED / hashlib.sha256("\0".join(inputs).encode()).hexdigest()


def findings(jobs):
    PASSED.mkdir(exist_ok=True)
    units = collections.defaultdict(list)
    for source in _sources():
        if not source.stamp.exists():
            units[source.path.parent, source.flags].append(source)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        longest_first = sorted(units.values(), key=len, reverse=True)
        for unit in concurrent.futures.as_completed(pool.submit(_check, u) for u in longest_first):
            yield from unit.result()


def _check(sources):
    """Returns the findings in these sources, and stamps those that have none."""
    errors = _run(sources)
    if any(STOPPED_EARLY in text for _, text in errors):
        return [text for _, text in errors]

    further = []
    broken = {file for file, text in errors if DOES_NOT_COMPILE in text}
    if broken and len(sources) > 1:
        # An error in a header can't be laid at one source's door.
        if not broken < {source.path for source in sources}:
            half = len(sources) // 2
            return _check(sources[:half]) + _check(sources[half:])
        further = _check([source for source in sources if source.path in broken])
        sources = [source for source in sources if source.path not in broken]
        errors = [(file, text) for file, text in errors if file not in broken]

    faulty = {file for file, _ in errors}
    if faulty <= {file for source in sources for file in source.files}:
        for source in sources:
            if faulty.isdisjoint(source.files):
                source.stamp.touch()
    return [text for _, text in errors] + further


def _run(sources):
    """Gives clang-tidy's errors, each as its file (None if it has none) and its whole text."""
    with tempfile.NamedTemporaryFile("w", suffix=".cpp") as unit:
        unit.writelines(f'#include "{source.path}"\n' for source in sources)
        unit.flush()
        run = subprocess.run(["clang-tidy", "--quiet", f"--config-file={CONFIG}", unit.name, "--",
                              "-ferror-limit=0", *sources[0].flags], capture_output=True, text=True)
    starts = list(ERROR.finditer(run.stdout))
    if run.returncode < 0 or (run.returncode and not starts):
        return [(None, f"clang-tidy failed in {sources[0].path.parent}:\n{run.stderr}")]
    ends = [start.start() for start in starts[1:]] + [None]
    return [(start[1] and Path(start[1]), run.stdout[start.start():end].rstrip())
            for start, end in zip(starts, ends)]


def _sources():
    sources = {}
    for preset in PRESETS:
        for entry in json.loads((ROOT / "build" / preset / "compile_commands.json").read_text()):
            path = Path(entry["file"]).resolve()
            if path.suffix == ".cpp" and path.is_relative_to(SOURCES):
                compiler, *words = shlex.split(entry["command"])
                # Warnings become errors in clang-tidy, where they don't pass for clashes.
                flags = [word for word in words[:words.index("-o")] if word != "-Werror"]
                sources.setdefault(path, Source(path, (*_target_flags(compiler), *flags)))
    return sources.values()


@functools.cache
def _target_flags(compiler):
    """What makes Clang see the platform and the C++ library that a GCC does."""
    report = subprocess.run([compiler, "-v", "-E", "-xc++", "/dev/null"], capture_output=True,
                            text=True, check=True).stderr
    target = re.search(r"^Target: (.+)", report, re.MULTILINE)[1]
    folders = re.findall(r"^ (/\S*/c\+\+\S*)$", report, re.MULTILINE)
    return (f"--target={target}", "-nostdinc++", *(f"-isystem{folder}" for folder in folders))


@functools.cache
def _version():
    return subprocess.check_output(["clang-tidy", "--version"], text=True)


@functools.cache
def _text(path):
    return path.read_text("utf-8")
