"""A folder of src/ includes only the folders before it, and only the last knows the system."""

import re

from lint import ROOT, SOURCES

LAYER_ORDER = re.compile(r"foreach\(layer ([^)]+)\)")
INCLUDE = re.compile(r'\s*#\s*include\s*["<]([^">]+)')
SYSTEM_MACRO = re.compile(r"\b(_?WIN32|_WIN64|__MINGW\d+__|__linux__|__unix__)\b")


def findings():
    layers = LAYER_ORDER.search((ROOT / "CMakeLists.txt").read_text())[1].split()
    for path in sorted([*SOURCES.rglob("*.h"), *SOURCES.rglob("*.cpp")]):
        layer = path.relative_to(SOURCES).parts[0]
        if layer not in layers:
            yield f"{path}: error: lies in none of the layers of CMakeLists.txt"
            continue
        later = layers[layers.index(layer) + 1:]
        for number, line in enumerate(path.read_text("utf-8").splitlines(), 1):
            if fault := _fault(line, layer, later):
                yield f"{path}:{number}: error: {fault}"


def _fault(line, layer, later):
    if include := INCLUDE.match(line):
        folders = include[1].split("/")[:-1]
        if ".." in folders:
            return "an include is named from src/, without \"..\""
        if folders and folders[0] in later:
            return f"{layer} includes {folders[0]}, a later layer"
    if later and (macro := SYSTEM_MACRO.search(line)):
        return f"{macro[0]} belongs in src/{later[-1]}"
    return None
