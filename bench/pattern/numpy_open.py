#!/usr/bin/python3
"""A pattern file read with numpy, as a whole process to time against an open.

    /usr/bin/python3 bench/pattern/numpy_open.py FILE

A GSAS file (`.gda`): the lines up to its BANK line passed over, the
records read by `numpy.loadtxt` as rows of counts parted by blanks (as
those of open_against_numpy.py, with blank counter columns, are); any
other file: `numpy.loadtxt` of its columns.  Prints the number of values
read.
"""
import sys

import numpy as np


def main():
    path = sys.argv[1]
    with open(path) as f:
        if path.lower().endswith(".gda"):
            for line in f:
                if line.startswith("BANK"):
                    break
        values = np.loadtxt(f, ndmin=2)
    print(values.size)


if __name__ == "__main__":
    main()
