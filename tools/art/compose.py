"""Composes the editor's picture from the catalogue's layers, in the editor's layer order.

Usage: compose [--out DIR] [--scale N ...] [--knob K ...] [--guides] [--faces]
Writes DIR/scene_k<knob>@<n>x.png for knob 0, 50 and 100 (default DIR build-art), with the
lamp, bites, splinters and a few sprites in states that go with the knob. --guides also marks
the layout points and rectangles the layers must meet.
"""

import sys

sys.dont_write_bytecode = True

import argparse  # noqa: E402
import json  # noqa: E402
import math  # noqa: E402
import os  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

try:
    import cairo
except ImportError:
    sys.exit("compose needs python3-cairo (run it with the system python3)")

THRESHOLDS = [8.5, 26, 45, 65, 81, 93.5]

with open(os.path.join(ASSETS, "art.json"), encoding="utf-8") as f:
    LAYOUT = json.load(f)["layout"]

_cache = {}


def image(stem, scale):
    for s in [scale] + [v for v in (3, 2, 1) if v != scale]:
        path = os.path.join(ASSETS, "%s@%dx.png" % (stem, s))
        if os.path.exists(path):
            if path not in _cache:
                _cache[path] = cairo.ImageSurface.create_from_png(path)
            return _cache[path]
    raise FileNotFoundError(stem)


def rect(name):
    return LAYOUT[name][:4]


def point(name):
    return LAYOUT[name][:2]


def about(m, c, build):
    """m followed by `build` about the point c."""
    t = cairo.Matrix(1, 0, 0, 1, -c[0], -c[1])
    t = t.multiply(build)
    t = t.multiply(cairo.Matrix(1, 0, 0, 1, c[0], c[1]))
    return m.multiply(t)


def rotation(degrees):
    return cairo.Matrix.init_rotate(math.radians(degrees))


def draw_layer(ctx, stem, scale, transform=None, alpha=1.0, frame=None, frames=1, dest=None):
    r = dest or rect(stem)
    img = image(stem, scale)
    ctx.save()
    if transform is not None:
        ctx.transform(transform)
    fw = img.get_width() // frames
    k = 0 if frame is None else frame
    ctx.rectangle(*r)
    ctx.clip()
    ctx.translate(r[0], r[1])
    ctx.scale(r[2] / fw, r[3] / img.get_height())
    ctx.set_source_surface(img, -k * fw, 0)
    ctx.get_source().set_filter(cairo.FILTER_BEST)
    ctx.paint_with_alpha(alpha)
    ctx.restore()


def knob_transform(knob_angle):
    x, y, w, h = rect("knobFace")
    c = (x + w / 2, y + h / 2)
    a = w / max(h, 1)
    b = LAYOUT["knobAngle"][0]
    m = cairo.Matrix(1 / a, 0, 0, 1, 0, 0).multiply(rotation(knob_angle - b)).multiply(cairo.Matrix(a, 0, 0, 1, 0, 0))
    return about(cairo.Matrix(), c, m)


def face_index(knob):
    return sum(1 for t in THRESHOLDS if t <= knob)


def compose(knob, scale, guides, out):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, 600 * scale, 450 * scale)
    ctx = cairo.Context(surface)
    ctx.scale(scale, scale)
    draw_layer(ctx, "panel", scale, dest=(0, 0, 600, 450))
    ident = cairo.Matrix()
    handle = about(ident, point("handlePivot"), rotation(knob * 3 / 100))
    draw_layer(ctx, "handle", scale, handle)
    draw_layer(ctx, "rig", scale)
    draw_layer(ctx, "face%d" % face_index(knob), scale)
    if knob >= 75:
        draw_layer(ctx, "bites", scale)
    twitch = [0, 0, 0, 0, 0, 0] if knob < 50 else [3, -2.5, 1.5, -3, 2, -1.5]
    for i in range(6):
        a = twitch[i] if knob < 100 else twitch[i] * 1.3
        root = point("tunerRoot%d" % i)
        m = about(ident, root, rotation(a))
        m = about(m, root, cairo.Matrix(1, 0, 0, 1 - abs(a) * 0.12 * 0.25, 0, 0))
        draw_layer(ctx, "tuner%d" % i, scale, m)
    draw_layer(ctx, "knobMarks", scale, knob_transform((knob / 100 * 2 - 1) * 135))
    level = {0: 0.0, 50: 0.55, 100: 1.0}.get(knob, knob / 100)
    if level > 0:
        draw_layer(ctx, "lampGlass", scale, alpha=level)
        pulse = level * 0.1 + 0.9
        draw_layer(ctx, "lampRays", scale, about(ident, point("lampCentre"), cairo.Matrix(pulse, 0, 0, pulse, 0, 0)), level)
    if knob >= 58:
        p = 0.35
        q = 1 - p
        s = (1 - q * q) * 0.9 + 0.35
        for i, (stem, bite) in enumerate((("splintersL", "biteL"), ("splintersR", "biteR"))):
            c = point(bite)
            m = about(ident, c, cairo.Matrix(s, 0, 0, s, 0, 0))
            m = about(m, c, rotation(q * q * (5 if i == 0 else -4)))
            draw_layer(ctx, stem, scale, m, (1 - (p - 0.1) / 0.9) ** 1.3)
    # a few sprites: flakes leaving the vice tops and resting on the bench, sweat leaving the spots
    cell = rect("flakesCell")
    bench = rect("bench")
    sprites = []
    if knob > 0:
        for n, t in enumerate((1, 3, 6, 9)):
            x, y = point("viceTop%d" % t)
            sprites.append(("flakes", 30, cell, (n * 7) % 30, x + (n - 1.5) * 6, y - 14 - n * 4, n * 50, 0.6))
        for n in range(3):
            sprites.append(("flakes", 30, cell, 11 + n * 5, bench[0] + 15 + n * 30, bench[1] + 20 + n * 22, n * 70, 0.55))
    if knob >= 50:
        hc = point("headCentre")
        scell = rect("sweatCell")
        for k in range(15) if knob == 100 else range(0, 15, 3):
            sx, sy = point("sweatAt%d" % k)
            d = (sx - hc[0], sy - hc[1])
            sprites.append(("sweat", 15, scell, k, hc[0] + d[0] * 0.7, hc[1] + d[1] * 0.7, 0, 0.9))
    for stem, frames, c, k, x, y, rot, sc in sprites:
        m = about(ident, (x, y), cairo.Matrix(sc, 0, 0, sc, 0, 0))
        m = about(m, (x, y), rotation(rot))
        draw_layer(ctx, stem, scale, m, 1.0, k, frames, (x - c[2] / 2, y - c[3] / 2, c[2], c[3]))
    logo = cairo.ImageSurface.create_from_png(os.path.join(ASSETS, "kit", "logo@%dx.png" % scale))
    ctx.save()
    lx, ly, lw, lh = rect("logo")
    ctx.translate(lx, ly)
    ctx.scale(lw / logo.get_width(), lh / logo.get_height())
    ctx.set_source_surface(logo, 0, 0)
    ctx.paint()
    ctx.restore()
    if guides:
        draw_guides(ctx)
    name = os.path.join(out, "scene_k%d%s@%dx.png" % (knob, "_guides" if guides else "", scale))
    surface.write_to_png(name)
    return name


def draw_guides(ctx):
    ctx.set_line_width(0.6)
    for key, v in LAYOUT.items():
        if len(v) >= 4 and v[2] == 0 and v[3] == 0:
            ctx.set_source_rgb(0, 1, 1) if key.startswith("viceTop") else ctx.set_source_rgb(1, 0, 1)
            ctx.arc(v[0], v[1], 2.2, 0, 2 * math.pi)
            ctx.fill()
    for key in ("knobFace", "bench", "lampGlass", "knobHit"):
        x, y, w, h = rect(key)
        ctx.set_source_rgb(0, 1, 0)
        if key in ("knobFace", "knobHit"):
            ctx.save()
            ctx.translate(x + w / 2, y + h / 2)
            ctx.scale(w / 2, h / 2)
            ctx.arc(0, 0, 1, 0, 2 * math.pi)
            ctx.restore()
        else:
            ctx.rectangle(x, y, w, h)
        ctx.stroke()


def face_sheet(scale, out):
    """Every face frame 0..30 over the rig, in rows of five frames per face step."""
    fx, fy, fw, fh = rect("face0")
    cols, rows = 5, 7
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, int(fw * cols * scale), int(fh * rows * scale))
    ctx = cairo.Context(surface)
    ctx.scale(scale, scale)
    for frame in range(31):
        k, j = divmod(frame, 5)
        stem = "face%d" % k if j == 0 else "tween%d_%d" % (k, j)
        ctx.save()
        ctx.translate((frame % cols) * fw - fx, (frame // cols) * fh - fy)
        ctx.rectangle(fx, fy, fw, fh)
        ctx.clip()
        draw_layer(ctx, "panel", scale, dest=(0, 0, 600, 450))
        draw_layer(ctx, "rig", scale)
        draw_layer(ctx, stem, scale)
        ctx.restore()
    name = os.path.join(out, "faces@%dx.png" % scale)
    surface.write_to_png(name)
    return name


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default=os.path.join(ROOT, "build-art"))
    ap.add_argument("--scale", type=int, nargs="*", default=[1, 2])
    ap.add_argument("--knob", type=float, nargs="*", default=[0, 50, 100])
    ap.add_argument("--guides", action="store_true")
    ap.add_argument("--faces", action="store_true", help="also write the sheet of all face frames")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.faces:
        for s in args.scale:
            print(face_sheet(s, args.out))
    for k in args.knob:
        for s in args.scale:
            print(compose(int(k), s, False, args.out))
            if args.guides:
                print(compose(int(k), s, True, args.out))


if __name__ == "__main__":
    main()
