"""The pictures of the scene. Each draw function paints in design pixels; the generator maps
the picture's layout rectangle onto its pixels at each scale, so the layers line up by
construction."""

import math
import random

import cairo

import face
import geometry as geo
import layout
import palette as pal

LINE = 2.2      # main outline width, design px
DETAIL = 1.4    # inner detail lines


# ---------------------------------------------------------------------------------------------
# helpers

def rgba(ctx, c, a=1.0):
    ctx.set_source_rgba(c[0], c[1], c[2], a)


def outline(ctx, width=LINE, colour=pal.INK, a=1.0, preserve=False):
    rgba(ctx, colour, a)
    ctx.set_line_width(width)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    if preserve:
        ctx.stroke_preserve()
    else:
        ctx.stroke()


def ellipse(ctx, cx, cy, rx, ry, angle=0.0):
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(angle)
    ctx.scale(rx, ry)
    ctx.new_sub_path()
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()


def round_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 1.5 * math.pi)
    ctx.close_path()


def vgrad(y0, y1, stops):
    g = cairo.LinearGradient(0, y0, 0, y1)
    for t, c, *a in stops:
        g.add_color_stop_rgba(t, c[0], c[1], c[2], a[0] if a else 1.0)
    return g


def lgrad(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for t, c, *a in stops:
        g.add_color_stop_rgba(t, c[0], c[1], c[2], a[0] if a else 1.0)
    return g


def rgrad(cx, cy, r0, r1, stops, fx=None, fy=None):
    g = cairo.RadialGradient(cx if fx is None else fx, cy if fy is None else fy, r0, cx, cy, r1)
    for t, c, *a in stops:
        g.add_color_stop_rgba(t, c[0], c[1], c[2], a[0] if a else 1.0)
    return g


def spline_through(ctx, pts, move=True, tension=0.5):
    """A smooth curve through every point (Catmull-Rom as cubic Beziers)."""
    if move:
        ctx.move_to(*pts[0])
    else:
        ctx.line_to(*pts[0])
    for i in range(len(pts) - 1):
        p0 = pts[i - 1] if i > 0 else pts[i]
        p1, p2 = pts[i], pts[i + 1]
        p3 = pts[i + 2] if i + 2 < len(pts) else pts[i + 1]
        k = tension / 3.0
        c1 = (p1[0] + (p2[0] - p0[0]) * k, p1[1] + (p2[1] - p0[1]) * k)
        c2 = (p2[0] - (p3[0] - p1[0]) * k, p2[1] - (p3[1] - p1[1]) * k)
        ctx.curve_to(*c1, *c2, *p2)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# Stroke lettering: each letter is a list of polylines in a 0..1 box (x right, y down).
LETTERS = {
    "V": [[(0.0, 0.0), (0.5, 1.0), (1.0, 0.0)]],
    "O": "ring",
    "R": [[(0.0, 1.0), (0.0, 0.0), (0.55, 0.0), "arc", (0.55, 0.52), (0.0, 0.52)], [(0.45, 0.52), (1.0, 1.0)]],
    "L": [[(0.0, 0.0), (0.0, 1.0), (0.95, 1.0)]],
}


def letter_path(ctx, ch, x, y, w, h):
    strokes = LETTERS[ch]
    if strokes == "ring":
        ellipse(ctx, x + w / 2, y + h / 2, w / 2, h / 2)
        return
    for line in strokes:
        ctx.move_to(x + line[0][0] * w, y + line[0][1] * h)
        i = 1
        while i < len(line):
            if line[i] == "arc":
                # the bowl of R: half an ellipse from the previous point to the next one
                (ax, ay), (bx, by) = line[i - 1], line[i + 1]
                r = (by - ay) / 2
                ctx.save()
                ctx.translate(x + ax * w, y + (ay + r) * h)
                ctx.scale(0.45 * w, r * h)
                ctx.arc(0, 0, 1, -math.pi / 2, math.pi / 2)
                ctx.restore()
                i += 1
            ctx.line_to(x + line[i][0] * w, y + line[i][1] * h)
            i += 1


def lettering(ctx, text, x, y, h, w, gap, stroke, colour, shadow=None):
    for pass_ in ("shadow", "ink") if shadow else ("ink",):
        cx = x
        for ch in text:
            lw = w * (1.08 if ch == "O" else 1.0)
            if pass_ == "shadow":
                letter_path(ctx, ch, cx + shadow[0], y + shadow[1], lw, h)
                outline(ctx, stroke, shadow[2], shadow[3])
            else:
                letter_path(ctx, ch, cx, y, lw, h)
                outline(ctx, stroke, colour)
            cx += lw + gap


# ---------------------------------------------------------------------------------------------
# panel: the workshop wall and the bench top

BENCH_Y = 350.0


def draw_panel(ctx):
    # wall of vertical boards, lit warm from the upper middle
    ctx.rectangle(0, 0, 600, BENCH_Y)
    rgba(ctx, pal.WALL)
    ctx.fill()
    rnd = random.Random(11)
    x = 0.0
    while x < 600:
        w = 46 + rnd.random() * 14
        shade = 0.9 + rnd.random() * 0.2
        ctx.rectangle(x, 0, w, BENCH_Y)
        rgba(ctx, tuple(min(1, c * shade) for c in pal.WALL))
        ctx.fill()
        # grain
        for k in range(3):
            gx = x + 8 + rnd.random() * (w - 16)
            ctx.move_to(gx, 0)
            ctx.curve_to(gx + rnd.uniform(-5, 5), 110, gx + rnd.uniform(-5, 5), 230, gx + rnd.uniform(-4, 4), BENCH_Y)
            outline(ctx, 0.8, pal.WALL_DARK, 0.5)
        ctx.move_to(x, 0)
        ctx.line_to(x, BENCH_Y)
        outline(ctx, 1.6, pal.WALL_DARK, 0.9)
        # nails
        for ny in (22, 318):
            ctx.arc(x + w / 2, ny + rnd.uniform(-2, 2), 1.3, 0, 2 * math.pi)
            rgba(ctx, pal.WALL_DARK)
            ctx.fill()
        x += w
    # hanging tools, dim against the wall
    tool = pal.WALL_DARK
    ctx.save()
    ctx.translate(470, 40)
    ctx.rotate(0.12)
    # wrench
    round_rect(ctx, -4, 0, 8, 120, 4)
    rgba(ctx, tool, 0.9)
    ctx.fill()
    ellipse(ctx, 0, 0, 12, 12)
    ellipse(ctx, 0, 124, 10, 10)
    ctx.fill()
    ctx.rectangle(-4, -14, 8, 12)
    rgba(ctx, pal.WALL, 1)
    ctx.fill()
    ctx.restore()
    # saw
    ctx.save()
    ctx.translate(528, 30)
    ctx.move_to(0, 0)
    ctx.line_to(34, 8)
    ctx.line_to(24, 190)
    ctx.line_to(6, 186)
    ctx.close_path()
    rgba(ctx, tool, 0.85)
    ctx.fill()
    round_rect(ctx, -6, -24, 36, 30, 8)
    ctx.fill()
    ctx.restore()
    # pliers on the left
    ctx.save()
    ctx.translate(40, 130)
    for s in (-1, 1):
        ctx.move_to(0, 0)
        ctx.curve_to(s * 8, 30, s * 12, 70, s * 14, 104)
        outline(ctx, 6, tool, 0.9)
    ellipse(ctx, 0, 2, 6, 6)
    rgba(ctx, tool, 0.9)
    ctx.fill()
    ctx.move_to(-3, 0)
    ctx.line_to(0, -28)
    ctx.line_to(3, 0)
    outline(ctx, 5, tool, 0.9)
    ctx.restore()
    # light from the work lamp above and darker corners
    ctx.rectangle(0, 0, 600, BENCH_Y)
    ctx.set_source(rgrad(300, 120, 30, 430, [(0, pal.PAPER, 0.13), (0.5, pal.PAPER, 0.04), (1, pal.INK, 0.45)]))
    ctx.fill()

    # sign with the product's name
    sx, sy, sw, sh = 18, 16, 150, 62
    round_rect(ctx, sx + 3, sy + 4, sw, sh, 5)
    rgba(ctx, pal.INK, 0.45)
    ctx.fill()
    round_rect(ctx, sx, sy, sw, sh, 5)
    ctx.set_source(vgrad(sy, sy + sh, [(0, pal.UMBER), (1, mix(pal.UMBER, pal.INK, 0.35))]))
    ctx.fill_preserve()
    outline(ctx, LINE)
    for k in (0.35, 0.7):
        ctx.move_to(sx + 2, sy + sh * k)
        ctx.line_to(sx + sw - 2, sy + sh * k + 1)
        outline(ctx, 0.8, pal.INK, 0.35)
    for nx in (sx + 9, sx + sw - 9):
        ctx.arc(nx, sy + 9, 2.2, 0, 2 * math.pi)
        rgba(ctx, pal.STEEL_LIGHT)
        ctx.fill_preserve()
        outline(ctx, 0.8)
    lettering(ctx, "VORL", sx + 17, sy + 13, 32, 22, 9, 6.5, pal.PAPER, shadow=(1.6, 2.0, pal.INK, 0.6))
    ctx.move_to(sx + 16, sy + sh - 8)
    ctx.line_to(sx + sw - 16, sy + sh - 8)
    outline(ctx, 2.4, pal.ACCENT)

    # the bench top: planks in perspective, near edge at the bottom
    ctx.rectangle(0, BENCH_Y - 6, 600, 6)
    rgba(ctx, pal.BENCH_DARK)
    ctx.fill()
    ctx.rectangle(0, BENCH_Y, 600, 450 - BENCH_Y)
    ctx.set_source(vgrad(BENCH_Y, 450, [(0, mix(pal.BENCH_TOP, pal.BENCH_DARK, 0.35)), (0.5, pal.BENCH_TOP), (1, pal.BENCH_LIGHT)]))
    ctx.fill()
    seams = [BENCH_Y, 366, 386, 412, 450]
    rnd = random.Random(5)
    for i in range(len(seams) - 1):
        y0, y1 = seams[i], seams[i + 1]
        for k in range(4):
            gy = y0 + (y1 - y0) * (0.2 + 0.6 * rnd.random())
            ctx.move_to(0, gy)
            x = 0
            while x < 600:
                nx = x + 60 + rnd.random() * 80
                ctx.curve_to(x + 20, gy + rnd.uniform(-1.5, 1.5), nx - 20, gy + rnd.uniform(-1.5, 1.5), nx, gy + rnd.uniform(-0.8, 0.8))
                x = nx
            outline(ctx, 0.7, pal.BENCH_EDGE, 0.45)
        if i > 0:
            ctx.move_to(0, y0)
            ctx.line_to(600, y0)
            outline(ctx, 1.6, pal.BENCH_DARK, 0.8)
    ctx.move_to(0, BENCH_Y)
    ctx.line_to(600, BENCH_Y)
    outline(ctx, 1.2, pal.BENCH_LIGHT, 0.6)
    # knots and a burn mark
    for kx, ky, r in ((520, 396, 5), (88, 428, 6), (590, 372, 3.5)):
        ellipse(ctx, kx, ky, r * 1.8, r * 0.7)
        rgba(ctx, pal.BENCH_EDGE, 0.7)
        ctx.fill()
    ellipse(ctx, 560, 430, 16, 5)
    ctx.set_source(rgrad(560, 430, 0, 16, [(0, pal.INK, 0.35), (1, pal.INK, 0)]))
    ctx.fill()
    # darker near the corners of the picture
    ctx.rectangle(0, BENCH_Y, 600, 100)
    ctx.set_source(lgrad(0, 0, 600, 0, [(0, pal.INK, 0.35), (0.25, pal.INK, 0), (0.8, pal.INK, 0), (1, pal.INK, 0.3)]))
    ctx.fill()


# ---------------------------------------------------------------------------------------------
# rig: vice, headstock, knob, unlit lamp

LEFT_TOPS = [p for p in layout.VICE_TOPS[:5]]
RIGHT_TOPS = [p for p in layout.VICE_TOPS[5:]]
KNOB = layout.rect("knobFace")
KNOB_C = (KNOB[0] + KNOB[2] / 2, KNOB[1] + KNOB[3] / 2)
KNOB_R = (KNOB[2] / 2, KNOB[3] / 2)
SKIRT_C = (KNOB_C[0] - 19.0, KNOB_C[1] + 1.0)
SKIRT_R = (KNOB_R[0] + 1.5, KNOB_R[1] + 3.0)
LAMP_C = layout.point("lampCentre")
PIVOT = layout.point("handlePivot")
BODY = (140.0, 244.0, 306.0, 170.0)
BASE = (118.0, 408.0, 348.0, 28.0)
PLATE_L = 238.0     # left jaw plate from here to the headstock edge
PLATE_R = 392.0


def _left_jaw_path(ctx):
    ctx.move_to(100.0, 382.0)
    ctx.line_to(99.5, 240.0)
    spline_through(ctx, [(101.0, 232.0)] + LEFT_TOPS + [(PLATE_L, 151.4)], move=False)
    ctx.line_to(258.3, 151.2)
    ctx.line_to(258.3, 258.0)
    ctx.line_to(152.0, 258.0)
    ctx.line_to(152.0, 382.0)
    ctx.close_path()


def _right_jaw_path(ctx):
    ctx.move_to(374.2, 158.0)
    spline_through(ctx, [(378.0, 158.6)] + RIGHT_TOPS + [(524.0, 256.0)], move=False)
    ctx.curve_to(528.0, 262.0, 528.0, 270.0, 528.0, 280.0)
    ctx.line_to(528.0, 294.0)
    ctx.curve_to(528.0, 300.0, 524.0, 302.0, 518.0, 302.0)
    ctx.line_to(440.0, 304.0)
    ctx.line_to(440.0, 258.0)
    ctx.line_to(374.2, 258.0)
    ctx.close_path()


def _cast_iron(ctx, x0, y0, x1, y1):
    """Paint of the vice: light along the top, darker towards the bottom."""
    ctx.set_source(vgrad(y0, y1, [(0, pal.VICE_LIGHT), (0.25, pal.VICE), (1, pal.VICE_DARK)]))


def _rivet(ctx, x, y, r=3.2):
    ellipse(ctx, x + 0.6, y + 0.9, r, r)
    rgba(ctx, pal.VICE_SHADE, 0.8)
    ctx.fill()
    ellipse(ctx, x, y, r, r)
    ctx.set_source(rgrad(x, y, 0, r, [(0, pal.VICE_LIGHT), (1, pal.VICE_DARK)], fx=x - r * 0.4, fy=y - r * 0.4))
    ctx.fill()


def _jaw_plate(ctx, x0, x1, y0, y1, teeth_on_right):
    ctx.rectangle(x0, y0, x1 - x0, y1 - y0)
    ctx.set_source(lgrad(x0, 0, x1, 0, [(0, pal.STEEL_DARK), (0.5, pal.STEEL_LIGHT), (1, pal.STEEL)]))
    ctx.fill_preserve()
    outline(ctx, DETAIL)
    # serrations where the plate meets the wood
    edge = x1 if teeth_on_right else x0
    s = -1 if teeth_on_right else 1
    y = y0 + 3
    while y < y1 - 3:
        ctx.move_to(edge, y)
        ctx.line_to(edge + s * 4, y + 2.2)
        ctx.line_to(edge, y + 4.4)
        y += 4.4
    outline(ctx, 0.9, pal.STEEL_DARK)
    for sy in (y0 + 16, y1 - 16):
        ellipse(ctx, (x0 + x1) / 2, sy, 2.6, 2.6)
        rgba(ctx, pal.STEEL_DARK)
        ctx.fill()
        ctx.move_to((x0 + x1) / 2 - 1.8, sy)
        ctx.line_to((x0 + x1) / 2 + 1.8, sy)
        outline(ctx, 0.7, pal.STEEL_LIGHT)


def _headstock(ctx):
    geo.head_path(ctx)
    ctx.set_source(lgrad(246, 0, 376, 0, [(0, pal.WOOD_DARK), (0.18, pal.WOOD), (0.55, pal.WOOD_LIGHT), (0.85, pal.WOOD), (1, pal.WOOD_DARK)]))
    ctx.fill_preserve()
    ctx.save()
    ctx.clip()
    # maple grain, flowing down the headstock
    rnd = random.Random(3)
    for k in range(15):
        gx = 250 + k * 8.5 + rnd.uniform(-2, 2)
        ctx.move_to(gx, 0)
        ctx.curve_to(gx + rnd.uniform(-6, 6), 80, gx + rnd.uniform(-7, 7), 170, gx + rnd.uniform(-3, 3), 262)
        outline(ctx, 0.7, pal.WOOD_GRAIN, 0.28 + 0.2 * rnd.random())
    # flame figure: soft light bands across
    for k in range(7):
        y = 30 + k * 32 + rnd.uniform(-4, 4)
        ctx.rectangle(240, y, 140, 9)
        rgba(ctx, pal.WOOD_LIGHT, 0.12)
        ctx.fill()
    # the neck goes into the shadow between the jaws
    ctx.rectangle(240, 200, 140, 62)
    ctx.set_source(vgrad(200, 250, [(0, pal.INK, 0), (1, pal.INK, 0.45)]))
    ctx.fill()
    ctx.restore()
    # binding along the edge
    geo.head_path(ctx)
    outline(ctx, 5.0, pal.PAPER, 0.55, preserve=True)
    outline(ctx, LINE)
    # truss-rod cover at the nut end is hidden by the body; a small logo dot on the crown
    hx = geo.HEAD_CX
    ctx.move_to(hx, 14)
    ctx.line_to(hx + 6, 20)
    ctx.line_to(hx, 26)
    ctx.line_to(hx - 6, 20)
    ctx.close_path()
    ctx.set_source(lgrad(hx - 6, 14, hx + 6, 26, [(0, (1, 1, 1)), (0.5, pal.PAPER), (1, pal.SWEAT)]))
    ctx.fill_preserve()
    outline(ctx, 1.0)
    # bushings where the pegs go in
    for i in range(6):
        rx, ry = layout.point("tunerRoot%d" % i)
        ellipse(ctx, rx, ry, 2.4, 4.6)
        rgba(ctx, pal.STEEL_LIGHT)
        ctx.fill_preserve()
        outline(ctx, 1.0)


def _knob(ctx):
    cx, cy = KNOB_C
    rx, ry = KNOB_R
    sx, sy = SKIRT_C
    srx, sry = SKIRT_R
    # shadow on the body
    for k in range(6):
        ellipse(ctx, cx + 5 + k, cy + 6 + k * 0.8, rx + 2 + k * 1.5, ry + 2 + k * 1.2)
        rgba(ctx, pal.INK, 0.07)
        ctx.fill()
    # skirt: the knob's side, seen from the left
    def skirt():
        ctx.new_path()
        ctx.save()
        ctx.translate(sx, sy)
        ctx.scale(srx, sry)
        ctx.arc(0, 0, 1, math.pi / 2, 1.5 * math.pi)
        ctx.restore()
        ctx.line_to(cx, cy - ry)
        ctx.save()
        ctx.translate(cx, cy)
        ctx.scale(rx, ry)
        ctx.arc(0, 0, 1, -math.pi / 2, math.pi / 2)
        ctx.restore()
        ctx.close_path()
    skirt()
    ctx.set_source(lgrad(sx - srx, 0, cx + rx, 0, [(0, pal.CREAM_DARK), (0.35, pal.CREAM_SHADE), (0.7, pal.CREAM), (1, pal.CREAM_SHADE)]))
    ctx.fill()
    # grip ridges on the visible side
    ctx.save()
    skirt()
    ctx.clip()
    for k in range(1, 16):
        t = -math.pi / 2 + math.pi * k / 16
        y = sy + math.sin(t) * sry
        x0 = sx - math.cos(t) * srx
        x1 = cx - math.cos(t) * rx * 0.4
        ctx.move_to(x0, y)
        ctx.line_to(x1, y + (cy - sy) * 0.5)
        outline(ctx, 1.0, pal.CREAM_DARK, 0.8)
    ctx.restore()
    skirt()
    outline(ctx, LINE)
    # face
    ellipse(ctx, cx, cy, rx, ry)
    ctx.set_source(rgrad(cx, cy, 0, ry, [(0, pal.CREAM), (0.8, pal.CREAM), (1, pal.CREAM_SHADE)], fx=cx - 10, fy=cy - 14))
    ctx.fill_preserve()
    outline(ctx, LINE)
    ellipse(ctx, cx, cy, rx * 0.86, ry * 0.86)
    outline(ctx, 1.0, pal.CREAM_DARK, 0.7)
    ellipse(ctx, cx - rx * 0.35, cy - ry * 0.42, rx * 0.32, ry * 0.16, -0.5)
    rgba(ctx, (1, 1, 1), 0.35)
    ctx.fill()


def _lamp(ctx):
    cx, cy = LAMP_C
    # bezel with four screws
    ellipse(ctx, cx + 2, cy + 3, 21, 21)
    rgba(ctx, pal.INK, 0.35)
    ctx.fill()
    ellipse(ctx, cx, cy, 20.5, 20.5)
    ctx.set_source(rgrad(cx, cy, 10, 21, [(0, pal.BRASS_LIGHT), (0.6, pal.BRASS), (1, pal.BRASS_DARK)], fx=cx - 6, fy=cy - 7))
    ctx.fill_preserve()
    outline(ctx, LINE)
    for k in range(4):
        a = math.pi / 4 + k * math.pi / 2
        x, y = cx + math.cos(a) * 17.2, cy + math.sin(a) * 17.2
        ellipse(ctx, x, y, 1.6, 1.6)
        rgba(ctx, pal.BRASS_DARK)
        ctx.fill()
    # the dark glass
    ellipse(ctx, cx, cy, 14.6, 14.6)
    ctx.set_source(rgrad(cx, cy, 0, 14.6, [(0, mix(pal.GLASS_OFF, pal.AMBER, 0.18)), (0.7, pal.GLASS_OFF), (1, pal.INK)]))
    ctx.fill_preserve()
    outline(ctx, 1.6)
    # filament and reflection
    ctx.move_to(cx - 5, cy + 3)
    for k in range(5):
        ctx.line_to(cx - 5 + (k + 0.5) * 2, cy + (-1.5 if k % 2 == 0 else 1.5))
    ctx.line_to(cx + 5, cy + 3)
    outline(ctx, 0.9, pal.MUTED, 0.6)
    ellipse(ctx, cx - 5, cy - 6, 4.5, 2.6, -0.6)
    rgba(ctx, (1, 1, 1), 0.22)
    ctx.fill()


def _screw_and_boss(ctx):
    px, py = PIVOT
    # the screw: from the jaw out to the handle's boss
    ctx.rectangle(px, py - 7, 101 - px, 14)
    ctx.set_source(vgrad(py - 7, py + 7, [(0, pal.STEEL_LIGHT), (0.45, pal.STEEL), (1, pal.STEEL_DARK)]))
    ctx.fill_preserve()
    outline(ctx, DETAIL)
    x = px + 8
    while x < 99:
        ctx.move_to(x, py - 6.5)
        ctx.line_to(x + 3, py + 6.5)
        x += 4
    outline(ctx, 0.8, pal.STEEL_DARK, 0.8)
    # collar where the screw leaves the jaw
    round_rect(ctx, 92, py - 11, 10, 22, 2)
    ctx.set_source(vgrad(py - 11, py + 11, [(0, pal.STEEL_LIGHT), (1, pal.STEEL_DARK)]))
    ctx.fill_preserve()
    outline(ctx, DETAIL)
    # boss with the hole the handle runs through
    ellipse(ctx, px, py, 12.5, 12.5)
    ctx.set_source(rgrad(px, py, 2, 12.5, [(0, pal.STEEL_LIGHT), (0.7, pal.STEEL), (1, pal.STEEL_DARK)], fx=px - 4, fy=py - 5))
    ctx.fill_preserve()
    outline(ctx, LINE)
    ellipse(ctx, px, py, 6.2, 6.2)
    outline(ctx, 1.0, pal.STEEL_DARK)


def draw_rig(ctx):
    # shadow of the vice on the bench
    for k in range(8):
        ellipse(ctx, 294 + k * 2, 436, 176 + k * 4, 9 + k * 1.6)
        rgba(ctx, pal.INK, 0.06)
        ctx.fill()
    ctx.move_to(440, 414)
    ctx.line_to(466, 440)
    ctx.line_to(530, 440)
    ctx.line_to(530, 404)
    ctx.line_to(466, 392)
    ctx.close_path()
    ctx.set_source(lgrad(440, 0, 522, 0, [(0, pal.INK, 0.28), (0.6, pal.INK, 0.08), (1, pal.INK, 0.0)]))
    ctx.fill()

    _headstock(ctx)

    # left jaw, the moving one
    _left_jaw_path(ctx)
    _cast_iron(ctx, 100, 150, 152, 382)
    ctx.fill_preserve()
    outline(ctx, LINE)
    ctx.save()
    _left_jaw_path(ctx)
    ctx.clip()
    # worn bare metal along the top edge
    spline_through(ctx, [(101.0, 232.0)] + LEFT_TOPS + [(PLATE_L, 151.4)])
    outline(ctx, 3.2, pal.STEEL_LIGHT, 0.55)
    ctx.rectangle(100, 150, 10, 240)
    rgba(ctx, pal.VICE_SHADE, 0.35)
    ctx.fill()
    ctx.rectangle(100, 250, 52, 140)
    ctx.set_source(vgrad(250, 385, [(0, pal.VICE_SHADE, 0.0), (1, pal.VICE_SHADE, 0.55)]))
    ctx.fill()
    ctx.move_to(140, 262)
    ctx.line_to(140, 380)
    outline(ctx, 1.2, pal.VICE_SHADE, 0.7)
    # a cast rib following the top edge
    spline_through(ctx, [(x + 4, y + 11) for x, y in [(101.0, 232.0)] + LEFT_TOPS + [(PLATE_L - 4, 151.4)]])
    outline(ctx, 1.3, pal.VICE_SHADE, 0.75)
    spline_through(ctx, [(x + 4, y + 12.6) for x, y in [(101.0, 232.0)] + LEFT_TOPS + [(PLATE_L - 4, 151.4)]])
    outline(ctx, 1.0, pal.VICE_LIGHT, 0.5)
    for rx, ry in ((126, 205), (172, 180), (214, 178)):
        _rivet(ctx, rx, ry)
    ctx.restore()
    _left_jaw_path(ctx)
    outline(ctx, LINE)
    _jaw_plate(ctx, PLATE_L, 258.3, 151.2, 246.0, True)

    # right jaw and its rail
    _right_jaw_path(ctx)
    _cast_iron(ctx, 374, 156, 528, 304)
    ctx.fill_preserve()
    outline(ctx, LINE)
    ctx.save()
    _right_jaw_path(ctx)
    ctx.clip()
    spline_through(ctx, [(378.0, 158.6)] + RIGHT_TOPS + [(524.0, 256.0)])
    outline(ctx, 3.2, pal.STEEL_LIGHT, 0.55)
    ctx.move_to(448, 290)
    ctx.line_to(524, 288)
    outline(ctx, 1.2, pal.VICE_SHADE, 0.7)
    spline_through(ctx, [(x - 3, y + 11) for x, y in [(384.0, 158.6)] + RIGHT_TOPS[:4]])
    outline(ctx, 1.3, pal.VICE_SHADE, 0.75)
    spline_through(ctx, [(x - 3, y + 12.6) for x, y in [(384.0, 158.6)] + RIGHT_TOPS[:4]])
    outline(ctx, 1.0, pal.VICE_LIGHT, 0.5)
    for rx, ry in ((404, 200), (420, 226)):
        _rivet(ctx, rx, ry)
    for bx in (478, 508):
        ellipse(ctx, bx, 272, 4, 4)
        rgba(ctx, pal.VICE_SHADE)
        ctx.fill()
        ellipse(ctx, bx - 0.8, 271.2, 2.6, 2.6)
        rgba(ctx, pal.STEEL)
        ctx.fill()
    ctx.restore()
    _right_jaw_path(ctx)
    outline(ctx, LINE)
    _jaw_plate(ctx, 374.2, PLATE_R, 158.0, 246.0, False)

    # body
    bx, by, bw, bh = BODY
    round_rect(ctx, bx, by, bw, bh, 14)
    _cast_iron(ctx, bx, by, bx, by + bh)
    ctx.fill_preserve()
    outline(ctx, LINE)
    ctx.save()
    round_rect(ctx, bx, by, bw, bh, 14)
    ctx.clip()
    # top face of the casting, then a darker skirt at the bottom
    ctx.rectangle(bx, by, bw, 14)
    rgba(ctx, pal.VICE_LIGHT, 0.55)
    ctx.fill()
    ctx.move_to(bx, by + 14)
    ctx.line_to(bx + bw, by + 14)
    outline(ctx, 1.3, pal.VICE_SHADE, 0.8)
    ctx.rectangle(bx, by + bh - 22, bw, 22)
    rgba(ctx, pal.VICE_SHADE, 0.35)
    ctx.fill()
    for sx in (bx + 4, bx + bw - 14):
        ctx.rectangle(sx, by, 10, bh)
        rgba(ctx, pal.VICE_SHADE, 0.25)
        ctx.fill()
    # chipped paint
    rnd = random.Random(8)
    for k in range(9):
        x = bx + 20 + rnd.random() * (bw - 40)
        y = by + 18 + rnd.random() * (bh - 50)
        if abs(x - KNOB_C[0]) < 60 and abs(y - KNOB_C[1]) < 55:
            continue
        if abs(x - LAMP_C[0]) < 28 and abs(y - LAMP_C[1]) < 28:
            continue
        ctx.move_to(x, y)
        for j in range(5):
            a = j * 2 * math.pi / 5 + rnd.uniform(-0.4, 0.4)
            r = 2 + rnd.random() * 3
            ctx.line_to(x + math.cos(a) * r * 1.4, y + math.sin(a) * r)
        ctx.close_path()
        rgba(ctx, pal.STEEL, 0.85)
        ctx.fill()
    ctx.restore()
    # name plate with two screws
    round_rect(ctx, 290, 280, 76, 30, 4)
    ctx.set_source(vgrad(280, 310, [(0, pal.BRASS_LIGHT), (1, pal.BRASS_DARK)]))
    ctx.fill_preserve()
    outline(ctx, DETAIL)
    lettering(ctx, "VORL", 304, 287, 15, 10, 4.5, 2.6, pal.INK)
    for sx in (295.5, 360.5):
        ellipse(ctx, sx, 295, 2, 2)
        rgba(ctx, pal.BRASS_DARK)
        ctx.fill()
    # bolts at the corners
    for x, y in ((bx + 14, by + 26), (bx + bw - 16, by + 26), (bx + bw - 16, by + bh - 34)):
        ellipse(ctx, x, y, 4.4, 4.4)
        ctx.set_source(rgrad(x, y, 0, 4.4, [(0, pal.STEEL_LIGHT), (1, pal.STEEL_DARK)], fx=x - 1.5, fy=y - 1.5))
        ctx.fill_preserve()
        outline(ctx, 1.0)

    # base
    x, y, w, h = BASE
    round_rect(ctx, x, y, w, h, 5)
    ctx.set_source(vgrad(y, y + h, [(0, pal.VICE), (1, pal.VICE_SHADE)]))
    ctx.fill_preserve()
    outline(ctx, LINE)
    ctx.move_to(x + 4, y + 7)
    ctx.line_to(x + w - 4, y + 7)
    outline(ctx, 1.1, pal.VICE_LIGHT, 0.6)
    for bx2 in (x + 18, x + w - 18):
        ellipse(ctx, bx2, y + 16, 6, 3.6)
        rgba(ctx, pal.STEEL)
        ctx.fill_preserve()
        outline(ctx, 1.0)

    _screw_and_boss(ctx)
    _knob(ctx)
    _lamp(ctx)


# ---------------------------------------------------------------------------------------------
# layers drawn over the rig

def draw_face(ctx, p):
    face.draw(ctx, p)


def _dent(ctx, x, y, s, size):
    """A tooth of the jaw pressed into the wood's edge: s = +1 bites towards the right."""
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(s, 1)
    ctx.move_to(0, -size * 0.75)
    ctx.curve_to(size * 0.9, -size * 0.6, size * 0.9, size * 0.6, 0, size * 0.75)
    ctx.close_path()
    ctx.set_source(lgrad(0, 0, size, 0, [(0, pal.INK, 0.85), (1, pal.WOOD_GRAIN, 0.9)]))
    ctx.fill()
    ctx.move_to(size * 0.35, -size * 0.7)
    ctx.curve_to(size * 1.05, -size * 0.5, size * 1.05, size * 0.5, size * 0.35, size * 0.7)
    outline(ctx, 0.9, pal.WOOD_RAW, 0.9)
    ctx.restore()


def _crack(ctx, rnd, x, y, s, length):
    pts = [(x, y)]
    a = rnd.uniform(-0.35, 0.35)
    for k in range(3):
        x += s * length / 3 * math.cos(a)
        y += length / 3 * math.sin(a) + rnd.uniform(-1.5, 1.5)
        pts.append((x, y))
        a += rnd.uniform(-0.6, 0.6)
    # tapering: heavy where it starts at the edge, fine at its end
    for k in range(3):
        ctx.move_to(*pts[k])
        ctx.line_to(*pts[k + 1])
        outline(ctx, 1.7 - 0.45 * k, pal.INK, 0.8)


def draw_bites(ctx):
    rnd = random.Random(21)
    # the marks stay on the wood between the jaw plates
    geo.head_path(ctx)
    ctx.clip()
    ctx.rectangle(258.3, 0, 374.2 - 258.3, 244)
    ctx.clip()
    for (bx, by), s, edge in ((layout.point("biteL"), 1, 258.3), (layout.point("biteR"), -1, 374.2)):
        # a bruise of crushed wood around the bite
        ellipse(ctx, edge + s * 6, by, 14, 32)
        ctx.set_source(rgrad(edge + s * 2, by, 0, 32, [(0, pal.WOOD_GRAIN, 0.6), (1, pal.WOOD_GRAIN, 0)]))
        ctx.fill()
        for k in range(-3, 4):
            _dent(ctx, edge, by + k * 8.8, s, 4.2 + 1.8 * (1 - abs(k) / 3.0))
        for dy, length in ((-15, 17), (4, 22), (19, 13)):
            _crack(ctx, rnd, edge + s * 5, by + dy + rnd.uniform(-2, 2), s, length)


def draw_handle(ctx):
    px, py = PIVOT
    x0 = px - 4.2
    ctx.rectangle(x0, 300, 8.4, 140)
    ctx.set_source(lgrad(x0, 0, x0 + 8.4, 0, [(0, pal.STEEL_DARK), (0.35, pal.STEEL_LIGHT), (1, pal.STEEL_DARK)]))
    ctx.fill_preserve()
    outline(ctx, DETAIL)
    for y in (299.5, 439.5):
        ellipse(ctx, px, y, 9.2, 9.2)
        ctx.set_source(rgrad(px, y, 1, 9.2, [(0, pal.STEEL_LIGHT), (0.6, pal.STEEL), (1, pal.STEEL_DARK)], fx=px - 3, fy=y - 3.5))
        ctx.fill_preserve()
        outline(ctx, LINE)


def _marks_point(angle_deg, radius):
    """A point on the knob face at an angle clockwise from 12 o'clock, in perspective."""
    a = math.radians(angle_deg)
    aspect = KNOB_R[0] / KNOB_R[1]
    return (KNOB_C[0] + math.sin(a) * radius * aspect, KNOB_C[1] - math.cos(a) * radius)


def draw_knobMarks(ctx):
    b = layout.LAYOUT["knobAngle"][0]
    # pointer groove from the centre cap out to the rim
    p0 = _marks_point(b, 7.5)
    p1 = _marks_point(b, 29.0)
    ctx.move_to(*p0)
    ctx.line_to(*p1)
    outline(ctx, 6.2, pal.INK)
    ctx.move_to(*p0)
    ctx.line_to(*p1)
    outline(ctx, 2.4, pal.ACCENT)
    # a ring of dots on the cap that turns with it
    for k in range(12):
        a = b + 30 * k
        if k == 0:
            continue
        x, y = _marks_point(a, 25.5)
        ellipse(ctx, x, y, 1.5 * KNOB_R[0] / KNOB_R[1], 1.5)
        rgba(ctx, pal.CREAM_DARK)
        ctx.fill()
    # centre cap
    aspect = KNOB_R[0] / KNOB_R[1]
    ellipse(ctx, KNOB_C[0], KNOB_C[1], 6.5 * aspect, 6.5)
    ctx.set_source(rgrad(KNOB_C[0], KNOB_C[1], 0, 6.5, [(0, pal.CREAM), (1, pal.CREAM_SHADE)]))
    ctx.fill_preserve()
    outline(ctx, 1.2, pal.CREAM_DARK)


def draw_lampGlass(ctx):
    cx, cy = LAMP_C
    ellipse(ctx, cx, cy, 15.2, 15.2)
    ctx.set_source(rgrad(cx, cy, 0, 15.2, [(0, pal.LAMP_HOT), (0.45, pal.AMBER), (0.85, pal.LAMP_AMBER), (1, pal.ACCENT)]))
    ctx.fill_preserve()
    outline(ctx, 1.6, pal.BRASS_DARK)
    ctx.move_to(cx - 5, cy + 3)
    for k in range(5):
        ctx.line_to(cx - 5 + (k + 0.5) * 2, cy + (-1.5 if k % 2 == 0 else 1.5))
    ctx.line_to(cx + 5, cy + 3)
    outline(ctx, 1.3, (1, 1, 1), 0.95)
    ellipse(ctx, cx - 5, cy - 6, 4.5, 2.6, -0.6)
    rgba(ctx, (1, 1, 1), 0.6)
    ctx.fill()


def draw_lampRays(ctx):
    cx, cy = LAMP_C
    ellipse(ctx, cx, cy, 57, 57)
    ctx.set_source(rgrad(cx, cy, 12, 57, [(0, pal.AMBER, 0.5), (0.35, pal.LAMP_AMBER, 0.25), (1, pal.LAMP_AMBER, 0)]))
    ctx.fill()
    for k in range(16):
        a = k * math.pi / 8 + math.pi / 16
        r0, r1 = 22, (54 if k % 2 == 0 else 40)
        w = 0.09 if k % 2 == 0 else 0.07
        ctx.move_to(cx + math.cos(a - w) * r0, cy + math.sin(a - w) * r0)
        ctx.line_to(cx + math.cos(a) * r1, cy + math.sin(a) * r1)
        ctx.line_to(cx + math.cos(a + w) * r0, cy + math.sin(a + w) * r0)
        ctx.close_path()
        ctx.set_source(rgrad(cx, cy, r0, r1, [(0, pal.LAMP_HOT, 0.85), (1, pal.AMBER, 0)]))
        ctx.fill()


def _shard(ctx, rnd, x, y, angle, length, width):
    """One splinter: a long sliver of raw wood pointing along `angle`."""
    ca, sa = math.cos(angle), math.sin(angle)
    nx, ny = -sa, ca
    tip = (x + ca * length / 2, y + sa * length / 2)
    tail = (x - ca * length / 2, y - sa * length / 2)
    bend = rnd.uniform(-0.25, 0.25) * width
    ctx.move_to(*tail)
    ctx.line_to(tail[0] + nx * width * 0.5, tail[1] + ny * width * 0.5)
    ctx.curve_to(x + nx * (width * 0.6 + bend), y + ny * (width * 0.6 + bend),
                 tip[0] + nx * width * 0.15, tip[1] + ny * width * 0.15, *tip)
    ctx.curve_to(tip[0] - nx * width * 0.1, tip[1] - ny * width * 0.1,
                 x - nx * (width * 0.35 - bend), y - ny * (width * 0.35 - bend),
                 tail[0] - nx * width * 0.5, tail[1] - ny * width * 0.5)
    ctx.close_path()
    ctx.set_source(lgrad(x + nx * width, y + ny * width, x - nx * width, y - ny * width,
                         [(0, pal.WOOD_RAW), (0.6, pal.WOOD_LIGHT), (1, pal.WOOD_DARK)]))
    ctx.fill_preserve()
    outline(ctx, 1.3)
    ctx.move_to(tail[0] + ca * length * 0.15, tail[1] + sa * length * 0.15)
    ctx.line_to(tip[0] - ca * length * 0.2, tip[1] - sa * length * 0.2)
    outline(ctx, 0.6, pal.WOOD_GRAIN, 0.8)


def _burst(ctx, origin, rect, lo, hi, seed):
    rnd = random.Random(seed)
    x0, y0, w, h = rect
    ox, oy = origin
    ctx.save()
    ctx.rectangle(x0, y0, w, h)
    ctx.clip()
    shards = []
    for k in range(16):
        a = math.radians(lo + (hi - lo) * (k + rnd.uniform(0.1, 0.9)) / 16)
        # distance from the bite to where this direction leaves the picture
        ca, sa = math.cos(a), math.sin(a)
        reach = 1e9
        if abs(ca) > 1e-6:
            reach = min(reach, ((x0 if ca < 0 else x0 + w) - ox) / ca)
        if abs(sa) > 1e-6:
            reach = min(reach, ((y0 if sa < 0 else y0 + h) - oy) / sa)
        reach = min(reach * 0.95, 200) - 8
        length = rnd.uniform(18, 38)
        dist = rnd.uniform(0.4, 1.0) * (reach - length / 2)
        dist = max(dist, 22 + length / 2)
        shards.append((ox + ca * dist, oy + sa * dist, a + rnd.uniform(-0.35, 0.35), length, rnd.uniform(5.5, 9)))
    # speed lines from the bite
    for k in range(7):
        a = math.radians(lo + (hi - lo) * (k + 0.5) / 7)
        ctx.move_to(ox + math.cos(a) * 14, oy + math.sin(a) * 14)
        ctx.line_to(ox + math.cos(a) * 42, oy + math.sin(a) * 42)
        outline(ctx, 1.6, pal.PAPER, 0.7)
    for s in shards:
        _shard(ctx, rnd, *s)
    # dust and crumbs
    for k in range(22):
        a = math.radians(rnd.uniform(lo, hi))
        d = rnd.uniform(20, 150)
        x, y = ox + math.cos(a) * d, oy + math.sin(a) * d
        r = rnd.uniform(1.0, 2.4)
        ellipse(ctx, x, y, r, r)
        rgba(ctx, pal.WOOD_LIGHT if k % 2 else pal.WOOD_DARK)
        ctx.fill_preserve()
        outline(ctx, 0.6, pal.INK, 0.7)
    ctx.restore()


def draw_splintersL(ctx):
    _burst(ctx, layout.point("biteL"), layout.rect("splintersL"), 128, 236, 31)


def draw_splintersR(ctx):
    _burst(ctx, layout.point("biteR"), layout.rect("splintersR"), -62, 30, 32)


def draw_tuner(ctx, i):
    x, y, w, h = layout.rect("tuner%d" % i)
    rx, ry = layout.point("tunerRoot%d" % i)
    s = -1 if i < 3 else 1
    far = x + 1.5 if s < 0 else x + w - 1.5
    # gear housing against the headstock, then the shaft out to the key
    shaft_end = rx + s * 15
    ctx.rectangle(min(rx, shaft_end), ry - 3.2, abs(shaft_end - rx), 6.4)
    ctx.set_source(vgrad(ry - 3.2, ry + 3.2, [(0, pal.STEEL_LIGHT), (0.5, pal.STEEL), (1, pal.STEEL_DARK)]))
    ctx.fill_preserve()
    outline(ctx, 1.1)
    hx = rx + s * 1.5 if s > 0 else rx - 9.5
    round_rect(ctx, hx, ry - 6.5, 8, 13, 2)
    ctx.set_source(lgrad(hx, 0, hx + 8, 0, [(0, pal.STEEL_DARK), (0.4, pal.STEEL_LIGHT), (1, pal.STEEL)]))
    ctx.fill_preserve()
    outline(ctx, 1.1)
    # the key: an ivory "butter bean" on a metal ferrule
    kx0 = shaft_end
    klen = abs(far - kx0)
    kcx = kx0 + s * klen / 2
    kcy = y + h / 2
    krx = klen / 2
    kry = min(h / 2 - 1.5, krx * 0.75)
    ellipse(ctx, kx0 + s * 1.5, ry, 3.2, 4.6)
    rgba(ctx, pal.STEEL)
    ctx.fill_preserve()
    outline(ctx, 1.0)
    ellipse(ctx, kcx, kcy, krx, kry)
    ctx.set_source(rgrad(kcx, kcy, 0, max(krx, kry), [(0, pal.PAPER), (0.6, pal.CREAM), (1, pal.CREAM_DARK)], fx=kcx - krx * 0.3, fy=kcy - kry * 0.45))
    ctx.fill_preserve()
    outline(ctx, LINE * 0.85)
    # a waist across the key and its shine
    ctx.move_to(kcx - s * krx * 0.05, kcy - kry * 0.92)
    ctx.curve_to(kcx + s * krx * 0.12, kcy - kry * 0.3, kcx + s * krx * 0.12, kcy + kry * 0.3, kcx - s * krx * 0.05, kcy + kry * 0.92)
    outline(ctx, 0.9, pal.CREAM_DARK, 0.8)
    ellipse(ctx, kcx + s * krx * 0.35, kcy - kry * 0.42, krx * 0.3, kry * 0.18)
    rgba(ctx, (1, 1, 1), 0.6)
    ctx.fill()


# ---------------------------------------------------------------------------------------------
# sprite strips: one frame per cell, the sprite centred on the cell

def draw_sweat_frame(ctx, k, w, h):
    sx, sy = layout.SWEAT_AT[k]
    hx, hy = layout.point("headCentre")
    dx, dy = sx - hx, sy - hy
    d = max(math.hypot(dx, dy), 1)
    ux, uy = dx / d, dy / d
    # the drop flies outwards and a little upwards first, then falls: lean it towards its path
    a = math.atan2(uy, ux)
    cx, cy = w / 2, h / 2
    ctx.save()
    ctx.translate(cx, cy)
    ctx.rotate(a)
    # trail of small droplets and speed lines behind the drop
    for t, r in ((-16.5, 2.3), (-22.5, 1.5)):
        ellipse(ctx, t, 3.0 if t > -20 else -3.0, r, r)
        rgba(ctx, pal.SWEAT)
        ctx.fill_preserve()
        outline(ctx, 0.9, pal.SWEAT_DARK)
    for off in (-4.5, 4.5):
        ctx.move_to(-7, off)
        ctx.line_to(-14, off * 1.2)
        outline(ctx, 0.9, pal.SWEAT_LIGHT, 0.8)
    # the drop: round head forward, tail back towards the head
    ctx.move_to(-12.0, 0)
    ctx.curve_to(-6, -2.5, -1, -7.2, 4.5, -7.2)
    ctx.arc(4.5, 0, 7.2, -math.pi / 2, math.pi / 2)
    ctx.curve_to(-1, 7.2, -6, 2.5, -12.0, 0)
    ctx.close_path()
    ctx.set_source(rgrad(4, 0, 0, 12, [(0, pal.SWEAT_LIGHT), (0.6, pal.SWEAT), (1, pal.SWEAT_DARK)], fx=6, fy=-3))
    ctx.fill_preserve()
    outline(ctx, 1.4, pal.SWEAT_DARK)
    ellipse(ctx, 6.0, -3.0, 2.2, 1.4, 0.3)
    rgba(ctx, (1, 1, 1), 0.95)
    ctx.fill()
    ctx.restore()


def _chip(ctx, rnd, cx, cy, radius, fill, light, edge):
    n = rnd.randint(5, 8)
    pts = []
    for j in range(n):
        a = j * 2 * math.pi / n + rnd.uniform(-0.35, 0.35)
        r = radius * rnd.uniform(0.55, 1.0)
        pts.append((cx + math.cos(a) * r, cy + math.sin(a) * r * rnd.uniform(0.7, 1.0)))
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    ctx.set_source(lgrad(cx - radius, cy - radius, cx + radius, cy + radius, [(0, light), (0.5, fill), (1, edge)]))
    ctx.fill_preserve()
    outline(ctx, 2.2)
    return pts


def draw_flakes_frame(ctx, k, w, h):
    rnd = random.Random(100 + k)
    cx, cy = w / 2, h / 2
    kind = k % 3
    radius = rnd.uniform(15, 23)
    if kind == 0:
        # chip of paint with bare iron showing underneath
        pts = _chip(ctx, rnd, cx, cy, radius, pal.VICE, pal.VICE_LIGHT, pal.VICE_DARK)
        ctx.move_to(*pts[0])
        ctx.line_to(*pts[1])
        ctx.line_to(cx + (pts[1][0] - cx) * 0.5, cy + (pts[1][1] - cy) * 0.5)
        ctx.close_path()
        rgba(ctx, pal.STEEL)
        ctx.fill()
    elif kind == 1:
        # rust and grime
        _chip(ctx, rnd, cx, cy, radius * 0.85, pal.UMBER, pal.VICE, mix(pal.UMBER, pal.INK, 0.4))
        for j in range(3):
            ellipse(ctx, cx + rnd.uniform(-6, 6), cy + rnd.uniform(-6, 6), 1.6, 1.6)
            rgba(ctx, pal.INK, 0.6)
            ctx.fill()
    else:
        # wood chip: a curl of raw maple with its grain
        angle = rnd.uniform(0, math.pi)
        ctx.save()
        ctx.translate(cx, cy)
        ctx.rotate(angle)
        L, W = radius * 1.25, radius * 0.55
        ctx.move_to(-L, 0)
        ctx.curve_to(-L * 0.5, -W * 1.4, L * 0.5, -W * 1.1, L, -W * 0.2)
        ctx.curve_to(L * 0.6, W * 0.9, -L * 0.4, W * 1.0, -L, 0)
        ctx.close_path()
        ctx.set_source(lgrad(0, -W, 0, W, [(0, pal.WOOD_RAW), (0.6, pal.WOOD_LIGHT), (1, pal.WOOD_DARK)]))
        ctx.fill_preserve()
        outline(ctx, 2.2)
        for j in (-0.35, 0.15):
            ctx.move_to(-L * 0.7, j * W)
            ctx.curve_to(-L * 0.2, (j - 0.4) * W, L * 0.3, (j - 0.3) * W, L * 0.75, (j - 0.1) * W)
            outline(ctx, 1.0, pal.WOOD_GRAIN, 0.8)
        ctx.restore()


# ---------------------------------------------------------------------------------------------
# the maker's badge (kit asset)

def draw_logo(ctx):
    c = 22.0
    ellipse(ctx, c, c, 21, 21)
    ctx.set_source(rgrad(c, c, 4, 21, [(0, pal.COAL), (1, pal.INK)], fx=c - 6, fy=c - 7))
    ctx.fill_preserve()
    outline(ctx, 1.4, pal.RIM)
    ellipse(ctx, c, c, 17.5, 17.5)
    outline(ctx, 2.2, pal.UMBER)
    # a "T" whose bar is a sound wave
    ctx.move_to(11.5, 16)
    ctx.curve_to(15, 11.5, 18.5, 11.5, 22, 16)
    ctx.curve_to(25.5, 20.5, 29, 20.5, 32.5, 16)
    outline(ctx, 2.6, pal.ACCENT)
    ctx.move_to(22, 17)
    ctx.line_to(22, 33)
    outline(ctx, 3.2, pal.PAPER)
    for k in range(12):
        a = k * math.pi / 6
        ctx.arc(c + math.cos(a) * 19.3, c + math.sin(a) * 19.3, 0.55, 0, 2 * math.pi)
        rgba(ctx, pal.MUTED)
        ctx.fill()
