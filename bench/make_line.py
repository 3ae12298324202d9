#!/usr/bin/env python3
"""Writes a synthetic survey line for the section benchmarks.

make_line.py DIR STATIONS LAYERS [--alternating]: DIR/line.csv and one
.LYR file per station, each station with depths of its own (a smooth
model of LAYERS layers, its interfaces drawn from a fixed sequence), so
that no two stations share their rows. --alternating writes one file,
DIR/alternating.lyr, of LAYERS layers of 10 and 1000 ohm-m in turn.
"""
import os
import random
import sys


def write_model(path, title, depths, res):
    with open(path, "w", newline="") as f:
        f.write(f"{title}\r\nM\r\n{len(depths)}\r\n")
        for d, r in zip(depths, res):
            f.write(f"{d:.6g},{r:.6g}\r\n")


def main():
    out, stations, layers = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    if "--alternating" in sys.argv:
        depths = [1.0 + i for i in range(layers)]
        res = [10 if i % 2 == 0 else 1000 for i in range(layers)]
        write_model(os.path.join(out, "alternating.lyr"), "ALTERNATING", depths, res)
        return
    rng = random.Random(15)
    rows = ["file,position"]
    for s in range(stations):
        d, depths, res = rng.uniform(0.5, 1.5), [], []
        r = rng.uniform(1.0, 3.0)
        for _ in range(layers):
            depths.append(d)
            d *= rng.uniform(1.08, 1.25)
            r = min(4.0, max(0.3, r + rng.uniform(-0.3, 0.3)))
            res.append(10 ** r)
        name = f"S{s:04d}.LYR"
        write_model(os.path.join(out, name), f"STATION {s}", depths, res)
        rows.append(f"{name},{10 * s}")
    with open(os.path.join(out, "line.csv"), "w", newline="") as f:
        f.write("\r\n".join(rows) + "\r\n")


if __name__ == "__main__":
    main()
