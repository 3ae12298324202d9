#!/usr/bin/env python3
"""The plan view of a line for the README: the stations and the line of a
`section --map` GeoJSON file drawn as SVG, on a local azimuthal equidistant
projection (pyproj) centred on the line, north up, with a scale bar.

    plan_view.py STATIONS.geojson OUT.svg
"""
import json
import math
import sys
from xml.sax.saxutils import escape

from pyproj import Transformer

stations_file, out = sys.argv[1], sys.argv[2]
features = json.load(open(stations_file, encoding="utf-8"))["features"]
points = [f for f in features if f["geometry"]["type"] == "Point"]
line = next(f for f in features if f["geometry"]["type"] == "LineString")
lons = [c[0] for c in line["geometry"]["coordinates"]]
lats = [c[1] for c in line["geometry"]["coordinates"]]
lon0, lat0 = (min(lons) + max(lons)) / 2, (min(lats) + max(lats)) / 2
local = Transformer.from_crs("EPSG:4326", f"+proj=aeqd +lat_0={lat0} +lon_0={lon0} +datum=WGS84",
                             always_xy=True)

W, H, M = 720, 480, 70
trace = [local.transform(lon, lat) for lon, lat in line["geometry"]["coordinates"]]
xs, ys = [p[0] for p in trace], [p[1] for p in trace]
scale = min((W - 2 * M) / (max(xs) - min(xs)), (H - 2 * M) / (max(ys) - min(ys)))
cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2


def px(x, y):
    return W / 2 + (x - cx) * scale, H / 2 - (y - cy) * scale


svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" '
       f'viewBox="0 0 {W} {H}" font-family="DejaVu Sans" font-size="12">',
       f'<rect width="{W}" height="{H}" fill="#f4f1ea"/>',
       f'<text x="{M / 2}" y="28" font-size="16" font-weight="bold">'
       f'Plan view, {escape(line["properties"]["name"])} (WGS 84, made-up coordinates)</text>']
path = " ".join(f"{'M' if i == 0 else 'L'}{x:.1f},{y:.1f}"
                for i, (x, y) in enumerate(px(*p) for p in trace))
svg.append(f'<path d="{path}" fill="none" stroke="#7a4b1f" stroke-width="2.5"/>')
for i, f in enumerate(points):
    x, y = px(*local.transform(*f["geometry"]["coordinates"]))
    p = f["properties"]
    svg.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="5" fill="#c0201c" stroke="white"/>')
    # Labels to the upper left, positions to the lower right of the line.
    svg.append(f'<text x="{x - 10:.1f}" y="{y - 8:.1f}" text-anchor="end" '
               f'font-weight="bold">{escape(p["name"])}</text>')
    svg.append(f'<text x="{x + 10:.1f}" y="{y + 16:.1f}" fill="#444">'
               f'{p["position"]:.1f} m, {p["elevation"]:g} m</text>')
bar = 100 * scale
# A scale bar of 100 m at the lower right, the north arrow at the upper left
# (a line running the other way would want them swapped).
svg.append(f'<path d="M{W - M - bar:.1f},{H - 40} h{bar:.1f}" stroke="black" stroke-width="3"/>')
svg.append(f'<text x="{W - M - bar / 2:.1f}" y="{H - 48}" text-anchor="middle">100 m</text>')
svg.append(f'<path d="M{M},{110} v-40 l-7,14 m7,-14 l7,14" fill="none" '
           f'stroke="black" stroke-width="2"/>')
svg.append(f'<text x="{M}" y="{124}" text-anchor="middle" font-weight="bold">N</text>')
svg.append(f'<text x="{M / 2}" y="{H - 12}" fill="#444">lon {lon0:.5f}, lat {lat0:.5f} at '
           f'the centre; each station: position along the line, elevation</text>')
svg.append("</svg>")
open(out, "w", encoding="utf-8").write("\n".join(svg) + "\n")
