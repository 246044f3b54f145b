#!/usr/bin/python3
"""Independent FWHM of isolated peaks of the bundled measured mixtures.

Reads each XRDML file of tests/data/acceptance/xrdml with the standard
library's XML parser, subtracts a background (a running minimum over 3
degrees, smoothed by a running mean of the same width), finds peaks with
scipy.signal.find_peaks and measures their full width at half maximum with
scipy.signal.peak_widths.  A peak counts as isolated when no other peak
above 5 % of its height lies within 1 degree of it.  Writes
tests/data/acceptance/peak_widths.csv (file, 2theta, fwhm in degrees).

Not run by the test suite; its output is committed as a fixture.
    /usr/bin/python3 scripts/independent_peak_widths.py  (Debian python3-scipy)
"""
import csv
import os
import xml.etree.ElementTree as ET

import numpy as np
from scipy.ndimage import minimum_filter1d, uniform_filter1d
from scipy.signal import find_peaks, peak_widths

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = os.path.join(ROOT, "tests", "data", "acceptance", "xrdml")
OUT = os.path.join(ROOT, "tests", "data", "acceptance", "peak_widths.csv")


def local(tag):
    return tag.rsplit("}", 1)[-1]


def read_xrdml(path):
    root = ET.parse(path).getroot()
    for points in root.iter():
        if local(points.tag) != "dataPoints":
            continue
        start = end = None
        counts = None
        for child in points:
            name = local(child.tag)
            if name == "positions" and "2Theta" in child.get("axis", ""):
                for p in child:
                    if local(p.tag) == "startPosition":
                        start = float(p.text)
                    elif local(p.tag) == "endPosition":
                        end = float(p.text)
            elif name in ("intensities", "counts"):
                counts = np.array([float(v) for v in child.text.split()])
        x = np.linspace(start, end, len(counts))
        return x, counts
    raise ValueError("no data points in " + path)


def isolated_widths(x, y):
    step = x[1] - x[0]
    window = int(round(3.0 / step)) | 1
    background = uniform_filter1d(minimum_filter1d(y, window), window)
    net = y - background
    noise = np.sqrt(np.maximum(background, 1.0))
    peaks, _ = find_peaks(net, prominence=10 * np.median(noise), distance=max(1, int(0.1 / step)))
    widths, _, left, right = peak_widths(net, peaks, rel_height=0.5)
    rows = []
    for k, i in enumerate(peaks):
        near = [j for j in peaks if j != i and abs(x[j] - x[i]) < 1.0 and net[j] > 0.05 * net[i]]
        if near or net[i] < 20 * np.median(noise):
            continue
        rows.append((x[i], widths[k] * step))
    return rows


def main():
    with open(OUT, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["file", "twotheta", "fwhm"])
        for name in sorted(os.listdir(FOLDER)):
            if not name.endswith(".xrdml"):
                continue
            x, y = read_xrdml(os.path.join(FOLDER, name))
            for tt, fwhm in isolated_widths(x, y):
                w.writerow([name, "%.4f" % tt, "%.4f" % fwhm])


if __name__ == "__main__":
    main()
