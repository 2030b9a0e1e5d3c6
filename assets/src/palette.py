"""Colours of the illustration (r, g, b in 0..1). The kit palette comes first."""


def hexc(v, a=None):
    c = ((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0
    return c if a is None else c + (a,)


INK = hexc(0x1F1D1B)
COAL = hexc(0x2A2724)
RIM = hexc(0x4A453F)
PAPER = hexc(0xF2E9DC)
MUTED = hexc(0x9A918A)
ACCENT = hexc(0xFF7A3D)
UMBER = hexc(0x8A4A2A)
AMBER = hexc(0xFFC857)

# Workshop
WALL_DARK = hexc(0x2B2420)
WALL = hexc(0x3D322A)
WALL_LIGHT = hexc(0x54453A)
BOARD = hexc(0x6B4E36)
BENCH_TOP = hexc(0x9A6A42)
BENCH_LIGHT = hexc(0xB8855A)
BENCH_EDGE = hexc(0x6E4728)
BENCH_DARK = hexc(0x4A2F1C)

# Vice: painted cast iron, worn to bare metal on the edges
VICE = hexc(0xB4472A)
VICE_LIGHT = hexc(0xD9663D)
VICE_DARK = hexc(0x7A2E1C)
VICE_SHADE = hexc(0x5C2316)
STEEL = hexc(0x8E8C86)
STEEL_LIGHT = hexc(0xC9C6BE)
STEEL_DARK = hexc(0x55534F)

# Headstock: honey maple
WOOD = hexc(0xE0A865)
WOOD_LIGHT = hexc(0xF0C98E)
WOOD_DARK = hexc(0xB87A3E)
WOOD_GRAIN = hexc(0xA8692F)
WOOD_RAW = hexc(0xF6DDB0)

# Knob
CREAM = hexc(0xF4E6C8)
CREAM_SHADE = hexc(0xD9C39A)
CREAM_DARK = hexc(0xB39C72)

# Lamp
BRASS = hexc(0xC79A4A)
BRASS_LIGHT = hexc(0xEAC77A)
BRASS_DARK = hexc(0x7E5E26)
GLASS_OFF = hexc(0x3A3028)
LAMP_HOT = hexc(0xFFF0C8)
LAMP_AMBER = hexc(0xFFB020)

# Face
BLUSH = hexc(0xE8503A)
MOUTH = hexc(0x4A1612)
TONGUE = hexc(0xC8504A)
TOOTH = hexc(0xFFF8EC)
EYE_WHITE = hexc(0xFFFBF2)
SWEAT = hexc(0xBFE3F2)
SWEAT_LIGHT = hexc(0xF2FBFF)
SWEAT_DARK = hexc(0x5D9BB8)
