#!/usr/bin/env python3
"""Checks the art catalogue files: names, order, picture sizes, colour types and art documents.

Usage: check_catalogue.py <assets folder>. Standard library only; exits non-zero on a fault.
"""

import json
import os
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# stem -> (1x width, 1x height, frames, scales)
PICTURES = {
    "bites": (160, 75, 1, (1, 2, 3)),
    "flakes": (1890, 69, 30, (1, 2, 3)),
    "handle": (41, 161, 1, (1, 2, 3)),
    "knobMarks": (53, 69, 1, (1, 2, 3)),
    "lampGlass": (38, 38, 1, (1, 2, 3)),
    "lampRays": (116, 116, 1, (1, 2, 3)),
    "panel": (600, 450, 1, (1, 2, 3)),
    "rig": (534, 450, 1, (1, 2, 3)),
    "splintersL": (250, 261, 1, (1, 2, 3)),
    "splintersR": (228, 205, 1, (1, 2, 3)),
    "sweat": (975, 47, 15, (1, 2, 3)),
    "tuner0": (57, 28, 1, (1, 2, 3)),
    "tuner1": (56, 36, 1, (1, 2, 3)),
    "tuner2": (57, 28, 1, (1, 2, 3)),
    "tuner3": (40, 32, 1, (1, 2, 3)),
    "tuner4": (39, 32, 1, (1, 2, 3)),
    "tuner5": (40, 24, 1, (1, 2, 3)),
}
PICTURES.update({"face%d" % i: (157, 275, 1, (1, 2, 3)) for i in range(7)})
PICTURES.update({"tween%d_%d" % (a, b): (157, 275, 1, (1, 2)) for a in range(6) for b in range(1, 5)})
KIT_PICTURES = {"logo": (44, 44, 1, (1, 2, 3))}
PRODUCT_DOCUMENTS = ["art.json", "features.json"]
KIT_DOCUMENTS = ["charset.json", "common.json"]

FACE = [218, 0, 157, 275]
LAYOUT = [
    ("content", [0, 0, 600, 450]), ("logo", [550, 400, 44, 44]), ("rig", [0, 0, 534, 450]),
] + [("face%d" % i, FACE) for i in range(7)] + [
    ("tween%d_%d" % (a, b), FACE) for a in range(6) for b in range(1, 5)
] + [
    ("faceTweens", [4]), ("bites", [247, 154, 160, 75]), ("splintersL", [0, 33, 250, 261]),
    ("splintersR", [372, 48, 228, 205]), ("biteL", [256.364, 199.091, 0, 0]),
    ("biteR", [375.273, 187.091, 0, 0]), ("handle", [50, 289, 41, 161]),
    ("handlePivot", [72.545, 351.818, 0, 0]),
    ("tuner0", [194, 52, 57, 28]), ("tunerRoot0", [248.182, 63.273, 0, 0]),
    ("tuner1", [203, 93, 56, 36]), ("tunerRoot1", [255.818, 109.636, 0, 0]),
    ("tuner2", [206, 141, 57, 28]), ("tunerRoot2", [260.182, 151.636, 0, 0]),
    ("tuner3", [362, 46, 40, 32]), ("tunerRoot3", [364.909, 58.909, 0, 0]),
    ("tuner4", [360, 87, 39, 32]), ("tunerRoot4", [362.727, 102.545, 0, 0]),
    ("tuner5", [362, 132, 40, 24]), ("tunerRoot5", [364.909, 144.545, 0, 0]),
    ("knobMarks", [201, 332, 53, 69]), ("knobFace", [191.455, 326.182, 73.091, 84.0]),
    ("knobAngle", [46.64]), ("knobHit", [166.909, 318.0, 100.364, 100.364]),
    ("lampGlass", [390, 318, 38, 38]), ("lampRays", [350, 279, 116, 116]),
    ("lampCentre", [408.545, 336.545, 0, 0]), ("sweatFrames", [15]), ("sweatCell", [0, 0, 65, 47]),
    ("flakesFrames", [30]), ("flakesCell", [0, 0, 63, 69]), ("viceTops", [12]),
    ("bench", [441.818, 357.273, 95.455, 81.818]), ("headCentre", [308.727, 111.818, 0, 0]),
]
SWEAT_AT = [
    (196.091, 29.727), (421.636, 35.727), (134.455, 46.364), (477.0, 57.545), (421.636, 75.818),
    (178.091, 80.182), (475.091, 106.636), (121.909, 114.273), (172.636, 124.909),
    (431.182, 127.091), (380.727, 124.636), (428.182, 159.545), (488.182, 168.818),
    (92.455, 188.182), (229.364, 248.182),
]
FLAKES_AT = [
    (169.091, 121.636), (424.909, 140.727), (121.909, 139.364), (198.545, 146.455),
    (400.636, 159.818), (435.818, 169.909), (94.091, 171.273), (421.091, 174.545),
    (431.455, 177.273), (163.909, 194.455), (77.182, 205.636), (463.909, 196.091),
    (473.455, 225.818), (411.545, 245.727), (113.182, 250.909), (494.455, 232.364),
    (71.455, 250.091), (459.545, 244.364), (230.182, 250.636), (488.727, 248.727),
    (466.364, 253.091), (477.818, 300.545), (61.364, 279.545), (44.455, 301.364),
    (554.182, 354.273), (504.0, 371.182), (535.909, 392.727), (449.727, 393.545),
    (484.091, 441.818), (421.909, 452.727),
]
VICE_TOPS = [
    (103.636, 222.0), (124.364, 168.0), (145.091, 159.818), (165.818, 151.636),
    (186.545, 152.182), (393.818, 167.455), (414.545, 178.909), (435.273, 204.0),
    (456.0, 240.545), (476.727, 238.364), (497.455, 244.909), (518.182, 249.818),
]
for prefix, pts in (("sweatAt", SWEAT_AT), ("flakesAt", FLAKES_AT), ("viceTop", VICE_TOPS)):
    LAYOUT += [("%s%d" % (prefix, i), [x, y, 0, 0]) for i, (x, y) in enumerate(pts)]

# The identifier list the catalogue must produce, in order.
EXPECTED_IDS = (
    "art_json bites1x_png bites2x_png bites3x_png "
    + " ".join("face%d%dx_png" % (i, s) for i in range(7) for s in (1, 2, 3))
    + " features_json flakes1x_png flakes2x_png flakes3x_png handle1x_png handle2x_png handle3x_png"
    " knobMarks1x_png knobMarks2x_png knobMarks3x_png lampGlass1x_png lampGlass2x_png"
    " lampGlass3x_png lampRays1x_png lampRays2x_png lampRays3x_png panel1x_png panel2x_png"
    " panel3x_png rig1x_png rig2x_png rig3x_png splintersL1x_png splintersL2x_png splintersL3x_png"
    " splintersR1x_png splintersR2x_png splintersR3x_png sweat1x_png sweat2x_png sweat3x_png "
    + " ".join("tuner%d%dx_png" % (i, s) for i in range(6) for s in (1, 2, 3)) + " "
    + " ".join("tween%d_%d%dx_png" % (a, b, s) for a in range(6) for b in range(1, 5) for s in (1, 2))
    + " charset_json common_json logo1x_png logo2x_png logo3x_png"
).split()

faults = []


def fault(message):
    faults.append(message)


def png_header(path):
    """(width, height, bit depth, colour type) of a PNG, with its chunks' CRCs verified."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG")
    pos, ihdr, seen_iend = 8, None, False
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        if kind == b"IEND":
            seen_iend = True
            break
        pos += 12 + length
    if ihdr is None or not seen_iend:
        raise ValueError("missing IHDR or IEND")
    return ihdr[0], ihdr[1], ihdr[2], ihdr[3]


def identifier(file_name):
    return file_name.replace("@", "").replace(".", "_")


def catalogue_files(folder):
    def listed(d):
        return sorted(n for n in os.listdir(d) if os.path.isfile(os.path.join(d, n))
                      and (n.endswith(".png") or n.endswith(".json")))
    kit = os.path.join(folder, "kit")
    kit_files = sorted(n for n in os.listdir(kit) if os.path.isfile(os.path.join(kit, n)))
    return [(folder, n) for n in listed(folder)] + [(kit, n) for n in kit_files]


def check_pictures(folder, pictures):
    for stem, (w, h, frames, scales) in sorted(pictures.items()):
        for s in (1, 2, 3):
            path = os.path.join(folder, "%s@%dx.png" % (stem, s))
            if s not in scales:
                if os.path.exists(path):
                    fault("%s: scale %d should not exist" % (path, s))
                continue
            if not os.path.exists(path):
                fault("%s: missing" % path)
                continue
            try:
                pw, ph, depth, colour = png_header(path)
            except ValueError as e:
                fault("%s: %s" % (path, e))
                continue
            if (pw, ph) != (w * s, h * s):
                fault("%s: %d x %d, expected %d x %d" % (path, pw, ph, w * s, h * s))
            want_colour = 2 if stem == "panel" else 6
            if depth != 8 or colour != want_colour:
                fault("%s: bit depth %d colour type %d, expected 8 and %d" % (path, depth, colour, want_colour))
            if frames > 1 and pw % frames != 0:
                fault("%s: width %d does not split into %d frames" % (path, pw, frames))


def load_json(path):
    try:
        with open(path, "rb") as f:
            return json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError) as e:
        fault("%s: %s" % (path, e))
        return None


def check_art(folder):
    doc = load_json(os.path.join(folder, "art.json"))
    if not isinstance(doc, dict):
        fault("art.json is not an object")
        return
    if doc.get("design") != {"width": 600, "height": 450}:
        fault("art.json design: %r" % doc.get("design"))
    comment = doc.get("_comment")
    if not isinstance(comment, list) or not all(isinstance(c, str) for c in comment):
        fault("art.json _comment is not an array of strings")
    lay = doc.get("layout")
    if not isinstance(lay, dict):
        fault("art.json has no layout object")
        return
    expected = dict(LAYOUT)
    if sorted(lay) != sorted(expected):
        fault("art.json layout keys: missing %s, extra %s"
              % (sorted(set(expected) - set(lay)), sorted(set(lay) - set(expected))))
    for key, want in LAYOUT:
        got = lay.get(key)
        if not isinstance(got, list) or len(got) < 4 or not all(isinstance(v, (int, float)) for v in got):
            fault("layout.%s: %r is not an array of at least 4 numbers" % (key, got))
            continue
        if [float(v) for v in got[:len(want)]] != [float(v) for v in want]:
            fault("layout.%s: %r, expected %r" % (key, got, want))


def check_common(folder):
    doc = load_json(os.path.join(folder, "kit", "common.json"))
    if not isinstance(doc, dict):
        fault("common.json is not an object")
        return
    want = {
        ("frames", "toggle"): 2, ("frames", "button"): 2, ("frames", "lamp"): 3,
        ("frames", "selector"): 3, ("glyphs", "order"): "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ",
        ("knob", "startDegrees"): -150, ("knob", "endDegrees"): 150,
    }
    for (a, b), v in want.items():
        got = doc.get(a, {}).get(b) if isinstance(doc.get(a), dict) else None
        if got != v or type(got) is not type(v):
            fault("common.json %s.%s: %r, expected %r" % (a, b, got, v))


def check_features(folder):
    doc = load_json(os.path.join(folder, "features.json"))
    faces = doc.get("faces") if isinstance(doc, dict) else None
    if not isinstance(faces, list) or len(faces) != 7:
        fault("features.json: expected seven faces")
        return
    for i, f in enumerate(faces):
        pts = f.get("points") if isinstance(f, dict) else None
        if f.get("name") != "face%d" % i or not isinstance(pts, dict) or len(pts) != 34:
            fault("features.json face %d: expected name face%d and 34 points" % (i, i))
            continue
        for name, p in pts.items():
            if not (isinstance(p, list) and len(p) == 2 and 0 <= p[0] <= 600 and 0 <= p[1] <= 450):
                fault("features.json face%d.%s: %r is not a point in the design" % (i, name, p))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    files = catalogue_files(folder)
    ids = [identifier(n) for _, n in files]
    if ids != EXPECTED_IDS:
        missing = [i for i in EXPECTED_IDS if i not in ids]
        extra = [i for i in ids if i not in EXPECTED_IDS]
        fault("catalogue order differs (%d identifiers; missing %s; extra %s)" % (len(ids), missing, extra))
    if len(EXPECTED_IDS) != 127:
        fault("expected list holds %d identifiers" % len(EXPECTED_IDS))
    check_pictures(folder, PICTURES)
    check_pictures(os.path.join(folder, "kit"), KIT_PICTURES)
    for n in PRODUCT_DOCUMENTS:
        load_json(os.path.join(folder, n))
    for n in KIT_DOCUMENTS:
        load_json(os.path.join(folder, "kit", n))
    check_art(folder)
    check_common(folder)
    check_features(folder)
    for f in faults:
        print("FAULT: " + f)
    print("%d identifiers checked, %d faults" % (len(ids), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
