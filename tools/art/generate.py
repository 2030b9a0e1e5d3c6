"""Renders every picture and writes every art document of the catalogue.

Usage: generate.py [--jobs N] [--no-optimise] [--only STEM ...]
Output goes to assets/ (product) and assets/kit/ (kit), next to this repository's tools/.
"""

import argparse
import json
import multiprocessing
import os
import subprocess
import sys

sys.dont_write_bytecode = True

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SRC = os.path.join(ROOT, "assets", "src")
sys.path.insert(0, SRC)

import cairo  # noqa: E402

import face  # noqa: E402
import layout  # noqa: E402
import scene  # noqa: E402

ASSETS = os.path.join(ROOT, "assets")
KIT = os.path.join(ASSETS, "kit")


def painter(stem):
    """The function that paints picture `stem` in design pixels (or one frame of a strip)."""
    if stem.startswith("face"):
        p = face.expression(int(stem[4:]))
        return lambda ctx: scene.draw_face(ctx, p)
    if stem.startswith("tween"):
        a, b = (int(v) for v in stem[5:].split("_"))
        p = face.expression(a + b / 5.0)
        return lambda ctx: scene.draw_face(ctx, p)
    if stem.startswith("tuner"):
        i = int(stem[5:])
        return lambda ctx: scene.draw_tuner(ctx, i)
    if stem in ("sweat", "flakes"):
        return getattr(scene, "draw_%s_frame" % stem)
    return getattr(scene, "draw_" + stem)


def render(stem, rect, frames, scale, opaque):
    x, y, w, h = rect
    fmt = cairo.FORMAT_RGB24 if opaque else cairo.FORMAT_ARGB32
    width, height = int(round(w * frames)) * scale, int(round(h)) * scale
    surface = cairo.ImageSurface(fmt, width, height)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    ctx.scale(scale, scale)
    paint = painter(stem)
    if frames > 1:
        for k in range(frames):
            ctx.save()
            ctx.translate(k * w, 0)
            ctx.rectangle(0, 0, w, h)
            ctx.clip()
            paint(ctx, k, w, h)
            ctx.restore()
    else:
        ctx.translate(-x, -y)
        paint(ctx)
    surface.flush()
    return surface


def job(args):
    stem, rect, frames, scale, opaque, folder, optimise = args
    path = os.path.join(folder, "%s@%dx.png" % (stem, scale))
    render(stem, rect, frames, scale, opaque).write_to_png(path)
    if optimise:
        # -nx keeps the colour type and bit depth: RGBA stays RGBA, the panel stays RGB.
        subprocess.run(["optipng", "-quiet", "-o2", "-nx", "-strip", "all", path], check=True)
    return path


def write_json(path, doc):
    text = json.dumps(doc, indent=2, ensure_ascii=False)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text + "\n")


def _compact_layout(doc):
    """JSON with one layout entry a line."""
    lines = ["{"]
    lines.append('  "_comment": ' + json.dumps(doc["_comment"], indent=4).replace("\n", "\n  ") + ",")
    lines.append('  "design": ' + json.dumps(doc["design"]) + ",")
    lines.append('  "layout": {')
    items = list(doc["layout"].items())
    for i, (k, v) in enumerate(items):
        lines.append('    %s: %s%s' % (json.dumps(k), json.dumps(v), "," if i + 1 < len(items) else ""))
    lines.append("  }")
    lines.append("}")
    return "\n".join(lines) + "\n"


def art_document():
    return {
        "_comment": [
            "Design pixels of the 600 x 450 editor: rectangles [x, y, w, h], points [x, y, 0, 0],",
            "counts and angles in the first element.",
            "Every picture is drawn in these coordinates by tools/art: moving an entry here means",
            "redrawing the pictures that sit on it (tools/art/regenerate).",
            "face0..face6 and the tweens share one rectangle; tweens exist at 1x and 2x only.",
            "knobMarks stand at knobAngle degrees as drawn; the editor turns them on the knobFace ellipse.",
            "sweat frame k leaves from sweatAt<k>; flakes jump off the viceTop points and land on bench.",
        ],
        "design": {"width": layout.DESIGN[0], "height": layout.DESIGN[1]},
        "layout": dict(layout.TABLE),
    }


def common_document():
    return {
        "_comment": [
            "Shared defaults of the widget kit: frame counts of the standard strips, the glyph strip's",
            "characters and the rotary range of knob art, in degrees clockwise from 12 o'clock.",
        ],
        "frames": {"toggle": 2, "button": 2, "lamp": 3, "selector": 3},
        "glyphs": {"order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        "knob": {"startDegrees": -150, "endDegrees": 150},
    }


def charset_document():
    order = "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    return {
        "_comment": [
            "The character-set sheet for a \"glyphs\" strip: one row of equal cells, left to right in",
            "\"order\". A cell is aspect x height wide; draw each character centred on its cell's",
            "baseline with the cap height at 0.72 of the cell. The space cell stays empty.",
        ],
        "cells": len(order),
        "order": order,
        "cellAspect": 0.62,
        "capHeight": 0.72,
        "baseline": 0.86,
        "scales": [1, 2, 3],
    }


def features_document():
    faces = []
    for i in range(7):
        pts = face.landmarks(face.expression(i))
        faces.append({
            "name": "face%d" % i,
            "parameters": {k: round(v, 3) for k, v in face.EXPRESSIONS[i].items()},
            "points": {n: [round(pts[n][0], 3), round(pts[n][1], 3)] for n in face.LANDMARK_NAMES},
        })
    return {
        "_comment": [
            "Landmarks of the seven faces in design pixels, from the parametric face description the",
            "pictures are drawn from. The in-between drawings tween<a>_<b> use the parameters",
            "interpolated at a + b/5 between face<a> and face<a+1>.",
        ],
        "rect": layout.FACE_RECT,
        "landmarks": face.LANDMARK_NAMES,
        "faces": faces,
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--no-optimise", action="store_true")
    ap.add_argument("--only", nargs="*")
    args = ap.parse_args()

    os.makedirs(KIT, exist_ok=True)
    with open(os.path.join(ASSETS, "art.json"), "w", encoding="utf-8", newline="\n") as f:
        f.write(_compact_layout(art_document()))
    write_json(os.path.join(ASSETS, "features.json"), features_document())
    write_json(os.path.join(KIT, "common.json"), common_document())
    write_json(os.path.join(KIT, "charset.json"), charset_document())

    jobs = []
    for folder, pictures in ((ASSETS, layout.pictures()), (KIT, layout.KIT_PICTURES)):
        for stem, rect, frames, scales, opaque in pictures:
            if args.only and stem not in args.only:
                continue
            for s in scales:
                jobs.append((stem, rect, frames, s, opaque, folder, not args.no_optimise))
    # biggest first so the pool finishes evenly
    jobs.sort(key=lambda j: -(j[1][2] * j[2] * j[1][3] * j[3] * j[3]))
    with multiprocessing.Pool(max(1, args.jobs)) as pool:
        for path in pool.imap_unordered(job, jobs):
            pass
    total = 0
    for folder in (ASSETS, KIT):
        for name in os.listdir(folder):
            if name.endswith(".png"):
                total += os.path.getsize(os.path.join(folder, name))
    print("wrote %d pictures; PNG total %.1f KiB" % (len(jobs), total / 1024.0))


if __name__ == "__main__":
    main()
