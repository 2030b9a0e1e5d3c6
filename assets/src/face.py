"""The face on the headstock as one parametric description.

A face is a dict of numbers. The seven expressions are points in that space; an in-between
drawing is the same description at interpolated parameters. The 34 landmark points of the
"features" document are computed here and the drawing is built on them.
"""

import math

import cairo

import geometry as geo
import palette as pal

CX = geo.HEAD_CX
EYE_Y = 90.0
EYE_DX = 29.0
BROW_Y = 64.0
MOUTH_Y = 160.0

# calm -> strained -> furious
EXPRESSIONS = [
    dict(browTilt=-4, browLift=-2, browArch=5, browWeight=4.2, eyeOpen=8.5, lidTilt=0, lidDroop=5.5,
         pupil=5.2, look=1.0, mouthWidth=24, mouthCurve=-9, mouthOpen=0, teethUpper=0, teethLower=0,
         blush=0.32, flush=0.0, veins=0.0, wrinkle=0.0, noseFlare=0.0),
    dict(browTilt=0, browLift=-8, browArch=6, browWeight=4.4, eyeOpen=13.5, lidTilt=0, lidDroop=0,
         pupil=5.8, look=0.0, mouthWidth=19, mouthCurve=-3.5, mouthOpen=0, teethUpper=0, teethLower=0,
         blush=0.18, flush=0.0, veins=0.0, wrinkle=0.0, noseFlare=0.0),
    dict(browTilt=-16, browLift=-8, browArch=2, browWeight=4.6, eyeOpen=14.5, lidTilt=-4, lidDroop=0,
         pupil=5, look=-1.0, mouthWidth=20, mouthCurve=5, mouthOpen=4.5, teethUpper=3.5, teethLower=0,
         blush=0.32, flush=0.05, veins=0.0, wrinkle=0.45, noseFlare=0.1),
    dict(browTilt=12, browLift=0, browArch=2, browWeight=5.2, eyeOpen=9.8, lidTilt=10, lidDroop=1,
         pupil=4.8, look=0.0, mouthWidth=28.8, mouthCurve=2, mouthOpen=11.5, teethUpper=5.8, teethLower=5.8,
         blush=0.45, flush=0.12, veins=0.0, wrinkle=0.5, noseFlare=0.35),
    dict(browTilt=20, browLift=3, browArch=1, browWeight=5.8, eyeOpen=7.8, lidTilt=18, lidDroop=1.5,
         pupil=4.1, look=0.0, mouthWidth=33.6, mouthCurve=5, mouthOpen=14.9, teethUpper=7.5, teethLower=7.5,
         blush=0.65, flush=0.28, veins=0.35, wrinkle=0.75, noseFlare=0.6),
    dict(browTilt=28, browLift=5, browArch=0, browWeight=6.4, eyeOpen=7.2, lidTilt=24, lidDroop=1.5,
         pupil=3.5, look=0.0, mouthWidth=36, mouthCurve=8, mouthOpen=21.8, teethUpper=6.9, teethLower=6.9,
         blush=0.85, flush=0.48, veins=0.75, wrinkle=1.0, noseFlare=0.85),
    dict(browTilt=36, browLift=6, browArch=-1, browWeight=7.2, eyeOpen=13.7, lidTilt=30, lidDroop=0,
         pupil=2.5, look=0.0, mouthWidth=36, mouthCurve=11, mouthOpen=36.8, teethUpper=6.9, teethLower=5.8,
         blush=1.0, flush=0.72, veins=1.0, wrinkle=1.0, noseFlare=1.0),
]


def expression(position):
    """Parameters at a continuous face position 0..6 (whole numbers are the seven faces)."""
    position = max(0.0, min(6.0, position))
    a = min(int(math.floor(position)), 5)
    t = position - a
    pa, pb = EXPRESSIONS[a], EXPRESSIONS[a + 1]
    return {k: geo.lerp(pa[k], pb[k], t) for k in pa}


def _cubic(p0, p1, p2, p3, t):
    u = 1 - t
    return (u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
            u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1])


def _through_mid(p0, p3, mid_y, spread):
    """Controls of a cubic from p0 to p3 whose point at t = 0.5 has height mid_y."""
    yc = (8 * mid_y - p0[1] - p3[1]) / 6
    mx = (p0[0] + p3[0]) / 2
    half = (p3[0] - p0[0]) / 2 * spread
    return (mx - half, yc), (mx + half, yc)


def _mouth_curves(p):
    w, curve, o = p["mouthWidth"], p["mouthCurve"], p["mouthOpen"]
    left = (CX - w, MOUTH_Y + curve)
    right = (CX + w, MOUTH_Y + curve)
    top_y = MOUTH_Y - o * 0.3
    bottom_y = MOUTH_Y + o * 0.7
    u1, u2 = _through_mid(left, right, top_y - curve * 0.15, 0.9)
    # A wide-open mouth squares off at the bottom.
    l1, l2 = _through_mid(left, right, bottom_y, 0.9 + min(o, 30) / 30 * 0.25)
    return left, right, (u1, u2), (l1, l2)


def landmarks(p):
    """The 34 named points of a face, in design pixels."""
    pts = {}
    for side, s in (("Left", -1), ("Right", 1)):
        ex = CX + s * EYE_DX
        by = BROW_Y + p["browLift"]
        drop = math.tan(math.radians(p["browTilt"])) * 15
        pts["brow%sOuter" % side] = (ex + s * 18, by - drop * 0.45 + 2)
        pts["brow%sMiddle" % side] = (ex + s * 1, by - p["browArch"])
        pts["brow%sInner" % side] = (ex - s * 15, by + drop)
        lid_drop = math.tan(math.radians(p["lidTilt"])) * 6
        pts["eye%sOuter" % side] = (ex + s * 16.5, EYE_Y + 1)
        pts["eye%sTop" % side] = (ex, EYE_Y - p["eyeOpen"] + p["lidDroop"] + lid_drop * 0.5)
        pts["eye%sInner" % side] = (ex - s * 15.0, EYE_Y + 1.5)
        pts["eye%sBottom" % side] = (ex, EYE_Y + p["eyeOpen"] * 0.75 + 1)
        pts["pupil%s" % side] = (ex + p["look"] - s * 0.6, EYE_Y + 1.5 + p["lidDroop"] * 0.3)
        pts["cheek%s" % side] = (CX + s * 40, 132.0)
    flare = p["noseFlare"]
    pts["noseBridge"] = (CX, 100.0)
    pts["noseTip"] = (CX + 1, 127.0)
    pts["noseWingLeft"] = (CX - 8.5 - flare * 3.0, 130.0)
    pts["noseWingRight"] = (CX + 9.5 + flare * 3.0, 130.0)
    left, right, (u1, u2), (l1, l2) = _mouth_curves(p)
    pts["mouthLeft"] = left
    pts["mouthRight"] = right
    pts["lipUpperTop"] = _cubic(left, u1, u2, right, 0.5)
    pts["lipUpperLeft"] = _cubic(left, u1, u2, right, 0.25)
    pts["lipUpperRight"] = _cubic(left, u1, u2, right, 0.75)
    pts["lipLowerBottom"] = _cubic(left, l1, l2, right, 0.5)
    pts["lipLowerLeft"] = _cubic(left, l1, l2, right, 0.25)
    pts["lipLowerRight"] = _cubic(left, l1, l2, right, 0.75)
    top, bottom = pts["lipUpperTop"], pts["lipLowerBottom"]
    span = max(0.0, bottom[1] - top[1])
    pts["teethUpperEdge"] = (CX, top[1] + min(p["teethUpper"], span))
    pts["teethLowerEdge"] = (CX, bottom[1] - min(p["teethLower"], span))
    pts["forehead"] = (CX, 40.0)
    pts["chin"] = (CX, max(bottom[1], MOUTH_Y) + 22)
    return pts


LANDMARK_NAMES = [
    "browLeftOuter", "browLeftMiddle", "browLeftInner", "browRightInner", "browRightMiddle",
    "browRightOuter", "eyeLeftOuter", "eyeLeftTop", "eyeLeftInner", "eyeLeftBottom", "pupilLeft",
    "eyeRightInner", "eyeRightTop", "eyeRightOuter", "eyeRightBottom", "pupilRight", "noseBridge",
    "noseTip", "noseWingLeft", "noseWingRight", "mouthLeft", "lipUpperLeft", "lipUpperTop",
    "lipUpperRight", "mouthRight", "lipLowerRight", "lipLowerBottom", "lipLowerLeft",
    "teethUpperEdge", "teethLowerEdge", "cheekLeft", "cheekRight", "forehead", "chin",
]
assert len(LANDMARK_NAMES) == 34


def _outline(ctx, width):
    ctx.set_source_rgb(*pal.INK)
    ctx.set_line_width(width)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.stroke()


def _eye_path(ctx, pts, side, p):
    o, t, i, b = (pts["eye%s%s" % (side, k)] for k in ("Outer", "Top", "Inner", "Bottom"))
    top_full = (t[0], EYE_Y - p["eyeOpen"])
    ctx.move_to(*o)
    ctx.curve_to(o[0] + (top_full[0] - o[0]) * 0.35, top_full[1], i[0] + (top_full[0] - i[0]) * 0.35,
                 top_full[1], *i)
    ctx.curve_to(i[0] + (b[0] - i[0]) * 0.3, b[1], o[0] + (b[0] - o[0]) * 0.3, b[1], *o)
    ctx.close_path()


def _lid_line(pts, side, p):
    """The upper lid: a line through the eye's top point tilted down towards the nose."""
    s = -1 if side == "Left" else 1
    t = pts["eye%sTop" % side]
    slope = math.tan(math.radians(p["lidTilt"])) * 0.5
    # y at the outer and inner corners of the lid line
    outer = (t[0] + s * 20, t[1] - slope * 20 + p["lidDroop"] * 0.24)
    inner = (t[0] - s * 20, t[1] + slope * 20)
    return outer, inner


def _draw_eye(ctx, pts, side, p, lw):
    ctx.save()
    _eye_path(ctx, pts, side, p)
    ctx.set_source_rgb(*pal.EYE_WHITE)
    ctx.fill_preserve()
    ctx.clip()
    px, py = pts["pupil%s" % side]
    r = p["pupil"]
    # iris ring and pupil
    ctx.arc(px, py, r + 2.8, 0, 2 * math.pi)
    ctx.set_source_rgb(*pal.UMBER)
    ctx.fill()
    ctx.arc(px, py, r, 0, 2 * math.pi)
    ctx.set_source_rgb(*pal.INK)
    ctx.fill()
    ctx.arc(px - r * 0.35 - 0.6, py - r * 0.4 - 0.6, max(0.9, r * 0.32), 0, 2 * math.pi)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill()
    # the upper lid comes down over the eye
    outer, inner = _lid_line(pts, side, p)
    ctx.move_to(outer[0], outer[1])
    ctx.line_to(inner[0], inner[1])
    ctx.line_to(inner[0], EYE_Y - 30)
    ctx.line_to(outer[0], EYE_Y - 30)
    ctx.close_path()
    ctx.set_source_rgb(*pal.WOOD_DARK)
    ctx.fill()
    ctx.move_to(*outer)
    ctx.line_to(*inner)
    _outline(ctx, lw * 1.1)
    ctx.restore()
    _eye_path(ctx, pts, side, p)
    _outline(ctx, lw)
    # lower lid crease under a tight squint
    if p["lidTilt"] > 8:
        b = pts["eye%sBottom" % side]
        ctx.move_to(b[0] - 8, b[1] + 3.5)
        ctx.curve_to(b[0] - 3, b[1] + 5.5, b[0] + 3, b[1] + 5.5, b[0] + 8, b[1] + 3.5)
        ctx.save()
        ctx.set_source_rgba(*pal.INK, min(1.0, (p["lidTilt"] - 8) / 14) * 0.7)
        ctx.set_line_width(lw * 0.7)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.stroke()
        ctx.restore()


def _draw_brow(ctx, pts, side, p):
    o, m, i = (pts["brow%s%s" % (side, k)] for k in ("Outer", "Middle", "Inner"))
    w = p["browWeight"]
    # a tapered stroke: thin at the outer end, heavy at the inner end
    ctx.move_to(o[0], o[1] - w * 0.25)
    ctx.curve_to(m[0] + (o[0] - m[0]) * 0.4, m[1] - w * 0.55, m[0] - (o[0] - m[0]) * 0.3, m[1] - w * 0.6,
                 i[0], i[1] - w * 0.55)
    ctx.curve_to(i[0] + (i[0] - m[0]) * 0.12, i[1], i[0] + (i[0] - m[0]) * 0.1, i[1] + w * 0.6, i[0],
                 i[1] + w * 0.5)
    ctx.curve_to(m[0] - (o[0] - m[0]) * 0.3, m[1] + w * 0.45, m[0] + (o[0] - m[0]) * 0.4, m[1] + w * 0.35,
                 o[0], o[1] + w * 0.2)
    ctx.close_path()
    ctx.set_source_rgb(*pal.INK)
    ctx.fill()


def _draw_mouth(ctx, pts, p, lw):
    left, right, (u1, u2), (l1, l2) = _mouth_curves(p)
    o = p["mouthOpen"]
    if o < 1.5:
        ctx.move_to(*left)
        ctx.curve_to(*u1, *u2, *right)
        _outline(ctx, lw * 1.2)
        # dimples at the corners
        for c, s in ((left, -1), (right, 1)):
            ctx.move_to(c[0] + s * 1.5, c[1] - 3)
            ctx.curve_to(c[0] + s * 3.5, c[1] - 1, c[0] + s * 3.5, c[1] + 1.5, c[0] + s * 1.5, c[1] + 3)
            _outline(ctx, lw * 0.8)
        return

    def shape():
        ctx.move_to(*left)
        ctx.curve_to(*u1, *u2, *right)
        ctx.curve_to(*l2, *l1, *left)
        ctx.close_path()

    ctx.save()
    shape()
    ctx.set_source_rgb(*pal.MOUTH)
    ctx.fill_preserve()
    ctx.clip()
    top_y = pts["lipUpperTop"][1]
    bottom_y = pts["lipLowerBottom"][1]
    # tongue at the back of a wide mouth
    if o > 14:
        ctx.save()
        ctx.translate(CX, bottom_y)
        ctx.scale(p["mouthWidth"] * 0.7, o * 0.35)
        ctx.arc(0, 0, 1, 0, 2 * math.pi)
        ctx.restore()
        ctx.set_source_rgb(*pal.TONGUE)
        ctx.fill()
    w = p["mouthWidth"]
    ue = pts["teethUpperEdge"][1]
    le = pts["teethLowerEdge"][1]
    for y0, y1, edge in ((top_y - 12, ue, ue), (le, bottom_y + 12, le)):
        if y1 - y0 <= 0.1:
            continue
        ctx.rectangle(CX - w - 4, y0, 2 * w + 8, y1 - y0)
        ctx.set_source_rgb(*pal.TOOTH)
        ctx.fill()
    # gaps between the teeth
    n = 8
    ctx.set_source_rgba(*pal.MUTED, 0.9)
    ctx.set_line_width(lw * 0.55)
    for k in range(1, n):
        x = CX - w + 2 * w * k / n
        ctx.move_to(x, top_y - 4)
        ctx.line_to(x, ue)
        ctx.move_to(x, le)
        ctx.line_to(x, bottom_y + 4)
    ctx.stroke()
    if le - ue < 0.8:
        ctx.move_to(CX - w, (ue + le) / 2)
        ctx.line_to(CX + w, (ue + le) / 2)
        ctx.set_source_rgba(*pal.MUTED, 1.0)
        ctx.set_line_width(lw * 0.7)
        ctx.stroke()
    ctx.restore()
    shape()
    _outline(ctx, lw * 1.15)


def _draw_vein(ctx, p, lw):
    v = p["veins"]
    if v <= 0.01:
        return
    x, y = CX + 38, 38.0
    r = 4 + 4 * v
    ctx.save()
    ctx.set_source_rgba(0.78, 0.1, 0.08, min(1.0, v * 1.4))
    ctx.set_line_width(lw * (0.9 + 0.5 * v))
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    # the cartoon anger mark: four arcs bulging away from a centre
    for k in range(4):
        a = k * math.pi / 2 + math.pi / 4
        cx, cy = x + math.cos(a) * r, y + math.sin(a) * r
        ctx.arc(cx, cy, r * 0.62, a + math.pi * 0.75, a + math.pi * 1.25)
        ctx.new_sub_path()
    ctx.stroke()
    ctx.restore()


def _draw_wrinkles(ctx, p, lw):
    w = p["wrinkle"]
    if w <= 0.01:
        return
    ctx.save()
    ctx.set_source_rgba(*pal.WOOD_GRAIN, min(1.0, w))
    ctx.set_line_width(lw * 0.8)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    by = BROW_Y + p["browLift"]
    for s in (-1, 1):
        ctx.move_to(CX + s * 3.5, by + 2)
        ctx.curve_to(CX + s * 5, by + 6, CX + s * 5, by + 10, CX + s * 3, by + 14)
    for k, dy in enumerate((-16, -23)):
        span = 14 + 6 * k
        ctx.move_to(CX - span, by + dy + 2)
        ctx.curve_to(CX - span / 2, by + dy - 1, CX + span / 2, by + dy - 1, CX + span, by + dy + 2)
    ctx.stroke()
    ctx.restore()


def draw(ctx, p):
    """Draw the face's features at parameters p, in design pixels, over the rig's headstock."""
    pts = landmarks(p)
    lw = 2.3
    # flush of the whole head, kept to the headstock
    if p["flush"] > 0.005:
        ctx.save()
        geo.head_path(ctx)
        ctx.clip()
        g = cairo.RadialGradient(CX, 120, 20, CX, 120, 130)
        g.add_color_stop_rgba(0, *pal.BLUSH, 0.42 * p["flush"])
        g.add_color_stop_rgba(1, *pal.BLUSH, 0.22 * p["flush"])
        ctx.set_source(g)
        # only the wood between the jaws and above the vice body
        ctx.rectangle(258.5, 0, 115.5, 244)
        ctx.fill()
        ctx.restore()
    for side in ("Left", "Right"):
        cx, cy = pts["cheek%s" % side]
        ctx.save()
        ctx.translate(cx, cy)
        ctx.scale(1.25, 0.8)
        g = cairo.RadialGradient(0, 0, 0, 0, 0, 15)
        g.add_color_stop_rgba(0, *pal.BLUSH, 0.7 * p["blush"])
        g.add_color_stop_rgba(1, *pal.BLUSH, 0)
        ctx.set_source(g)
        ctx.arc(0, 0, 15, 0, 2 * math.pi)
        ctx.fill()
        ctx.restore()
    _draw_wrinkles(ctx, p, lw)
    for side in ("Left", "Right"):
        _draw_eye(ctx, pts, side, p, lw)
    for side in ("Left", "Right"):
        _draw_brow(ctx, pts, side, p)
    # nose: a hook down the middle ending in a soft tip, and two nostrils
    b, t = pts["noseBridge"], pts["noseTip"]
    wl, wr = pts["noseWingLeft"], pts["noseWingRight"]
    ctx.move_to(b[0] + 2, b[1])
    ctx.curve_to(b[0] + 3, b[1] + 10, t[0] + 7, t[1] - 8, t[0] + 6, t[1] - 1)
    ctx.curve_to(t[0] + 5, t[1] + 4, t[0] - 2, t[1] + 5, t[0] - 5, t[1] + 2)
    _outline(ctx, lw)
    for w, s in ((wl, -1), (wr, 1)):
        ctx.move_to(w[0] - s * 2.5, w[1] - 5)
        ctx.curve_to(w[0] + s * 1.5, w[1] - 3, w[0] + s * 1.5, w[1] + 1, w[0] - s * 2.0, w[1] + 1.5)
        _outline(ctx, lw * 0.85)
    _draw_mouth(ctx, pts, p, lw)
    _draw_vein(ctx, p, lw)
