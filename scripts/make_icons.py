#!/usr/bin/env python3
"""Draws Orvelle's toolbar icons and its application icon.

Writes resources/icons/<command id>.png (32x32 RGBA), resources/icons/missing.png and
resources/orvelle.png (256x256). Run from anywhere: python3 scripts/make_icons.py

Everything is drawn at four times the final size and scaled down, so edges come out smooth; the
output is the same, byte for byte, on every run.
"""

import math
import os
import sys
from contextlib import contextmanager

try:
    from PIL import Image, ImageDraw, ImageFilter
except ImportError:
    # Debian's Pillow (python3-pil, which scripts/deps.sh installs) belongs to the system interpreter,
    # which may not be the first python3 on PATH.
    system_python = "/usr/bin/python3"
    if os.path.exists(system_python) and os.path.realpath(sys.executable) != os.path.realpath(system_python):
        os.execv(system_python, [system_python] + sys.argv)
    sys.exit("make_icons.py needs Pillow (Debian: python3-pil)")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICON_DIR = os.path.join(ROOT, "resources", "icons")

SIZE = 32
SS = 4  # supersampling factor
LANCZOS = getattr(Image, "Resampling", Image).LANCZOS

DARK = (0x30, 0x30, 0x30, 255)
RED = (0xD0, 0x30, 0x30, 255)
CYAN = (0x20, 0xA0, 0xC0, 255)
BLUE = (0x30, 0x70, 0xD0, 255)
GREEN = (0x30, 0xA0, 0x48, 255)
WHITE = (255, 255, 255, 255)
PAPER = (0xF6, 0xF6, 0xF6, 255)
LIGHT = (0xD4, 0xD4, 0xD4, 255)
MID = (0x8C, 0x8C, 0x8C, 255)
GREY = (0x60, 0x60, 0x60, 255)
PALE_RED = (0xF6, 0xC4, 0xC4, 255)
PALE_CYAN = (0xBC, 0xE6, 0xF0, 255)
PALE_BLUE = (0xC4, 0xD8, 0xF6, 255)
FOLDER = (0x9C, 0xC0, 0xF0, 255)
FOLDER_BACK = (0x6E, 0x9C, 0xE0, 255)
CLEAR = (0, 0, 0, 0)


# ---------------------------------------------------------------------------------------------
# Stroke glyphs. Drawn rather than typeset, so the result depends on no installed font and stays
# bold enough to read at 16 px. Coordinates: x from 0 to the glyph's width, y from 0 (top) to 6.


def _arc(cx, cy, rx, ry, a0, a1, step=8):
    """Points along an elliptic arc; angles in degrees, clockwise on screen (y grows downwards)."""
    n = max(2, int(abs(a1 - a0) / step) + 1)
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / (n - 1))),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / (n - 1)))) for i in range(n)]


GLYPHS = {
    # name: (width, strokes, dots)
    "0": (4, [_arc(2, 2, 2, 2, 180, 360) + _arc(2, 4, 2, 2, 0, 180) + [(0, 2)]], []),
    "1": (2.4, [[(0, 1.5), (1.9, 0), (1.9, 6)]], []),
    "2": (4, [_arc(2, 1.9, 2, 1.9, 195, 385) + [(0, 6), (4.1, 6)]], []),
    "3": (4, [_arc(2, 1.55, 1.85, 1.45, 205, 450) + _arc(2, 4.5, 2, 1.5, 270, 520)], []),
    "4": (4, [[(3, 6), (3, 0), (0, 4.2), (4.2, 4.2)]], []),
    "5": (4, [[(3.8, 0), (0.5, 0), (0.2, 2.9)] + _arc(2, 4.1, 2, 1.9, 235, 520)], []),
    "6": (4, [_arc(2, 4.1, 2, 1.9, 0, 360), _arc(3.6, 4.1, 3.6, 4.1, 180, 262)], []),
    "7": (4, [[(0, 0), (4, 0), (1.5, 6)]], []),
    "8": (4, [_arc(2, 1.5, 1.75, 1.5, 0, 360), _arc(2, 4.4, 2, 1.6, 0, 360)], []),
    "9": (4, [_arc(2, 1.9, 2, 1.9, 0, 360), _arc(0.4, 1.9, 3.6, 4.1, 0, 82)], []),
    ":": (0, [], [(0, 1.6), (0, 4.8)]),
    "A": (4.4, [[(0, 6), (2.2, 0), (4.4, 6)], [(0.8, 4.1), (3.6, 4.1)]], []),
    "L": (3.6, [[(0, 0), (0, 6), (3.6, 6)]], []),
    "R": (4, [[(0, 6), (0, 0), (2.2, 0)] + _arc(2.2, 1.6, 1.7, 1.6, 270, 450) + [(0, 3.2)],
              [(2.2, 3.2), (4, 6)]], []),
    "T": (4.4, [[(0, 0), (4.4, 0)], [(2.2, 0), (2.2, 6)]], []),
    "?": (4, [_arc(2, 1.8, 1.9, 1.8, 190, 400) + [(2, 3.7), (2, 4.0)]], [(2, 5.8)]),
    "i": (0, [[(0, 2.6), (0, 6)]], [(0, 0.5)]),
    "<": (3.6, [[(3.6, 0.6), (0, 3), (3.6, 5.4)]], []),
    ">": (3.6, [[(0, 0.6), (3.6, 3), (0, 5.4)]], []),
    "/": (2.4, [[(2.4, 0), (0, 6)]], []),
}


class Icon:
    """A drawing surface in final-size units (0..size), rendered at SS times that size."""

    def __init__(self, size=SIZE):
        self.size = size
        self.img = Image.new("RGBA", (size * SS, size * SS), CLEAR)
        self.draw = ImageDraw.Draw(self.img)
        self.tf = lambda x, y: (x, y)

    # -- coordinates ------------------------------------------------------------------------

    def p(self, x, y):
        x, y = self.tf(x, y)
        return (x * SS, y * SS)

    def box(self, x0, y0, x1, y1):
        # Exclusive far edge, as a pixel box: a stroke drawn inside it covers whole pixels.
        a, b = self.tf(x0, y0), self.tf(x1, y1)
        return [min(a[0], b[0]) * SS, min(a[1], b[1]) * SS,
                max(a[0], b[0]) * SS - 1, max(a[1], b[1]) * SS - 1]

    @staticmethod
    def w(width):
        return max(1, int(round(width * SS)))

    # -- primitives -------------------------------------------------------------------------

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=2, r=0):
        b = self.box(x0, y0, x1, y1)
        if r > 0:
            self.draw.rounded_rectangle(b, radius=r * SS, fill=fill, outline=outline, width=self.w(width))
        else:
            self.draw.rectangle(b, fill=fill, outline=outline, width=self.w(width))

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=2):
        self.draw.ellipse(self.box(x0, y0, x1, y1), fill=fill, outline=outline, width=self.w(width))

    def circle(self, cx, cy, r, fill=None, outline=None, width=2):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill=fill, outline=outline, width=width)

    def dot(self, x, y, d, color):
        cx, cy = self.p(x, y)
        r = d * SS / 2
        self.draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=color)

    def line(self, pts, color, width=2.5, caps=True):
        q = [self.p(x, y) for x, y in pts]
        self.draw.line(q, fill=color, width=self.w(width), joint="curve")
        if caps:
            r = width * SS / 2
            for cx, cy in (q[0], q[-1]):
                self.draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=color)

    def poly(self, pts, fill=None, outline=None, width=2):
        q = [self.p(x, y) for x, y in pts]
        if fill is not None:
            self.draw.polygon(q, fill=fill)
        if outline is not None:
            self.draw.line(q + q[:2], fill=outline, width=self.w(width), joint="curve")

    # -- layers -----------------------------------------------------------------------------

    @contextmanager
    def _layer(self):
        saved_img, saved_draw = self.img, self.draw
        self.img = Image.new("RGBA", saved_img.size, CLEAR)
        self.draw = ImageDraw.Draw(self.img)
        try:
            yield saved_img
        finally:
            layer = self.img
            self.img, self.draw = saved_img, saved_draw
            self._finish = layer

    @contextmanager
    def knockout(self, gap=1.25):
        """Draws on top after clearing a margin around the new shapes, so they stay apart from what
        is beneath on any toolbar colour."""
        with self._layer():
            yield
        layer = self._finish
        size = 2 * int(round(gap * SS)) + 1
        grown = layer.getchannel("A").point(lambda a: 255 if a > 0 else 0).filter(ImageFilter.MaxFilter(size))
        keep = Image.eval(grown, lambda a: 255 - a)
        r, g, b, a = self.img.split()
        a = Image.composite(a, Image.new("L", a.size, 0), keep)
        self.img = Image.merge("RGBA", (r, g, b, a))
        self.img.alpha_composite(layer)
        self.draw = ImageDraw.Draw(self.img)

    @contextmanager
    def translucent(self, opacity):
        with self._layer():
            yield
        layer = self._finish
        alpha = layer.getchannel("A").point(lambda a: a * opacity // 255)
        layer.putalpha(alpha)
        self.img.alpha_composite(layer)
        self.draw = ImageDraw.Draw(self.img)

    @contextmanager
    def transform(self, fn):
        saved = self.tf
        self.tf = lambda x, y: saved(*fn(x, y))
        try:
            yield
        finally:
            self.tf = saved

    def mirrored(self):
        s = self.size
        return self.transform(lambda x, y: (s - x, y))

    def turned(self, quarter_turns):
        """Turns the drawing clockwise on screen by quarter turns about the centre."""
        c = self.size / 2

        def fn(x, y):
            dx, dy = x - c, y - c
            for _ in range(quarter_turns % 4):
                dx, dy = -dy, dx
            return (c + dx, c + dy)
        return self.transform(fn)

    # -- composite shapes -------------------------------------------------------------------

    def arrow(self, x0, y0, x1, y1, color, width=3, head=7, spread=None, both=False):
        spread = head * 1.25 if spread is None else spread
        dx, dy = x1 - x0, y1 - y0
        n = math.hypot(dx, dy)
        ux, uy = dx / n, dy / n
        back = head * 0.7
        sx0, sy0 = (x0 + ux * back, y0 + uy * back) if both else (x0, y0)
        self.line([(sx0, sy0), (x1 - ux * back, y1 - uy * back)], color, width, caps=not both)
        self._head(x1, y1, ux, uy, color, head, spread)
        if both:
            self._head(x0, y0, -ux, -uy, color, head, spread)

    def _head(self, x, y, ux, uy, color, head, spread):
        bx, by = x - ux * head, y - uy * head
        px, py = -uy * spread / 2, ux * spread / 2
        self.poly([(x, y), (bx + px, by + py), (bx - px, by - py)], fill=color)

    def arc_arrow(self, cx, cy, r, ry, a0, a1, color, width=3, head=7):
        pts = _arc(cx, cy, r, ry, a0, a1, step=3)
        ex, ey = pts[-1]
        # Tangent at the end, in the direction of travel.
        t = math.radians(a1)
        sgn = 1 if a1 > a0 else -1
        ux, uy = -r * math.sin(t) * sgn, ry * math.cos(t) * sgn
        n = math.hypot(ux, uy)
        ux, uy = ux / n, uy / n
        shaft = [q for q in pts if math.hypot(q[0] - ex, q[1] - ey) > head * 0.7]
        self.line(shaft, color, width)
        self._head(ex + ux * head * 0.3, ey + uy * head * 0.3, ux, uy, color, head, head * 1.25)

    def text(self, s, cx, cy, height, color, width=3, fit=None, gap=None):
        """Centres the stroke glyphs of s at (cx, cy); fit narrows the glyphs to a total width."""
        gap = width * 0.45 if gap is None else gap
        sy = (height - width) / 6
        sx = sy

        def total(scale):
            return sum(GLYPHS[c][0] * scale for c in s) + len(s) * width + (len(s) - 1) * gap

        if fit is not None and total(sx) > fit:
            body = sum(GLYPHS[c][0] for c in s)
            sx = (fit - len(s) * width - (len(s) - 1) * gap) / body
        x = cx - total(sx) / 2 + width / 2
        top = cy - height / 2 + width / 2
        for c in s:
            gw, strokes, dots = GLYPHS[c]
            for st in strokes:
                self.line([(x + px * sx, top + py * sy) for px, py in st], color, width)
            for px, py in dots:
                self.dot(x + px * sx, top + py * sy, width * 1.15, color)
            x += gw * sx + width + gap

    def frame(self, x0, y0, x1, y1, outline=DARK, fill=WHITE, width=2, r=1.5):
        self.rect(x0, y0, x1, y1, fill=fill, outline=outline, width=width, r=r)

    def left_frame(self, x0, y0, x1, y1, width=2.5, r=1.5):
        self.frame(x0, y0, x1, y1, outline=RED, fill=PALE_RED, width=width, r=r)

    def right_frame(self, x0, y0, x1, y1, width=2.5, r=1.5):
        self.frame(x0, y0, x1, y1, outline=CYAN, fill=PALE_CYAN, width=width, r=r)

    def landscape(self, x0, y0, x1, y1, color=BLUE, sun=True):
        """A tiny mountain and sun: the mark of a photograph."""
        w, h = x1 - x0, y1 - y0
        self.poly([(x0, y1), (x0 + w * 0.35, y0 + h * 0.35), (x0 + w * 0.6, y0 + h * 0.7),
                   (x0 + w * 0.75, y0 + h * 0.5), (x1, y1)], fill=color)
        if sun:
            self.circle(x0 + w * 0.78, y0 + h * 0.12, min(w, h) * 0.13, fill=color)

    def sheet(self, x0, y0, x1, y1, fold=5, fill=WHITE, outline=DARK, width=2):
        self.poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], fill=fill)
        inset = width / 2
        a, b, c, d = x0 + inset, y0 + inset, x1 - inset, y1 - inset
        f = fold - inset * 0.4
        self.poly([(a, b), (c - f, b), (c, b + f), (c, d), (a, d)], outline=outline, width=width)
        self.line([(c - f, b), (c - f, b + f), (c, b + f)], outline, width * 0.8, caps=False)

    def text_lines(self, x0, x1, ys, color=MID, width=2):
        for y in ys:
            self.line([(x0, y), (x1, y)], color, width)

    def floppy(self, x0, y0, x1, y1, label=(WHITE,), body=BLUE):
        s = x1 - x0
        c = s * 0.18
        self.poly([(x0, y0), (x1 - c, y0), (x1, y0 + c), (x1, y1), (x0, y1)], fill=body)
        w = max(1.5, s * 0.08)
        i = w / 2
        self.poly([(x0 + i, y0 + i), (x1 - c, y0 + i), (x1 - i, y0 + c), (x1 - i, y1 - i), (x0 + i, y1 - i)],
                  outline=DARK, width=w)
        # Shutter with its slot, then the label.
        self.rect(x0 + s * 0.26, y0 + w, x0 + s * 0.7, y0 + s * 0.36, fill=LIGHT)
        self.rect(x0 + s * 0.5, y0 + s * 0.1, x0 + s * 0.62, y0 + s * 0.3, fill=DARK)
        lx0, lx1, ly0, ly1 = x0 + s * 0.2, x1 - s * 0.2, y0 + s * 0.52, y1 - w
        if len(label) == 1:
            self.rect(lx0, ly0, lx1, ly1, fill=label[0])
        else:
            mid = (lx0 + lx1) / 2
            self.rect(lx0, ly0, mid, ly1, fill=label[0])
            self.rect(mid, ly0, lx1, ly1, fill=label[1])

    def gear(self, cx, cy, r, teeth=8, fill=GREY, hole=None):
        ri = r * 0.72
        pts = []
        for i in range(teeth):
            a = 2 * math.pi * i / teeth
            half = math.pi / teeth
            for ang, rad in ((a - half * 0.95, ri), (a - half * 0.5, r), (a + half * 0.5, r), (a + half * 0.95, ri)):
                pts.append((cx + rad * math.cos(ang), cy + rad * math.sin(ang)))
        self.poly(pts, fill=DARK)
        inner = []
        k = max(0.9, r * 0.12)
        for i in range(teeth):
            a = 2 * math.pi * i / teeth
            half = math.pi / teeth
            for ang, rad in ((a - half * 0.95, ri - k), (a - half * 0.55, r - k), (a + half * 0.55, r - k),
                             (a + half * 0.95, ri - k)):
                inner.append((cx + rad * math.cos(ang), cy + rad * math.sin(ang)))
        self.poly(inner, fill=fill)
        hr = r * 0.33 if hole is None else hole
        self.circle(cx, cy, hr + k, fill=DARK)
        self.circle(cx, cy, hr, fill=CLEAR)

    def globe(self, cx, cy, r, color=BLUE):
        self.circle(cx, cy, r, fill=PALE_BLUE)
        w = max(1.5, r * 0.17)
        self.ellipse(cx - r * 0.45, cy - r + w / 2, cx + r * 0.45, cy + r - w / 2, outline=color, width=w * 0.85)
        self.line([(cx - r, cy), (cx + r, cy)], color, w * 0.85, caps=False)
        self.line([(cx, cy - r), (cx, cy + r)], color, w * 0.85, caps=False)
        for dy in (-0.5, 0.5):
            half = r * math.sqrt(1 - dy * dy)
            self.line([(cx - half, cy + dy * r), (cx + half, cy + dy * r)], color, w * 0.7, caps=False)
        self.circle(cx, cy, r, outline=color, width=w)

    def glasses(self, cy, left_lens, right_lens, left_rim=DARK, right_rim=DARK, x0=1.5, x1=30.5, h=11):
        lw = (x1 - x0 - 4) / 2
        y0, y1 = cy - h / 2, cy + h / 2
        self.line([(x0 + lw - 1, y0 + 2.5), (x0 + lw + 2, y0 + 1), (x1 - lw - 2, y0 + 1), (x1 - lw + 1, y0 + 2.5)],
                  DARK, 2.2)
        self.rect(x0, y0, x0 + lw, y1, fill=left_lens, outline=left_rim, width=2.5, r=3.5)
        self.rect(x1 - lw, y0, x1, y1, fill=right_lens, outline=right_rim, width=2.5, r=3.5)

    def crosshair(self, cx, cy, r, width=2.5, color=DARK, centre=RED):
        self.circle(cx, cy, r, outline=color, width=width)
        t = r * 0.55
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            self.line([(cx + dx * (r + 2.2), cy + dy * (r + 2.2)), (cx + dx * (r - t), cy + dy * (r - t))],
                      color, width)
        self.dot(cx, cy, width * 1.3, centre)

    def magnifier(self, sign):
        self.line([(19.5, 19.5), (28.5, 28.5)], DARK, 5)
        self.circle(13, 13, 11, fill=WHITE, outline=DARK, width=3)
        self.line([(8, 13), (18, 13)], BLUE, 3)
        if sign == "+":
            self.line([(13, 8), (13, 18)], BLUE, 3)

    def crop_marks(self, width=3, inset=8.5):
        far = 32 - inset
        self.line([(inset, 1.5), (inset, far), (30.5, far)], DARK, width)
        self.line([(1.5, inset), (far, inset), (far, 30.5)], DARK, width)

    def window(self, x0, y0, x1, y1, bar=DARK, fill=WHITE, width=2):
        self.rect(x0, y0, x1, y1, fill=fill, outline=bar, width=width, r=1.5)
        self.rect(x0, y0, x1, y0 + 5, fill=bar, r=1.5)
        self.rect(x0, y0 + 3, x1, y0 + 5, fill=bar)

    def clipboard(self):
        self.rect(5, 4, 27, 31, fill=MID, outline=DARK, width=2, r=2)
        self.rect(9, 8, 23, 28, fill=WHITE)
        self.rect(11, 1.5, 21, 7.5, fill=DARK, r=1.5)

    def star(self, cx, cy, r, color, points=5, inner=0.45, turn=-90):
        pts = []
        for i in range(points * 2):
            rad = r if i % 2 == 0 else r * inner
            a = math.radians(turn + 180 * i / points)
            pts.append((cx + rad * math.cos(a), cy + rad * math.sin(a)))
        self.poly(pts, fill=color)

    def wave(self, x0, x1, y, amp, color, width=2.5, periods=1.5):
        pts = [(x0 + (x1 - x0) * i / 40, y - amp * math.sin(2 * math.pi * periods * i / 40)) for i in range(41)]
        self.line(pts, color, width)

    def result(self):
        return self.img.resize((self.size, self.size), LANCZOS)


# ---------------------------------------------------------------------------------------------
# The icons, by command id.

ICONS = {}


def icon(*ids):
    def register(fn):
        for i in ids:
            ICONS[i] = fn
        return fn
    return register


def folder(ic, inside=None):
    ic.poly([(3, 5), (11, 5), (14, 8), (28, 8), (28, 27), (3, 27)], fill=FOLDER_BACK, outline=DARK, width=2)
    if inside:
        inside()
    ic.poly([(3, 27), (6.5, 14), (30.5, 14), (27.5, 27)], fill=FOLDER, outline=DARK, width=2)


@icon(2019)
def open_image(ic):
    def photo():
        ic.rect(7, 3, 25, 18, fill=WHITE, outline=DARK, width=1.75)
        ic.landscape(9.5, 6, 22.5, 14)
    folder(ic, photo)


@icon(2000)
def open_pair(ic):
    ic.sheet(2, 2, 19, 24, fold=5)
    ic.rect(4, 8, 17, 12, fill=RED)
    with ic.knockout(1):
        ic.sheet(13, 8, 30, 30, fold=5)
        ic.rect(15, 14, 28, 18, fill=CYAN)
    ic.text_lines(16, 26, (22.5, 26.5))


@icon(2182)
def open_stereo_file(ic):
    ic.sheet(3, 2, 29, 30, fold=7)
    ic.rect(6, 11, 16, 25, fill=PALE_RED, outline=RED, width=2)
    ic.rect(16, 11, 26, 25, fill=PALE_CYAN, outline=CYAN, width=2)
    ic.line([(16, 10), (16, 26)], DARK, 2, caps=False)


@icon(2036)
def open_clipboard(ic):
    ic.clipboard()
    ic.landscape(10.5, 12, 21.5, 25)


@icon(2055)
def paste(ic):
    ic.clipboard()
    ic.text_lines(11.5, 20.5, (12.5, 17, 21.5), color=DARK, width=2)


@icon(2056)
def copy(ic):
    ic.sheet(3, 2, 20, 22, fold=5)
    ic.text_lines(7, 13, (10, 14.5), width=2)
    with ic.knockout(1):
        ic.sheet(12, 10, 29, 30, fold=5)
    ic.text_lines(15.5, 25.5, (18, 22, 26), width=2)


@icon(2246)
def open_web(ic):
    ic.globe(16, 16, 13.5)


@icon(2067)
def web_page(ic):
    ic.globe(13.5, 18.5, 11.5)
    with ic.knockout(1.25):
        ic.arrow(15, 17, 29.5, 2.5, DARK, width=3, head=8)


@icon(2166)
def save_image(ic):
    ic.floppy(3, 3, 29, 29)


@icon(2001)
def save_stereo(ic):
    ic.floppy(3, 3, 29, 29, label=(RED, CYAN))


@icon(2105)
def save_pair(ic):
    ic.floppy(1.5, 1.5, 20.5, 20.5, label=(RED,))
    with ic.knockout(1):
        ic.floppy(11.5, 11.5, 30.5, 30.5, label=(CYAN,))


@icon(2159)
def slide_show(ic):
    ic.line([(16, 22), (16, 27)], DARK, 2.5)
    ic.line([(10.5, 30), (16, 26.5), (21.5, 30)], DARK, 2.5)
    ic.rect(4, 6, 28, 23, fill=WHITE, outline=DARK, width=2)
    ic.rect(2, 3, 30, 7, fill=DARK, r=1.5)
    ic.poly([(13, 10), (21, 14.5), (13, 19)], fill=BLUE)


@icon(2165)
def full_screen_slide(ic):
    ic.frame(2, 4, 30, 28, width=2.5)
    ic.poly([(12, 9.5), (23, 16), (12, 22.5)], fill=BLUE)


@icon(2121)
def file_list(ic):
    for y in (3, 12.5, 22):
        ic.rect(2, y, 10, y + 7, fill=PALE_BLUE, outline=DARK, width=1.75)
        ic.line([(13.5, y + 3.5), (28.5, y + 3.5)], DARK, 2.5)


@icon(2034)
def file_list_window(ic):
    ic.window(2, 3, 30, 29)
    for y in (13, 18.5, 24):
        ic.dot(7.5, y, 3, BLUE)
        ic.line([(11.5, y), (25, y)], GREY, 2.25)


@icon(2156)
def html_export(ic):
    ic.text("</>", 16, 16, 20, BLUE, width=3.25, fit=30, gap=1.5)


@icon(2157)
def html_page(ic):
    ic.sheet(4, 1.5, 28, 30.5, fold=7)
    ic.text("<>", 16, 19, 12, BLUE, width=2.75, gap=2.5)


@icon(2073)
def print_(ic):
    ic.rect(9, 2, 23, 12, fill=WHITE, outline=DARK, width=2)
    ic.rect(2, 10, 30, 24, fill=LIGHT, outline=DARK, width=2, r=2.5)
    ic.dot(25.5, 14.5, 2.6, BLUE)
    ic.rect(8, 19, 24, 30, fill=WHITE, outline=DARK, width=2)
    ic.text_lines(11.5, 20.5, (23.5, 26.5), width=1.5)


@icon(2059)
def stereo_card_print(ic):
    ic.rect(2, 17, 30, 28, fill=LIGHT, outline=DARK, width=2, r=2.5)
    ic.rect(5, 3, 27, 21, fill=PAPER, outline=DARK, width=2, r=1)
    ic.rect(7.5, 6, 15.5, 14, fill=PALE_RED, outline=RED, width=2, r=1)
    ic.rect(16.5, 6, 24.5, 14, fill=PALE_CYAN, outline=CYAN, width=2, r=1)
    ic.line([(4, 21), (28, 21)], DARK, 2)
    ic.dot(25.5, 24.5, 2.4, BLUE)


@icon(2202)
def stereo_card(ic):
    ic.rect(1, 6, 31, 26, fill=PAPER, outline=DARK, width=2, r=2)
    for x0, fill, outline in ((4.5, PALE_RED, RED), (16.5, PALE_CYAN, CYAN)):
        ic.rect(x0, 9, x0 + 11, 20, fill=fill, outline=outline, width=2, r=3)
    ic.line([(10, 23), (22, 23)], MID, 1.5)


@icon(2057)
def properties(ic):
    ic.circle(16, 16, 14, fill=WHITE, outline=BLUE, width=3)
    ic.text("i", 16, 16.5, 17, BLUE, width=3.5)


@icon(2051)
def help_(ic):
    ic.circle(16, 16, 14.5, fill=BLUE)
    ic.text("?", 16, 16, 18, WHITE, width=3.5)


@icon(2173)
def batch(ic):
    ic.rect(2, 2, 18, 20, fill=WHITE, outline=DARK, width=2, r=1)
    ic.rect(6, 5.5, 22, 23.5, fill=WHITE, outline=DARK, width=2, r=1)
    ic.rect(10, 9, 26, 27, fill=WHITE, outline=DARK, width=2, r=1)
    with ic.knockout(1):
        ic.gear(23.5, 23.5, 8, teeth=8, fill=BLUE)


@icon(2076)
def preferences(ic):
    ic.gear(16, 16, 14.5, teeth=8, fill=MID, hole=4.5)


@icon(2199)
def mail(ic):
    ic.rect(2, 7, 30, 26, fill=WHITE, outline=DARK, width=2, r=1.5)
    ic.line([(3, 8), (16, 18), (29, 8)], DARK, 2.25)
    ic.line([(3, 25), (12, 16.5)], MID, 1.5)
    ic.line([(29, 25), (20, 16.5)], MID, 1.5)


@icon(2022)
def crop(ic):
    ic.crop_marks()


@icon(2060, 2061, 2062, 2063, 2064, 2065)
def crop_preset(ic, ident):
    # Wider marks than the plain crop, so the digit keeps clear of them at 16 px.
    ic.crop_marks(width=2.5, inset=6)
    ic.text(str(ident - 2059), 16, 16, 13.5, BLUE, width=2.75)


@icon(2023)
def resize(ic):
    ic.rect(2, 2, 30, 30, outline=MID, width=2, r=1)
    ic.rect(2, 16, 16, 30, fill=PALE_BLUE, outline=DARK, width=2, r=1)
    ic.arrow(12, 20, 26, 6, BLUE, width=3, head=8)


def undo_shape(ic):
    ic.line([(10, 10), (18, 10)] + _arc(18, 17.5, 7.5, 7.5, 270, 450) + [(11, 25)], BLUE, 3.25)
    ic.poly([(2.5, 10), (11, 3.5), (11, 16.5)], fill=BLUE)


@icon(2031)
def undo(ic):
    undo_shape(ic)


@icon(2032)
def redo(ic):
    with ic.mirrored():
        undo_shape(ic)


@icon(2012)
def swap(ic):
    ic.arrow(3, 10, 29.5, 10, RED, width=3.25, head=8)
    ic.arrow(29, 22, 2.5, 22, CYAN, width=3.25, head=8)


@icon(2028)
def navigator(ic):
    ic.frame(2, 4, 30, 28, fill=WHITE, width=2)
    ic.landscape(4.5, 9, 27.5, 26, color=LIGHT, sun=False)
    ic.rect(12, 8, 25, 19, fill=None, outline=BLUE, width=2.5, r=1)


@icon(2018)
def full_screen(ic):
    for q in range(4):
        with ic.turned(q):
            ic.poly([(2.5, 2.5), (12, 2.5), (2.5, 12)], fill=DARK)
            ic.line([(6, 6), (12.5, 12.5)], DARK, 3)


@icon(2213)
def resampling(ic):
    # The same quarter circle twice: blocky below, smooth above.
    corners = _arc(30, 30, 18, 18, 180, 270, step=22.5)
    steps = [corners[0]]
    for (xa, ya), (xb, yb) in zip(corners, corners[1:]):
        steps += [(xa, yb), (xb, yb)]
    ic.line(steps, DARK, 2.5)
    ic.line(_arc(23, 23, 20, 20, 180, 270, step=4), BLUE, 3.25)


@icon(2003)
def fit_window(ic):
    ic.rect(1.5, 1.5, 30.5, 30.5, outline=DARK, width=2.5, r=1.5)
    for q in range(4):
        with ic.turned(q):
            ic.arrow(16, 14, 16, 5, BLUE, width=2.75, head=5.5)


@icon(2002)
def zoom_one(ic):
    ic.text("1:1", 16, 16, 20, DARK, width=3.5, gap=2.25)


@icon(2024, 2025, 2026, 2027)
def zoom_preset(ic, ident):
    label = {2024: "50", 2025: "75", 2026: "150", 2027: "200"}[ident]
    ic.text(label, 16, 16, 18, DARK, width=3.25 if len(label) == 2 else 2.9, fit=30.5, gap=1.25)


@icon(2007)
def row_interlaced(ic):
    ic.rect(2, 4, 30, 28, fill=DARK, r=1.5)
    for i, y in enumerate((6, 11, 16, 21)):
        ic.rect(4, y, 28, y + 5, fill=RED if i % 2 == 0 else CYAN)


@icon(2191)
def column_interlaced(ic):
    ic.rect(2, 3, 30, 24, fill=DARK, r=1.5)
    for i, x in enumerate((4, 10.5, 17, 23.5)):
        ic.rect(x, 5, x + 4.5, 22, fill=RED if i % 2 == 0 else CYAN)
    ic.rect(13, 24, 19, 28, fill=GREY)
    ic.rect(8, 27, 24, 30, fill=DARK, r=1)


@icon(2008)
def grey_anaglyph(ic):
    ic.glasses(16, MID, LIGHT, RED, CYAN)


@icon(2009)
def colour_anaglyph(ic):
    ic.glasses(16, RED, CYAN)


@icon(2050)
def stereo_settings(ic):
    ic.glasses(9, RED, CYAN, h=10)
    with ic.knockout(1.25):
        ic.gear(21.5, 22, 9, teeth=8, fill=MID)


@icon(2221)
def pop_out(ic):
    ic.glasses(24, RED, CYAN, h=10)
    ic.frame(9, 2, 23, 13, outline=BLUE, fill=PALE_BLUE, width=2.25)
    ic.line([(6.5, 5.5), (3, 3)], BLUE, 2)
    ic.line([(25.5, 5.5), (29, 3)], BLUE, 2)
    ic.line([(6, 10.5), (2.5, 11.5)], BLUE, 2)
    ic.line([(26, 10.5), (29.5, 11.5)], BLUE, 2)


@icon(2010)
def side_by_side(ic):
    ic.left_frame(1.5, 7, 15, 25)
    ic.right_frame(17, 7, 30.5, 25)


@icon(2011)
def over_under(ic):
    ic.left_frame(5, 1.5, 27, 15)
    ic.right_frame(5, 17, 27, 30.5)


@icon(2006)
def adjustment_view(ic):
    ic.left_frame(2, 2, 15, 14)
    ic.right_frame(17, 2, 30, 14)
    ic.frame(8, 17, 24, 30, outline=DARK, fill=LIGHT, width=2.5)


def mirror_pair(ic, left_mirrored, right_mirrored):
    ic.left_frame(1.5, 3, 15, 20)
    ic.right_frame(17, 3, 30.5, 20)
    for x0, x1, color, flipped in ((4, 12.5, RED, left_mirrored), (19.5, 28, CYAN, right_mirrored)):
        if flipped:
            ic.poly([(x1, 6), (x1, 17), (x0, 17)], fill=color)
            ic.arrow(x0 - 1.5, 26.5, x1 + 1.5, 26.5, BLUE, width=2.25, head=4.5, both=True)
        else:
            ic.poly([(x0, 6), (x0, 17), (x1, 17)], fill=color)


@icon(2110)
def mirrored_left(ic):
    mirror_pair(ic, True, False)


@icon(2111)
def mirrored_right(ic):
    mirror_pair(ic, False, True)


@icon(2114)
def mirrored_both(ic):
    mirror_pair(ic, True, True)


@icon(2190)
def left_only(ic):
    ic.left_frame(3, 3, 29, 29, width=3)
    ic.text("L", 16, 16, 16, RED, width=3.5)


@icon(2189)
def right_only(ic):
    ic.right_frame(3, 3, 29, 29, width=3)
    ic.text("R", 16, 16, 16, CYAN, width=3.5)


@icon(2017)
def page_flip(ic):
    ic.left_frame(2, 2, 17, 14)
    ic.right_frame(15, 18, 30, 30)
    ic.arc_arrow(20, 14, 8, 8, 290, 380, BLUE, width=2.75, head=6)
    ic.arc_arrow(12, 18, 8, 8, 110, 200, BLUE, width=2.75, head=6)


@icon(2021)
def easy_adjustment(ic):
    for y, x, color in ((7, 10, RED), (16, 22, CYAN), (25, 15, BLUE)):
        ic.line([(2.5, y), (29.5, y)], MID, 2.5)
        ic.rect(x - 3, y - 4.5, x + 3, y + 4.5, fill=color, outline=DARK, width=1.75, r=1.5)


@icon(2211)
def alignment_mode(ic):
    ic.crosshair(16, 16, 10.5, width=3)


@icon(2234)
def auto_alignment(ic):
    ic.crosshair(11.5, 11.5, 7.5)
    with ic.knockout(1.25):
        ic.text("A", 23.5, 22.5, 15, BLUE, width=3.25)


@icon(2033)
def reset_alignment(ic):
    ic.crosshair(11.5, 11.5, 7.5)
    with ic.knockout(1.25):
        ic.line([(19.5, 19.5), (28.5, 28.5)], RED, 3.5)
        ic.line([(28.5, 19.5), (19.5, 28.5)], RED, 3.5)


def palette(ic, x0, y0, x1, y1):
    w, h = x1 - x0, y1 - y0
    ic.ellipse(x0, y0, x1, y1, fill=PAPER, outline=DARK, width=2)
    ic.circle(x0 + w * 0.62, y0 + h * 0.72, min(w, h) * 0.12, fill=CLEAR)
    ic.circle(x0 + w * 0.62, y0 + h * 0.72, min(w, h) * 0.12, outline=DARK, width=1.75)
    for fx, fy, color in ((0.27, 0.45, RED), (0.42, 0.22, GREEN), (0.66, 0.25, BLUE), (0.32, 0.73, CYAN)):
        ic.circle(x0 + w * fx, y0 + h * fy, min(w, h) * 0.12, fill=color)


@icon(2215)
def auto_colour(ic):
    palette(ic, 1.5, 2.5, 25, 23)
    with ic.knockout(1.25):
        ic.text("A", 24, 22.5, 15, BLUE, width=3.25)


@icon(2127)
def colour_adjustment(ic):
    for cx, cy, color in ((16, 10.5, RED), (10.5, 20, GREEN), (21.5, 20, BLUE)):
        with ic.translucent(190):
            ic.circle(cx, cy, 9, fill=color)


@icon(4226)
def previous_in_folder(ic):
    ic.frame(12, 5, 30, 27, width=2.25)
    ic.landscape(14.5, 10, 27.5, 24.5, color=LIGHT)
    with ic.knockout(1.25):
        ic.arrow(19, 16, 2, 16, BLUE, width=3.25, head=8)


@icon(4227)
def next_in_folder(ic):
    with ic.mirrored():
        previous_in_folder(ic)


@icon(4228)
def thumbnails(ic):
    for y in (2, 12, 22):
        for x in (2, 12, 22):
            ic.rect(x, y, x + 8, y + 8, fill=PALE_BLUE, outline=DARK, width=1.75, r=1)


@icon(2020)
def depth_map(ic):
    steps = 28 * SS
    for i in range(steps):
        v = int(round(0x20 + (0xF0 - 0x20) * i / (steps - 1)))
        y = 2 + i / SS
        ic.rect(2, y, 30, y + 1 / SS, fill=(v, v, v, 255))
    ic.rect(2, 2, 30, 30, outline=DARK, width=2, r=1)


def rotate_shape(ic, frame_outline, frame_fill):
    ic.frame(9, 12, 23, 28, outline=frame_outline, fill=frame_fill, width=2.5)
    ic.arc_arrow(16, 17, 12.5, 12.5, 195, 345, BLUE, width=3, head=7.5)


@icon(2122)
def rotate_right(ic):
    rotate_shape(ic, DARK, WHITE)


@icon(2123)
def rotate_left(ic):
    with ic.mirrored():
        rotate_shape(ic, DARK, WHITE)


@icon(2219)
def rotate_right_image(ic):
    rotate_shape(ic, CYAN, PALE_CYAN)


@icon(2220)
def rotate_left_image(ic):
    with ic.mirrored():
        rotate_shape(ic, RED, PALE_RED)


@icon(2124)
def sharpen(ic):
    ic.poly([(16, 1.5), (16, 30.5), (4, 16)], fill=DARK)
    ic.poly([(16, 1.5), (28, 16), (16, 30.5)], fill=LIGHT)
    ic.poly([(16, 2.5), (27, 16), (16, 29.5), (5, 16)], outline=DARK, width=2)


@icon(2167)
def edge_detection(ic):
    ic.rect(2, 2, 30, 30, fill=DARK, r=2)
    ic.poly([(6, 25), (13, 13), (17.5, 19), (20.5, 15.5), (26, 25)], outline=WHITE, width=2)
    ic.circle(21.5, 8.5, 3, outline=CYAN, width=2)


@icon(2129)
def text_(ic):
    ic.text("T", 16, 16, 26, DARK, width=5)


@icon(2131)
def logo(ic):
    ic.frame(2, 4, 30, 28, width=2.25)
    ic.star(16, 16.5, 9.5, BLUE)


@icon(2218)
def effects(ic):
    ic.star(12.5, 18, 11.5, BLUE, points=4, inner=0.3)
    ic.star(25, 7.5, 6, CYAN, points=4, inner=0.3)
    ic.star(25.5, 25, 4, RED, points=4, inner=0.3)


@icon(2204)
def overlay(ic):
    ic.frame(2, 2, 21, 20, width=2)
    ic.landscape(4.5, 6, 18.5, 17.5, color=MID)
    with ic.translucent(170):
        ic.rect(11, 12, 30, 30, fill=PALE_BLUE, r=1.5)
    ic.rect(11, 12, 30, 30, outline=BLUE, width=2.5, r=1.5)


@icon(2029)
def floating_window(ic):
    ic.window(1.5, 2, 30.5, 30, bar=DARK, fill=WHITE)
    ic.window(11, 13, 27, 27, bar=BLUE, fill=PALE_BLUE)


def double_arrow_with_bars(ic):
    ic.line([(8, 2.5), (24, 2.5)], DARK, 2.5)
    ic.line([(8, 29.5), (24, 29.5)], DARK, 2.5)
    ic.arrow(16, 5.5, 16, 26.5, BLUE, width=3, head=7, both=True)


@icon(2174)
def fit_height(ic):
    double_arrow_with_bars(ic)


@icon(2186)
def fit_width(ic):
    with ic.turned(1):
        double_arrow_with_bars(ic)


def panorama_fit(ic):
    ic.line([(2.5, 2.5), (29.5, 2.5)], DARK, 2.5)
    ic.line([(2.5, 29.5), (29.5, 29.5)], DARK, 2.5)
    ic.arrow(8, 5.5, 8, 26.5, BLUE, width=3, head=7, both=True)
    ic.wave(14, 29, 16, 3.5, CYAN, width=3, periods=1.25)


@icon(2175)
def panorama_fit_height(ic):
    panorama_fit(ic)


@icon(2188)
def panorama_fit_width(ic):
    ic.line([(2.5, 2.5), (2.5, 29.5)], DARK, 2.5)
    ic.line([(29.5, 2.5), (29.5, 29.5)], DARK, 2.5)
    ic.arrow(5.5, 9, 26.5, 9, BLUE, width=3, head=7, both=True)
    ic.wave(6.5, 25.5, 22, 3.5, CYAN, width=3, periods=1.25)


@icon(2035)
def panorama_360(ic):
    top = _arc(16, 12, 14, 6, 0, 180, step=6)
    bottom = _arc(16, 20, 14, 6, 0, 180, step=6)
    ic.ellipse(2, 6, 30, 18, fill=PAPER)
    ic.poly(top + bottom[::-1], fill=CYAN)
    ic.ellipse(2, 6, 30, 18, outline=DARK, width=2)
    ic.line(bottom, DARK, 2)
    ic.line([(2, 12), (2, 20)], DARK, 2)
    ic.line([(30, 12), (30, 20)], DARK, 2)


def triangle_right(ic, x0, x1, y0=5, y1=27):
    ic.poly([(x0, y0), (x1, (y0 + y1) / 2), (x0, y1)], fill=BLUE)


@icon(2069)
def next_image(ic):
    triangle_right(ic, 9, 25)


@icon(2070)
def previous_image(ic):
    with ic.mirrored():
        next_image(ic)


@icon(2074)
def next_pair(ic):
    triangle_right(ic, 2, 16, 6, 26)
    triangle_right(ic, 16, 30, 6, 26)


@icon(2071)
def previous_pair(ic):
    with ic.mirrored():
        next_pair(ic)


@icon(2004)
def zoom_in(ic):
    ic.magnifier("+")


@icon(2005)
def zoom_out(ic):
    ic.magnifier("-")


@icon(2210)
def pair_spacing(ic):
    ic.left_frame(1, 6, 9, 26, width=2.25)
    ic.right_frame(23, 6, 31, 26, width=2.25)
    ic.arrow(10.5, 16, 21.5, 16, BLUE, width=2.75, head=4.5, spread=7, both=True)


@icon(2030)
def hide_cursor(ic):
    pointer = [(7, 2), (7, 26.5), (12.5, 21.5), (16.5, 30), (21, 28), (17, 19.5), (24.5, 19.5)]
    ic.poly(pointer, fill=WHITE)
    ic.poly(pointer, outline=DARK, width=2.25)
    with ic.knockout(1):
        ic.line([(3.5, 28.5), (28.5, 3.5)], RED, 3.25)


def align_left(ic):
    ic.crosshair(22, 16, 6.5, width=2.5)
    ic.arrow(13, 16, 1.5, 16, BLUE, width=3.25, head=7)


@icon(2015)
def align_to_left(ic):
    align_left(ic)


@icon(2016)
def align_to_right(ic):
    with ic.mirrored():
        align_left(ic)


@icon(2013)
def align_up(ic):
    with ic.turned(1):
        align_left(ic)


@icon(2014)
def align_down(ic):
    with ic.turned(3):
        align_left(ic)


def missing(ic):
    ic.rect(4, 4, 28, 28, fill=(0xA8, 0xA8, 0xA8, 255), outline=(0x88, 0x88, 0x88, 255), width=2, r=6)


# ---------------------------------------------------------------------------------------------
# The application icon: two overlapping rounded photo frames, the left red, the right cyan, their
# overlap dark. The same geometry is written by hand in resources/orvelle.svg (256 units).

APP_LEFT = (16, 40, 176, 168)
APP_RIGHT = (80, 88, 240, 216)
APP_RADIUS = 28
APP_INSET = 18


def app_icon():
    scale = SS
    size = 256
    img = Image.new("RGBA", (size * scale, size * scale), CLEAR)

    def shape(bounds, radius, color):
        layer = Image.new("L", img.size, 0)
        ImageDraw.Draw(layer).rounded_rectangle([v * scale for v in bounds[:2]] +
                                                [v * scale - 1 for v in bounds[2:]], radius=radius * scale, fill=255)
        return layer, Image.new("RGBA", img.size, color)

    def inset(bounds, d):
        return (bounds[0] + d, bounds[1] + d, bounds[2] - d, bounds[3] - d)

    for bounds, outer, inner in ((APP_LEFT, (0xD0, 0x30, 0x30, 255), (0xF2, 0xA0, 0xA0, 255)),
                                 (APP_RIGHT, (0x20, 0xA0, 0xC0, 255), (0x9C, 0xDA, 0xEA, 255))):
        mask, fill = shape(bounds, APP_RADIUS, outer)
        img.paste(fill, (0, 0), mask)
        mask, fill = shape(inset(bounds, APP_INSET), APP_RADIUS - APP_INSET + 2, inner)
        img.paste(fill, (0, 0), mask)

    left_mask, _ = shape(APP_LEFT, APP_RADIUS, CLEAR)
    right_mask, dark = shape(APP_RIGHT, APP_RADIUS, (0x30, 0x30, 0x30, 255))
    both = Image.composite(left_mask, Image.new("L", img.size, 0), right_mask)
    img.paste(dark, (0, 0), both)

    # The picture the two frames make together: a white mountain and sun in the overlap.
    d = ImageDraw.Draw(img)
    d.polygon([(x * scale, y * scale) for x, y in APP_MOUNTAIN], fill=(255, 255, 255, 255))
    cx, cy, r = APP_SUN
    d.ellipse([(cx - r) * scale, (cy - r) * scale, (cx + r) * scale, (cy + r) * scale], fill=(255, 255, 255, 255))
    return img.resize((size, size), LANCZOS)


APP_MOUNTAIN = [(90, 160), (118, 118), (134, 140), (146, 126), (168, 160)]
APP_SUN = (154, 106, 9)


def main():
    os.makedirs(ICON_DIR, exist_ok=True)
    for ident in sorted(ICONS):
        ic = Icon()
        fn = ICONS[ident]
        if fn.__code__.co_argcount == 2:
            fn(ic, ident)
        else:
            fn(ic)
        ic.result().save(os.path.join(ICON_DIR, "%d.png" % ident), optimize=True)
    ic = Icon()
    missing(ic)
    ic.result().save(os.path.join(ICON_DIR, "missing.png"), optimize=True)
    app_icon().save(os.path.join(ROOT, "resources", "orvelle.png"), optimize=True)
    print("%d icons, missing.png and orvelle.png written" % len(ICONS))


if __name__ == "__main__":
    main()
