#!/usr/bin/env python3
"""The example field data of line 4: each model's own curve with 3 % noise.

    examples/make_field_data.py VESCONTOUR

For each sounding of examples/drive_c/LINE4, the apparent resistivity of its
model at the spacings a crew would read (AB/2 from 1 to 464 m at 6 a decade,
MN/2 0.5 m up to AB/2 10, 5 m from 10 to 100, 25 m from 100, each change
read at both MN/2), times 1 + 0.03 g with g Gaussian from a fixed seed,
written to examples/field/L4Snn.csv with the error 0.03.
"""
import json
import pathlib
import random
import subprocess
import sys
import tempfile

here = pathlib.Path(__file__).resolve().parent
program = sys.argv[1]
rng = random.Random(2026)

ab2 = [f"{m}e{d}" for d in range(0, 3) for m in ("1", "1.47", "2.15", "3.16", "4.64", "6.81")]
ab2 += ["1e3"]
ab2 = [float(a) for a in ab2 if float(a) <= 464]
spreads = []
for a in ab2:
    if a <= 10:
        spreads.append((a, 0.5))
    if 10 <= a <= 100:
        spreads.append((a, 5.0))
    if a >= 100:
        spreads.append((a, 25.0))

with tempfile.TemporaryDirectory() as tmp:
    geometry = pathlib.Path(tmp) / "geometry.csv"
    geometry.write_text("ab2,mn2,rhoa\n" + "".join(f"{a!r},{b!r},1\n" for a, b in spreads))
    for model in sorted((here / "drive_c" / "LINE4").glob("*.LYR")):
        out = subprocess.run([program, "curve", "--format", "json", "--data", str(geometry),
                              str(model)], check=True, capture_output=True, text=True).stdout
        points = json.loads(out)["curves"][0]["points"]
        rows = ["ab2,mn2,rhoa,error"]
        for p in points:
            noisy = p["rhoa"] * (1 + 0.03 * rng.gauss(0, 1))
            rows.append(f"{p['ab2']!r},{p['mn2']!r},{noisy:.4g},0.03")
        (here / "field" / (model.stem + ".csv")).write_bytes(("\r\n".join(rows) + "\r\n").encode())
