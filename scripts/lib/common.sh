# Sourced by the scripts beside this folder.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$ROOT/build
DEPS=$BUILD/deps
# Debian's own Python: the packages that setup installs are invisible to any other.
PYTHON=/usr/bin/python3

say() { printf '== %s\n' "$*" >&2; }
die() { printf '%s: %s\n' "${0##*/}" "$*" >&2; exit 1; }

# Runs a command and shows its output only if it fails.
quietly() {
    local output
    output=$("$@" 2>&1) || { printf '%s\n' "$output" >&2; return 1; }
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    [ -f "$BUILD/$preset/build.ninja" ] || quietly cmake -S "$ROOT" --preset "$preset"
    cmake --build "$BUILD/$preset" ${1+--target "$@"}
}

# windows_path PATH prints the path as a Windows program under Wine sees it, as harness.wine does.
windows_path() {
    local path
    path=$(realpath -m "$1")
    printf 'Z:%s\n' "${path//\//\\}"
}

# tool MODULE [ARGUMENT...] hands this process over to a Python module under tools/.
tool() {
    PYTHONPATH=$ROOT/tools exec "$PYTHON" -P -m "$@"
}
