"""The pictures of the scene. Each draw function paints in design pixels; the generator maps
the picture's layout rectangle onto its pixels at each scale."""

import math

import geometry as geo
import layout
import palette as pal


def _fill(ctx, rgb, a=1.0):
    ctx.set_source_rgba(*rgb, a)
    ctx.fill()


def _rect(ctx, r, rgb):
    ctx.rectangle(*r)
    _fill(ctx, rgb)


def draw_panel(ctx):
    _rect(ctx, (0, 0, 600, 450), pal.WALL)
    _rect(ctx, (0, 350, 600, 100), pal.BENCH_TOP)


def draw_rig(ctx):
    geo.head_path(ctx)
    _fill(ctx, pal.WOOD)
    _rect(ctx, (100, 152, 156, 140), pal.VICE)
    _rect(ctx, (375, 165, 150, 135), pal.VICE)
    _rect(ctx, (130, 240, 315, 180), pal.VICE)
    x, y, w, h = layout.rect("knobFace")
    ctx.save()
    ctx.translate(x + w / 2, y + h / 2)
    ctx.scale(w / 2, h / 2)
    ctx.arc(0, 0, 1, 0, 2 * math.pi)
    ctx.restore()
    _fill(ctx, pal.CREAM)
    ctx.arc(408.5, 336.5, 18, 0, 2 * math.pi)
    _fill(ctx, pal.GLASS_OFF)
    ctx.arc(*layout.point("handlePivot"), 10, 0, 2 * math.pi)
    _fill(ctx, pal.STEEL)


def draw_face(ctx, p):
    import face
    face.draw(ctx, p)


def draw_bites(ctx):
    for x, y in (layout.point("biteL"), layout.point("biteR")):
        ctx.arc(x, y, 8, 0, 2 * math.pi)
        _fill(ctx, pal.WOOD_GRAIN)


def draw_handle(ctx):
    _rect(ctx, (66, 291, 13, 157), pal.STEEL)


def draw_knobMarks(ctx):
    x, y, w, h = layout.rect("knobFace")
    c = (x + w / 2, y + h / 2)
    a = w / h
    t = math.radians(46.64)
    ctx.move_to(c[0] + math.sin(t) * 8 * a, c[1] - math.cos(t) * 8)
    ctx.line_to(c[0] + math.sin(t) * 29 * a, c[1] - math.cos(t) * 29)
    ctx.set_source_rgb(*pal.INK)
    ctx.set_line_width(4)
    ctx.stroke()


def draw_lampGlass(ctx):
    ctx.arc(408.5, 336.5, 17, 0, 2 * math.pi)
    _fill(ctx, pal.LAMP_AMBER)


def draw_lampRays(ctx):
    ctx.arc(408.5, 336.5, 56, 0, 2 * math.pi)
    _fill(ctx, pal.AMBER, 0.4)


def _splinters(ctx, origin, lo, hi):
    for k in range(7):
        a = math.radians(lo + (hi - lo) * k / 6)
        ctx.move_to(origin[0] + math.cos(a) * 30, origin[1] + math.sin(a) * 30)
        ctx.line_to(origin[0] + math.cos(a) * 90, origin[1] + math.sin(a) * 90)
    ctx.set_source_rgb(*pal.WOOD_RAW)
    ctx.set_line_width(5)
    ctx.stroke()


def draw_splintersL(ctx):
    _splinters(ctx, layout.point("biteL"), 130, 240)


def draw_splintersR(ctx):
    _splinters(ctx, layout.point("biteR"), -70, 40)


def draw_tuner(ctx, i):
    x, y, w, h = layout.rect("tuner%d" % i)
    ctx.rectangle(x + 2, y + 2, w - 4, h - 4)
    _fill(ctx, pal.STEEL_LIGHT)


def draw_sweat_frame(ctx, k, w, h):
    ctx.arc(w / 2, h / 2, 6, 0, 2 * math.pi)
    _fill(ctx, pal.SWEAT)


def draw_flakes_frame(ctx, k, w, h):
    ctx.rectangle(w / 2 - 8, h / 2 - 6, 16, 12)
    _fill(ctx, pal.VICE if k % 2 else pal.WOOD)


def draw_logo(ctx):
    ctx.arc(22, 22, 21, 0, 2 * math.pi)
    _fill(ctx, pal.UMBER)
