#!/usr/bin/python3
"""contourpy on the nodes the section contours, for its time beside ours.

contourpy_peer.py LINE.csv X.xyz: reads the XYZ file that `section --xyz`
wrote for the line (flat, at elevation 0) and rebuilds its panels, each
between two neighbouring stations: the station columns (which the XYZ holds
as the union of both panels' rows) and the columns between, on the rows of
the panel, x the position, y log10 of depth, z log10 of resistivity. Then
contourpy's serial generator (the Debian package python3-contourpy) traces
the 24 levels on every panel, the best of five runs.
"""
import csv
import sys
import time

import contourpy
import numpy as np

LEVELS = [m * 10.0 ** e for e in range(4) for m in (1, 1.5, 2, 3, 4.5, 7)]


def main():
    with open(sys.argv[1], newline="") as f:
        stations = sorted(float(row["position"]) for row in csv.DictReader(f))
    data = np.loadtxt(sys.argv[2])
    x, y, r = data[:, 0], -data[:, 1], data[:, 2]
    # Columns: runs of one position, in the order written.
    cuts = np.flatnonzero(np.diff(x)) + 1
    starts = np.concatenate(([0], cuts))
    ends = np.concatenate((cuts, [len(x)]))
    columns = [(x[a], np.log10(y[a:b]), np.log10(r[a:b])) for a, b in zip(starts, ends)]
    station_set = set(stations)
    panels, i = [], 0
    while i < len(columns):
        if columns[i][0] not in station_set:
            raise SystemExit(f"column at {columns[i][0]} is not a station's")
        j = i + 1
        while j < len(columns) and columns[j][0] not in station_set:
            j += 1
        if j == len(columns):
            break
        rows = columns[i + 1][1]
        grid = np.empty((len(rows), j - i + 1))
        for c, k in enumerate(range(i, j + 1)):
            zs, vs = columns[k][1], columns[k][2]
            at = np.searchsorted(zs, rows)
            if not np.array_equal(zs[at], rows):
                raise SystemExit("a panel row missing from a station column")
            grid[:, c] = vs[at]
        xs = np.array([columns[k][0] for k in range(i, j + 1)])
        panels.append((xs, rows, grid))
        i = j
    levels = np.log10(LEVELS)
    best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        count = 0
        for xs, rows, grid in panels:
            gen = contourpy.contour_generator(xs, rows, grid, name="serial")
            for level in levels:
                count += len(gen.lines(level))
        best = min(best, time.perf_counter() - t0)
    nodes = sum(g.size for _, _, g in panels)
    print(f"contourpy {contourpy.__version__}, {len(panels)} panels: contour lines {best:.3f} s "
          f"({nodes} panel nodes, {count} pieces, not joined across panels)")


if __name__ == "__main__":
    main()
