"""Shared shapes of the scene, in design pixels, used by more than one picture."""

import math

HEAD_CX = 308.727

# Outline of the headstock, clockwise from the top left of the crown. The jaws press its
# sides at the bite points; the neck carries on down behind the vice body.
HEAD_OUTLINE = [
    ("M", (246.0, 34.0)),
    ("C", (258.0, 18.0), (284.0, 16.0), (300.0, 10.0)),
    ("C", (306.0, 4.0), (314.0, 4.0), (320.0, 10.0)),
    ("C", (338.0, 16.0), (360.0, 16.0), (369.0, 30.0)),
    ("C", (368.0, 70.0), (365.0, 110.0), (366.5, 150.0)),
    ("C", (368.0, 166.0), (375.0, 172.0), (375.5, 190.0)),
    ("L", (374.0, 262.0)),
    ("L", (257.5, 262.0)),
    ("L", (256.5, 200.0)),
    ("C", (256.0, 182.0), (259.5, 170.0), (260.0, 152.0)),
    ("C", (258.0, 110.0), (250.0, 70.0), (246.0, 34.0)),
    ("Z",),
]


def path(ctx, cmds):
    for c in cmds:
        if c[0] == "M":
            ctx.move_to(*c[1])
        elif c[0] == "L":
            ctx.line_to(*c[1])
        elif c[0] == "C":
            ctx.curve_to(*c[1], *c[2], *c[3])
        elif c[0] == "Z":
            ctx.close_path()


def head_path(ctx):
    path(ctx, HEAD_OUTLINE)


def lerp(a, b, t):
    return a + (b - a) * t


def rotate(p, c, degrees):
    a = math.radians(degrees)
    dx, dy = p[0] - c[0], p[1] - c[1]
    return (c[0] + dx * math.cos(a) - dy * math.sin(a), c[1] + dx * math.sin(a) + dy * math.cos(a))
