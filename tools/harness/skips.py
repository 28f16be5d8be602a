"""Lists what was skipped, and why, from the JUnit reports of ctest and pytest.

    python3 -m harness.skips REPORT...
"""

import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

# GoogleTest writes the reason under a line that ends in "Skipped", and ctest keeps only the output.
_GTEST_REASON = re.compile(r"Skipped\r?\n(.*?)\r?\n\[  SKIPPED \]", re.DOTALL)


def skips(report):
    """(test, reason) for each test that a report holds as skipped."""
    for case in ElementTree.parse(report).iter("testcase"):
        if (skipped := case.find("skipped")) is None:
            continue
        reason = skipped.get("message", "")
        if found := _GTEST_REASON.search(case.findtext("system-out", "")):
            reason = found[1].strip()
        name = case.get("name")
        if case.get("classname") not in (None, name):
            name = f"{case.get('classname')}::{name}"
        yield name, " ".join(reason.split())


def main():
    listed = [(Path(report).stem, *skip) for report in sys.argv[1:] if Path(report).is_file()
              for skip in skips(report)]
    print("Skipped:" if listed else "Nothing was skipped.")
    for stage, name, reason in listed:
        print(f"  {stage}: {name}: {reason}")


if __name__ == "__main__":
    main()
