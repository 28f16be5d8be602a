"""Runs a command with a folder served as its gallery:  python3 -m gallery FOLDER COMMAND…"""

import os
import subprocess
import sys

from .server import Gallery

if len(sys.argv) < 3:
    sys.exit(__doc__)
with Gallery(sys.argv[1]) as gallery:
    sys.exit(subprocess.call(sys.argv[2:], env=os.environ | gallery.environment))
