#!/usr/bin/env python3
"""Checks the art catalogue files against the design's table (assets/src/layout.py): names,
order, picture sizes, colour types and art documents.

Usage: check_catalogue.py <assets folder>. Standard library only; exits non-zero on a fault.
"""

import json
import os
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

PRODUCT_DOCUMENTS = ["art.json", "features.json"]
KIT_DOCUMENTS = ["charset.json", "common.json"]


def load_layout(folder):
    """The design's table, as the art generator writes art.json and draws every picture from it."""
    sys.path.insert(0, os.path.join(folder, "src"))
    import layout
    return layout


def picture_table(entries):
    """stem -> (1x width, 1x height, frames, scales, opaque): a strip is one cell per frame."""
    return {stem: (int(r[2]) * frames, int(r[3]), frames, scales, opaque)
            for stem, r, frames, scales, opaque in entries}


def expected_ids(pictures, kit_pictures):
    """The catalogue's identifiers: the product's files sorted by name, then the kit's."""
    def files(table, documents):
        return sorted(documents + ["%s@%dx.png" % (stem, s) for stem, v in table.items() for s in v[3]])
    return [identifier(n) for n in files(pictures, PRODUCT_DOCUMENTS) + files(kit_pictures, KIT_DOCUMENTS)]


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
    for stem, (w, h, frames, scales, opaque) in sorted(pictures.items()):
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
            want_colour = 2 if opaque else 6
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


def check_art(folder, layout):
    doc = load_json(os.path.join(folder, "art.json"))
    if not isinstance(doc, dict):
        fault("art.json is not an object")
        return
    if doc.get("design") != {"width": layout.DESIGN[0], "height": layout.DESIGN[1]}:
        fault("art.json design: %r" % doc.get("design"))
    comment = doc.get("_comment")
    if not isinstance(comment, list) or not all(isinstance(c, str) for c in comment):
        fault("art.json _comment is not an array of strings")
    lay = doc.get("layout")
    if not isinstance(lay, dict):
        fault("art.json has no layout object")
        return
    expected = layout.LAYOUT
    if sorted(lay) != sorted(expected):
        fault("art.json layout keys: missing %s, extra %s"
              % (sorted(set(expected) - set(lay)), sorted(set(lay) - set(expected))))
    for key, want in layout.TABLE:
        got = lay.get(key)
        if not isinstance(got, list) or len(got) < 4 or not all(isinstance(v, (int, float)) for v in got):
            fault("layout.%s: %r is not an array of at least 4 numbers" % (key, got))
            continue
        if [float(v) for v in got[:4]] != [float(v) for v in want]:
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
    layout = load_layout(folder)
    pictures = picture_table(layout.pictures())
    kit_pictures = picture_table(layout.KIT_PICTURES)
    files = catalogue_files(folder)
    ids = [identifier(n) for _, n in files]
    want_ids = expected_ids(pictures, kit_pictures)
    if ids != want_ids:
        missing = [i for i in want_ids if i not in ids]
        extra = [i for i in ids if i not in want_ids]
        fault("catalogue order differs (%d identifiers; missing %s; extra %s)" % (len(ids), missing, extra))
    # The editor's design: seven faces with four tweens between each pair, and the 600 x 450 design.
    if layout.DESIGN != (600, 450) or len(want_ids) != 127:
        fault("the design is %r with %d identifiers, expected (600, 450) and 127" % (layout.DESIGN, len(want_ids)))
    check_pictures(folder, pictures)
    check_pictures(os.path.join(folder, "kit"), kit_pictures)
    for n in PRODUCT_DOCUMENTS:
        load_json(os.path.join(folder, n))
    for n in KIT_DOCUMENTS:
        load_json(os.path.join(folder, "kit", n))
    check_art(folder, layout)
    check_common(folder)
    check_features(folder)
    for f in faults:
        print("FAULT: " + f)
    print("%d identifiers checked, %d faults" % (len(ids), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
