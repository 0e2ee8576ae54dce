#!/usr/bin/env python3
"""The sample's opening book is what its tool writes today.

usage: book_test.py MAKE_BOOK COMMITTED_BOOK

Runs the tool into a scratch folder (it fails on any move its lines hold that
is not legal where it is played) and compares the bytes with the committed
res/xiangqi.dat: a line changed without writing the book again fails here.
"""

import os
import subprocess
import sys
import tempfile


def main(tool, committed):
    with tempfile.TemporaryDirectory(prefix="stage2d-sample-book-") as folder:
        fresh = os.path.join(folder, "xiangqi.dat")
        run = subprocess.run([tool, fresh], capture_output=True, text=True)
        if run.returncode != 0:
            print(f"FAIL: the book tool failed ({run.returncode}): {run.stderr.strip()}")
            return 1
        with open(fresh, "rb") as file:
            made = file.read()
    with open(committed, "rb") as file:
        shipped = file.read()
    if not made or len(made) % 8:
        print(f"FAIL: the tool wrote {len(made)} bytes, not whole 8-byte records")
        return 1
    if made != shipped:
        print(f"FAIL: {committed} ({len(shipped)} bytes) is not what the tool writes ({len(made)} bytes): "
              "run it again and commit the book")
        return 1
    print(f"the committed book holds the tool's {len(made) // 8} book moves")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
