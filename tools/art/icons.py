"""Draws the standalone's desktop icon: the vice's knob on a tile of the vice's cast iron, from
the same drawing code as the editor's pictures, once for each hicolor size.

Usage: icons.py [--out DIR]
Writes DIR/vorl-<n>.png for n in SIZES (default DIR packaging/icons).
"""

import sys

sys.dont_write_bytecode = True

import argparse  # noqa: E402
import os  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "assets", "src"))

try:
    import cairo
except ImportError:
    sys.exit("icons needs python3-cairo (run it with the system python3)")

import palette as pal  # noqa: E402
import scene  # noqa: E402

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# In design pixels: the tile, centred on the knob with its skirt, and the clear margin around it.
CENTRE = (scene.KNOB_C[0] - 10.0, scene.KNOB_C[1] + 2.0)
TILE = 124.0
MARGIN = 4.0
CORNER = 16.0


def draw(ctx, pixel):
    """`pixel` is one device pixel in design pixels: the tile's outline is never thinner."""
    x, y = CENTRE[0] - TILE / 2, CENTRE[1] - TILE / 2
    scene.round_rect(ctx, x, y, TILE, TILE, CORNER)
    scene._cast_iron(ctx, x, y, x, y + TILE)
    ctx.fill()
    ctx.save()
    scene.round_rect(ctx, x, y, TILE, TILE, CORNER)
    ctx.clip()
    # the casting's lit top face and darker foot, as on the vice's body
    ctx.rectangle(x, y, TILE, 12)
    scene.rgba(ctx, pal.VICE_LIGHT, 0.55)
    ctx.fill()
    ctx.move_to(x, y + 12)
    ctx.line_to(x + TILE, y + 12)
    scene.outline(ctx, 1.3, pal.VICE_SHADE, 0.8)
    ctx.rectangle(x, y + TILE - 16, TILE, 16)
    scene.rgba(ctx, pal.VICE_SHADE, 0.35)
    ctx.fill()
    scene._knob(ctx)
    scene.draw_knobMarks(ctx)
    ctx.restore()
    scene.round_rect(ctx, x, y, TILE, TILE, CORNER)
    scene.outline(ctx, max(scene.LINE * 1.5, pixel))


def render(size):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)
    side = TILE + 2 * MARGIN
    ctx.scale(size / side, size / side)
    ctx.translate(side / 2 - CENTRE[0], side / 2 - CENTRE[1])
    draw(ctx, side / size)
    surface.flush()
    return surface


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "packaging", "icons"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for size in SIZES:
        path = os.path.join(args.out, "vorl-%d.png" % size)
        render(size).write_to_png(path)
        print(path)


if __name__ == "__main__":
    main()
