"""Layout of the 600 x 450 design: rectangles, points and counts in design pixels.

Every picture is drawn in these coordinates, so a layer lines up with its layout rectangle
by construction. The "art" document is written from this table.
"""

DESIGN = (600, 450)

FACE_RECT = [218, 0, 157, 275]

# (key, [x, y, w, h]); points carry w = h = 0, counts keep their number in the first element.
TABLE = [
    ("content", [0, 0, 600, 450]),
    ("logo", [550, 400, 44, 44]),
    ("rig", [0, 0, 534, 450]),
]
TABLE += [("face%d" % i, list(FACE_RECT)) for i in range(7)]
TABLE += [("tween%d_%d" % (a, b), list(FACE_RECT)) for a in range(6) for b in range(1, 5)]
TABLE += [
    ("faceTweens", [4, 0, 0, 0]),
    ("bites", [247, 154, 160, 75]),
    ("splintersL", [0, 33, 250, 261]),
    ("splintersR", [372, 48, 228, 205]),
    ("biteL", [256.364, 199.091, 0, 0]),
    ("biteR", [375.273, 187.091, 0, 0]),
    ("handle", [50, 289, 41, 161]),
    ("handlePivot", [72.545, 351.818, 0, 0]),
    ("tuner0", [194, 52, 57, 28]),
    ("tunerRoot0", [248.182, 63.273, 0, 0]),
    ("tuner1", [203, 93, 56, 36]),
    ("tunerRoot1", [255.818, 109.636, 0, 0]),
    ("tuner2", [206, 141, 57, 28]),
    ("tunerRoot2", [260.182, 151.636, 0, 0]),
    ("tuner3", [362, 46, 40, 32]),
    ("tunerRoot3", [364.909, 58.909, 0, 0]),
    ("tuner4", [360, 87, 39, 32]),
    ("tunerRoot4", [362.727, 102.545, 0, 0]),
    ("tuner5", [362, 132, 40, 24]),
    ("tunerRoot5", [364.909, 144.545, 0, 0]),
    ("knobMarks", [201, 332, 53, 69]),
    ("knobFace", [191.455, 326.182, 73.091, 84.0]),
    ("knobAngle", [46.64, 0, 0, 0]),
    ("knobHit", [166.909, 318.0, 100.364, 100.364]),
    ("lampGlass", [390, 318, 38, 38]),
    ("lampRays", [350, 279, 116, 116]),
    ("lampCentre", [408.545, 336.545, 0, 0]),
    ("sweatFrames", [15, 0, 0, 0]),
    ("sweatCell", [0, 0, 65, 47]),
    ("flakesFrames", [30, 0, 0, 0]),
    ("flakesCell", [0, 0, 63, 69]),
    ("viceTops", [12, 0, 0, 0]),
    ("bench", [441.818, 357.273, 95.455, 81.818]),
    ("headCentre", [308.727, 111.818, 0, 0]),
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

TABLE += [("sweatAt%d" % i, [x, y, 0, 0]) for i, (x, y) in enumerate(SWEAT_AT)]
TABLE += [("flakesAt%d" % i, [x, y, 0, 0]) for i, (x, y) in enumerate(FLAKES_AT)]
TABLE += [("viceTop%d" % i, [x, y, 0, 0]) for i, (x, y) in enumerate(VICE_TOPS)]

LAYOUT = dict(TABLE)


def rect(name):
    return LAYOUT[name]


def point(name):
    r = LAYOUT[name]
    return (r[0], r[1])


# Pictures: stem -> (layout rectangle the picture covers, frames, scales, opaque).
# Frame strips cover one cell per frame side by side.
def pictures():
    out = []
    out.append(("bites", rect("bites"), 1, (1, 2, 3), False))
    for i in range(7):
        out.append(("face%d" % i, FACE_RECT, 1, (1, 2, 3), False))
    out.append(("flakes", [0, 0, 63, 69], 30, (1, 2, 3), False))
    out.append(("handle", rect("handle"), 1, (1, 2, 3), False))
    out.append(("knobMarks", rect("knobMarks"), 1, (1, 2, 3), False))
    out.append(("lampGlass", rect("lampGlass"), 1, (1, 2, 3), False))
    out.append(("lampRays", rect("lampRays"), 1, (1, 2, 3), False))
    out.append(("panel", [0, 0, 600, 450], 1, (1, 2, 3), True))
    out.append(("rig", rect("rig"), 1, (1, 2, 3), False))
    out.append(("splintersL", rect("splintersL"), 1, (1, 2, 3), False))
    out.append(("splintersR", rect("splintersR"), 1, (1, 2, 3), False))
    out.append(("sweat", [0, 0, 65, 47], 15, (1, 2, 3), False))
    for i in range(6):
        out.append(("tuner%d" % i, rect("tuner%d" % i), 1, (1, 2, 3), False))
    for a in range(6):
        for b in range(1, 5):
            out.append(("tween%d_%d" % (a, b), FACE_RECT, 1, (1, 2), False))
    return out


KIT_PICTURES = [("logo", [0, 0, 44, 44], 1, (1, 2, 3), False)]
