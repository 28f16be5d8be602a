import argparse
import itertools
import os
import sys

from lint import layers, tidy

parser = argparse.ArgumentParser(prog="scripts/lint")
parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
jobs = parser.parse_args().jobs

seen = set()  # a header's finding comes from every folder that includes it
for finding in itertools.chain(layers.findings(), tidy.findings(jobs)):
    if finding not in seen:
        seen.add(finding)
        print(finding, flush=True)
sys.exit(1 if seen else 0)
