#!/usr/bin/python3
"""Draws the game's pictures, each in Traditional Chinese (_chs) and English (_eng):

    /usr/bin/python3 tools/assets/make_pictures.py [--out assets/pictures]

opening_title_*.png (1920x1080 title card), opening_howto_*.png (1920x1080 how-to-play
card: drag and tap) and logo_*.png (the menu's title logo, transparent). Rice paper, ink
and vermilion; Chinese in AR PL UKai TW (Kai script), English in Noto Sans CJK TC, both
from Debian's font packages. Needs python3-pil and python3-numpy; the paper texture is
seeded, so a re-run gives the same pictures.
"""
import argparse
import math
import os

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

UKAI = ("/usr/share/fonts/truetype/arphic/ukai.ttc", 2)  # AR PL UKai TW
NOTO = ("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 3)  # Noto Sans CJK TC
NOTO_BOLD = ("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 3)

PAPER = (243, 234, 211)
TILE = (251, 246, 233)
INK = (30, 26, 22)
INK_SOFT = (94, 82, 70)
VERMILION = (200, 55, 45)
SELECTED = (46, 98, 178)  # the game's selected-slot blue
W, H = 1920, 1080
EDGE_FADE = 72  # pixels over which the paper's texture fades to its flat colour at the edges

_fonts = {}


def font(face, size):
    key = (face, size)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(face[0], size, index=face[1])
    return _fonts[key]


# --- paper, ink, seal ----------------------------------------------------------------------

def paper(w, h, seed=7):
    """Rice paper: a warm ground, soft mottling, fine grain, scattered fibres, flat at the edges."""
    rng = np.random.default_rng(seed)
    base = np.array(PAPER, float)[None, None, :] * np.ones((h, w, 1))

    def blurred_noise(radius, amp):
        n = Image.fromarray(np.uint8(np.clip(rng.normal(128, 60, (h, w)), 0, 255)), "L")
        a = np.asarray(n.filter(ImageFilter.GaussianBlur(radius)), float) - 128
        return amp * a / (np.abs(a).max() + 1e-9)

    shade = blurred_noise(60, 7) + blurred_noise(6, 3) + blurred_noise(0.8, 2.5)
    img = base + shade[:, :, None] * np.array([1.0, 1.0, 0.9])

    fibres = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(fibres)
    for _ in range(w * h // 2500):
        x, y = rng.uniform(0, w), rng.uniform(0, h)
        angle = rng.uniform(0, math.pi)
        length = rng.uniform(15, 110)
        bend = rng.uniform(-0.6, 0.6)
        pts = []
        for i in range(8):
            s = i / 7 * length
            a = angle + bend * i / 7
            pts.append((x + s * math.cos(a), y + s * math.sin(a)))
        d.line(pts, fill=int(rng.uniform(40, 110)), width=1)
    f = np.asarray(fibres.filter(ImageFilter.GaussianBlur(0.7)), float) / 255
    img = img * (1 - 0.10 * f[:, :, None]) + 255 * 0.04 * f[:, :, None]

    # The texture fades out towards the edges, so that the picture's border is the flat paper
    # colour the game fills the rest of a window with: no seam where the picture ends.
    yy, xx = np.mgrid[0:h, 0:w]
    edge = np.minimum(np.minimum(xx, w - 1 - xx), np.minimum(yy, h - 1 - yy)) / EDGE_FADE
    k = np.clip(edge, 0, 1)
    k = k * k * (3 - 2 * k)
    img = base + (img - base) * k[:, :, None]
    return Image.fromarray(np.uint8(np.clip(np.rint(img), 0, 255)), "RGB")


def text_size(draw, text, fnt):
    box = draw.textbbox((0, 0), text, font=fnt)
    return box[2] - box[0], box[3] - box[1], box


def draw_centered(draw, cx, cy, text, fnt, fill, stroke=0):
    """Draws text with its ink box centred on (cx, cy)."""
    tw, th, box = text_size(draw, text, fnt)
    draw.text((cx - tw / 2 - box[0], cy - th / 2 - box[1]), text, font=fnt, fill=fill,
              stroke_width=stroke, stroke_fill=fill)


def seal(size, chars, seed=3):
    """A square vermilion seal with the characters cut out (paper showing through), two by
    two, its edges and strokes roughened like a stamp on fibrous paper. RGBA."""
    rng = np.random.default_rng(seed)
    s = size
    mask = Image.new("L", (s, s), 0)
    d = ImageDraw.Draw(mask)
    pad = s * 0.04
    d.rounded_rectangle([pad, pad, s - pad, s - pad], radius=s * 0.07, fill=255)
    cut = Image.new("L", (s, s), 0)
    dc = ImageDraw.Draw(cut)
    inner = s - 2 * pad
    if len(chars) == 4:
        cell = inner / 2
        fnt = font(UKAI, int(cell * 0.92))
        # Seals read top to bottom, right column first.
        for i, ch in enumerate(chars):
            col, row = 1 - i // 2, i % 2
            draw_centered(dc, pad + cell * (col + 0.5), pad + cell * (row + 0.5), ch, fnt, 255,
                          stroke=max(1, s // 90))
    else:
        cell = inner / len(chars)
        fnt = font(UKAI, int(min(cell * 0.95, inner * 0.8)))
        for i, ch in enumerate(chars):
            draw_centered(dc, s / 2, pad + cell * (i + 0.5), ch, fnt, 255, stroke=max(1, s // 70))
    m = np.asarray(mask, float) - np.asarray(cut, float)
    grain = np.asarray(Image.fromarray(np.uint8(rng.uniform(0, 255, (s, s)))).filter(
        ImageFilter.GaussianBlur(s / 180)), float)
    m = np.clip(m - np.where(grain > 150, (grain - 150) * 3.0, 0), 0, 255)
    img = Image.new("RGBA", (s, s), VERMILION + (0,))
    img.putalpha(Image.fromarray(np.uint8(m * 0.93)))
    return img


def paste(dst, src, x, y):
    dst.alpha_composite(src, (int(x), int(y))) if dst.mode == "RGBA" else dst.paste(src, (int(x), int(y)), src)


def shadowed(layer_size, draw_fn, offset=(6, 8), blur=8, opacity=0.28):
    """An RGBA layer with what draw_fn draws, over its own soft shadow."""
    shape = Image.new("RGBA", layer_size, (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(shape))
    alpha = shape.getchannel("A")
    shadow = Image.new("RGBA", layer_size, INK + (0,))
    shadow.putalpha(ImageChops.offset(alpha, *offset).filter(ImageFilter.GaussianBlur(blur)).point(
        lambda v: int(v * opacity)))
    shadow.alpha_composite(shape)
    return shadow


# --- tiles, slots, arrows, finger -------------------------------------------------------------

TILE_SIZE = 150


def tile_image(ch, size=TILE_SIZE, outline=INK_SOFT, outline_width=4, ghost=1.0):
    """A square card with one character in Kai script."""
    pad = 20
    s = size + 2 * pad

    def draw(d):
        d.rounded_rectangle([pad, pad, pad + size, pad + size], radius=size * 0.12, fill=TILE,
                            outline=outline, width=outline_width)
        draw_centered(d, pad + size / 2, pad + size / 2 + 2, ch, font(UKAI, int(size * 0.68)), INK)

    img = shadowed((s, s), draw, offset=(4, 7), blur=7)
    if ghost < 1:
        img.putalpha(img.getchannel("A").point(lambda v: int(v * ghost)))
    return img, pad


def place_tile(canvas, ch, x, y, **kw):
    img, pad = tile_image(ch, **kw)
    paste(canvas, img, x - pad, y - pad)


def slot(draw, x, y, size=TILE_SIZE, colour=INK_SOFT, width=4, dashed=True):
    """An empty answer slot: a dashed rounded square."""
    if not dashed:
        draw.rounded_rectangle([x, y, x + size, y + size], radius=size * 0.12, outline=colour, width=width)
        return
    r = size * 0.12
    dash, gap = 22, 14
    segments = []
    for (x0, y0, x1, y1) in ((x + r, y, x + size - r, y), (x + size, y + r, x + size, y + size - r),
                             (x + size - r, y + size, x + r, y + size), (x, y + size - r, x, y + r)):
        length = math.hypot(x1 - x0, y1 - y0)
        t = 0
        while t < length:
            a, b = t / length, min(t + dash, length) / length
            segments.append(((x0 + (x1 - x0) * a, y0 + (y1 - y0) * a), (x0 + (x1 - x0) * b, y0 + (y1 - y0) * b)))
            t += dash + gap
    for p, q in segments:
        draw.line([p, q], fill=colour, width=width)
    for cx, cy, start in ((x + r, y + r, 180), (x + size - r, y + r, 270), (x + size - r, y + size - r, 0),
                          (x + r, y + size - r, 90)):
        draw.arc([cx - r, cy - r, cx + r, cy + r], start, start + 90, fill=colour, width=width)


def bezier(p0, p1, p2, n=60):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / n for i in range(n + 1))]


def arrow(draw, pts, colour=VERMILION, width=9, head=34, both=False):
    """A curved brush-like arrow along pts, tapering slightly, with a head at the end."""
    for i in range(len(pts) - 1):
        w = int(width * (0.75 + 0.25 * math.sin(math.pi * i / (len(pts) - 1))))
        draw.line([pts[i], pts[i + 1]], fill=colour, width=w)
        draw.ellipse([pts[i][0] - w / 2, pts[i][1] - w / 2, pts[i][0] + w / 2, pts[i][1] + w / 2], fill=colour)

    def tip(end, before):
        a = math.atan2(end[1] - before[1], end[0] - before[0])
        left = (end[0] - head * math.cos(a - 0.45), end[1] - head * math.sin(a - 0.45))
        right = (end[0] - head * math.cos(a + 0.45), end[1] - head * math.sin(a + 0.45))
        draw.polygon([end, left, right], fill=colour)

    tip(pts[-1], pts[-4])
    if both:
        tip(pts[0], pts[3])


def finger(size=1.0, angle=-25):
    """A pointing hand seen from above: an index finger with its nail over a closed fist.
    RGBA, the fingertip at the returned offset from the image's top-left corner."""
    s = size
    w, h = int(260 * s), int(420 * s)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    skin, line = (250, 236, 218, 255), INK + (255,)
    lw = max(3, int(6 * s))
    fx = 70 * s  # the finger's left edge
    # The fist: knuckles of the folded fingers and the palm.
    d.rounded_rectangle([fx - 10 * s, 170 * s, fx + 185 * s, 380 * s], radius=60 * s, fill=skin, outline=line, width=lw)
    for k in range(3):
        x0 = fx + 62 * s + k * 42 * s
        d.rounded_rectangle([x0, 150 * s, x0 + 52 * s, 250 * s], radius=26 * s, fill=skin, outline=line, width=lw)
    # The thumb across the front.
    d.rounded_rectangle([fx - 30 * s, 240 * s, fx + 110 * s, 300 * s], radius=30 * s, fill=skin, outline=line, width=lw)
    # The index finger, raised.
    d.rounded_rectangle([fx, 20 * s, fx + 66 * s, 250 * s], radius=33 * s, fill=skin, outline=line, width=lw)
    d.rounded_rectangle([fx + 14 * s, 32 * s, fx + 52 * s, 82 * s], radius=17 * s, outline=INK_SOFT + (255,), width=max(2, lw // 2))
    d.line([(fx + 16 * s, 140 * s), (fx + 50 * s, 140 * s)], fill=INK_SOFT + (255,), width=max(2, lw // 2))
    tip = (fx + 33 * s, 20 * s)
    # Rotate about the fingertip so that it stays where it points.
    big = Image.new("RGBA", (w * 2, h * 2), (0, 0, 0, 0))
    big.paste(img, (int(w - tip[0]), int(h - tip[1])))
    rot = big.rotate(angle, resample=Image.BICUBIC, center=(w, h))
    bbox = rot.getbbox()
    rot = rot.crop(bbox)
    tip_in_rot = (w - bbox[0], h - bbox[1])
    out = Image.new("RGBA", (rot.size[0] + 40, rot.size[1] + 40), (0, 0, 0, 0))
    sh = Image.new("RGBA", out.size, INK + (0,))
    a = Image.new("L", out.size, 0)
    a.paste(rot.getchannel("A"), (26, 30))
    sh.putalpha(a.filter(ImageFilter.GaussianBlur(10)).point(lambda v: int(v * 0.25)))
    out.alpha_composite(sh)
    out.alpha_composite(rot, (20, 20))
    return out, (tip_in_rot[0] + 20, tip_in_rot[1] + 20)


def touch_marks(draw, x, y, colour=VERMILION):
    """Short strokes radiating from a touched point."""
    for a in range(-150, 40, 38):
        r0, r1 = 38, 64
        ca, sa = math.cos(math.radians(a)), math.sin(math.radians(a))
        draw.line([(x + r0 * ca, y + r0 * sa), (x + r1 * ca, y + r1 * sa)], fill=colour, width=7)


# --- the pictures ---------------------------------------------------------------------------

TEXTS = {
    "chs": {
        "title": "詩句拼圖",
        "subtitle": "重組經典詩句",
        "howto": "玩法",
        "drag": "拖曳",
        "drag_caption": "把下方的字塊拖進答案格",
        "tap": "點選",
        "tap_caption": "點選兩格，交換兩個字",
        "footer": "每一句排對了，就進入下一句",
    },
    "eng": {
        "title": "Poem Tiles",
        "subtitle": "Rebuild the classics, tile by tile",
        "howto": "How to play",
        "drag": "Drag",
        "drag_caption": "Drag a tile into an answer slot",
        "tap": "Tap",
        "tap_caption": "Tap two slots to swap their tiles",
        "footer": "Put each line in order to move on to the next",
    },
}


def heading_font(lang, size):
    return font(UKAI, size) if lang == "chs" else font(NOTO_BOLD, int(size * 0.78))


def body_font(lang, size):
    return font(UKAI, size) if lang == "chs" else font(NOTO, int(size * 0.8))


def faint_tiles(canvas, rng_seed=11):
    """A few pale tiles drifting at the edges of the title card."""
    rng = np.random.default_rng(rng_seed)
    chars = "春眠不覺曉鳥"
    spots = [(120, 110), (330, 760), (1620, 150), (1700, 820), (90, 520), (1450, 890)]
    for (x, y), ch in zip(spots, chars):
        img, pad = tile_image(ch, size=120, ghost=0.22)
        img = img.rotate(float(rng.uniform(-14, 14)), resample=Image.BICUBIC, expand=True)
        paste(canvas, img, x, y)


def title_card(lang):
    t = TEXTS[lang]
    canvas = paper(W, H).convert("RGBA")
    faint_tiles(canvas)
    d = ImageDraw.Draw(canvas)
    # The title's face and size, its centre line, the seal's gap after it, the subtitle's face.
    if lang == "chs":
        fnt, y, gap, sub = font(UKAI, 300), 440, 40, font(UKAI, 76)
    else:
        fnt, y, gap, sub = font(NOTO_BOLD, 230), 430, 45, font(NOTO, 62)
    draw_centered(d, W / 2 - 70, y, t["title"], fnt, INK)
    tw, th, _ = text_size(d, t["title"], fnt)
    paste(canvas, seal(170, "詩趣雅集"), W / 2 - 70 + tw / 2 + gap, y + th / 2 - 150)
    # A vermilion rule between title and subtitle.
    d.line([(W / 2 - 260, 640), (W / 2 + 260, 640)], fill=VERMILION, width=5)
    d.ellipse([W / 2 - 12, 628, W / 2 + 12, 652], fill=VERMILION)
    draw_centered(d, W / 2, 745, t["subtitle"], sub, INK_SOFT)
    return canvas


def ripple(canvas, x, y):
    """Rings spreading from a touched point."""
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    for r, a in ((20, 210), (34, 140), (48, 80)):
        d.ellipse([x - r, y - r, x + r, y + r], outline=VERMILION + (a,), width=6)
    canvas.alpha_composite(layer)


def number_badge(draw, x, y, text):
    draw.ellipse([x - 24, y - 24, x + 24, y + 24], fill=VERMILION)
    draw_centered(draw, x, y, text, font(NOTO_BOLD, 30), PAPER)


def howto_card(lang):
    t = TEXTS[lang]
    canvas = paper(W, H, seed=8).convert("RGBA")
    d = ImageDraw.Draw(canvas)
    draw_centered(d, W / 2, 92, t["howto"], heading_font(lang, 104), INK)
    d.line([(W / 2 - 170, 165), (W / 2 + 170, 165)], fill=VERMILION, width=5)

    panels = [(90, 215, 930, 945), (990, 215, 1830, 945)]
    for x0, y0, x1, y1 in panels:
        d.rounded_rectangle([x0, y0, x1, y1], radius=28, outline=INK_SOFT, width=3)
    for (x0, y0, _, _), word, num in zip(panels, (t["drag"], t["tap"]), "一二"):
        label = heading_font(lang, 76)
        paste(canvas, seal(84, num, seed=5 + len(num)), x0 + 34, y0 + 30)
        tw, th, box = text_size(d, word, label)
        d.text((x0 + 140 - box[0], y0 + 72 - th / 2 - box[1]), word, font=label, fill=INK)

    size, step = 130, 150
    half = size / 2

    # Drag: answer row 春 _ 不 覺 _ and selection row 曉 花 _; 眠 has left its selection
    # slot and is on its way, under the finger, to the second answer slot.
    px0 = panels[0][0]
    row_x, ans_y = px0 + (840 - 4 * step - size) / 2, 362
    sel_x, sel_y = px0 + (840 - 2 * step - size) / 2, 720
    for i, ch in enumerate("春 不覺 "):
        if ch == " ":
            slot(d, row_x + i * step, ans_y, size=size)
        else:
            place_tile(canvas, ch, row_x + i * step, ans_y, size=size)
    for i, ch in enumerate("曉花 "):
        if ch == " ":
            slot(d, sel_x + i * step, sel_y, size=size, colour=(176, 164, 146), width=3)
        else:
            place_tile(canvas, ch, sel_x + i * step, sel_y, size=size)
    d = ImageDraw.Draw(canvas)
    origin = (sel_x + 2 * step + half, sel_y + half)
    target = (row_x + step + half, ans_y + half)
    dx, dy = target[0] - origin[0], target[1] - origin[1]
    norm = math.hypot(dx, dy)
    ux, uy = dx / norm, dy / norm
    px, py = uy, -ux  # to the left of the way up
    mid = ((origin[0] + target[0]) / 2, (origin[1] + target[1]) / 2)
    start = (origin[0] + px * 30, origin[1] - half - 14)
    end = (target[0] + px * 20, target[1] + half + 16)
    arrow(d, bezier(start, (mid[0] + px * 150, mid[1] + py * 150), end))
    held = ((origin[0] + target[0]) / 2 + 120, (ans_y + size + sel_y) / 2)
    img, pad = tile_image("眠", size=size, outline=SELECTED, outline_width=7)
    img = img.rotate(8, resample=Image.BICUBIC, expand=True)
    paste(canvas, img, held[0] - img.size[0] / 2, held[1] - img.size[1] / 2)
    hand, tip = finger(0.55, angle=14)
    paste(canvas, hand, held[0] + 14 - tip[0], held[1] + 34 - tip[1])

    # Tap: 夜 來 雨 風 聲 with 雨 and 風 out of order: tap one, tap the other, they swap.
    px1 = panels[1][0]
    row_x, tap_y = px1 + (840 - 4 * step - size) / 2, 540
    for i, ch in enumerate("夜來雨風聲"):
        chosen = i in (2, 3)
        place_tile(canvas, ch, row_x + i * step, tap_y, size=size,
                   outline=SELECTED if chosen else INK_SOFT, outline_width=9 if chosen else 4)
    d = ImageDraw.Draw(canvas)
    a = (row_x + 2 * step + half, tap_y - 26)
    b = (row_x + 3 * step + half, tap_y - 26)
    arrow(d, bezier(a, ((a[0] + b[0]) / 2, tap_y - 170), b), both=True, head=30, width=8)
    for i, n in ((2, "1"), (3, "2")):
        number_badge(d, row_x + i * step + size - 6, tap_y + 6, n)
    ripple(canvas, row_x + 2 * step + half, tap_y + size - 12)
    ripple(canvas, row_x + 3 * step + half, tap_y + size - 12)
    hand, tip = finger(0.55, angle=12)
    paste(canvas, hand, row_x + 3 * step + half - tip[0], tap_y + size - 12 - tip[1])

    d = ImageDraw.Draw(canvas)
    cap = body_font(lang, 50)
    for (x0, _, x1, y1), caption in zip(panels, (t["drag_caption"], t["tap_caption"])):
        draw_centered(d, (x0 + x1) / 2, y1 - 52, caption, cap, INK)
    draw_centered(d, W / 2, 1005, t["footer"], body_font(lang, 52), INK_SOFT)
    return canvas


def logo(lang):
    """The menu's title logo on a transparent ground: the name, a vermilion rule and a seal."""
    if lang == "chs":
        fnt, seal_size, margin = font(UKAI, 182), 118, 24
    else:
        fnt, seal_size, margin = font(NOTO_BOLD, 150), 112, 24
    text = TEXTS[lang]["title"]
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))
    tw, th, box = text_size(probe, text, fnt)
    w = int(margin + tw + 36 + seal_size + margin)
    h = 300
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ty = (h - th - 32) / 2  # the text and the rule under it, centred together
    d.text((margin - box[0], ty - box[1]), text, font=fnt, fill=INK + (255,))
    rule = tw * 0.55  # centred under the whole name
    d.line([(margin + (tw - rule) / 2, ty + th + 26), (margin + (tw + rule) / 2, ty + th + 26)],
           fill=VERMILION + (255,), width=6)
    paste(img, seal(seal_size, "詩趣雅集"), margin + tw + 36, ty + th - seal_size + 6)
    return img


def save(img, path, colours=None):
    if img.mode == "RGBA" and colours is None:
        img.save(path, optimize=True)
        return
    # The palette holds the paper colour itself (the flat border keeps it exactly), and the
    # rest chosen by median cut.
    rgb = img.convert("RGB")
    chosen = rgb.quantize(colors=colours - 1, method=Image.MEDIANCUT).getpalette()[:3 * (colours - 1)]
    palette = Image.new("P", (1, 1))
    palette.putpalette(list(PAPER) + chosen + [0] * (3 * (256 - colours)))
    quantized = rgb.quantize(palette=palette, dither=Image.FLOYDSTEINBERG)
    # The dither's colour lookup is coarse: what is (all but) the paper colour gets it exactly.
    near = np.abs(np.asarray(rgb, int) - np.array(PAPER)).max(axis=2) <= 1
    indices = np.asarray(quantized).copy()
    indices[near] = 0
    out = Image.fromarray(indices, "P")
    out.putpalette(quantized.getpalette())
    out.save(path, optimize=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Draw the game's pictures.")
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "assets", "pictures"))
    args = ap.parse_args()
    out = os.path.normpath(args.out)
    os.makedirs(out, exist_ok=True)
    for lang in ("chs", "eng"):
        jobs = [
            ("opening_title_%s.png" % lang, title_card(lang), 128),
            ("opening_howto_%s.png" % lang, howto_card(lang), 128),
            ("logo_%s.png" % lang, logo(lang), None),
        ]
        for name, img, colours in jobs:
            path = os.path.join(out, name)
            save(img, path, colours)
            print("%s: %dx%d, %d bytes" % (path, img.size[0], img.size[1], os.path.getsize(path)))
            if img.size == (1920, 1080):
                # A copy for 1280 x 720 windows: the game reads it instead of shrinking
                # the full card at start-up.
                small = img.resize((1280, 720), Image.LANCZOS)
                copy = os.path.join(out, name.replace(".png", "@1280.png"))
                save(small, copy, colours)
                print("%s: %dx%d, %d bytes" % (copy, 1280, 720, os.path.getsize(copy)))


if __name__ == "__main__":
    main()
