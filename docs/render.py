#!/usr/bin/python3
"""Renders the screens printed by kvirbel-sim (with --attrs) as PNG pictures
in the PC's colours, one file per screen.

usage: kvirbel-sim ... --screen-at T --attrs | docs/render.py OUT_PREFIX
Needs Debian's python3-pil and fonts-dejavu-core.
"""
import sys

from PIL import Image, ImageDraw, ImageFont

VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CW, CH = 10, 20


def screens(lines):
    """Yields (tick, rows, attrs) for each screen with its attribute grid."""
    i = 0
    while i < len(lines):
        if lines[i].startswith("screen tick="):
            tick = lines[i].split("=")[1]
            rows = lines[i + 1:i + 26]
            assert lines[i + 26].startswith("attrs tick="), "run kvirbel-sim with --attrs"
            attrs = lines[i + 27:i + 52]
            yield tick, rows, attrs
            i += 52
        else:
            i += 1


def render(rows, attrs, path):
    font = ImageFont.truetype(FONT, 16)
    img = Image.new("RGB", (80 * CW, 25 * CH), VGA[0])
    draw = ImageDraw.Draw(img)
    for y in range(25):
        for x in range(80):
            a = int(attrs[y][2 * x:2 * x + 2], 16)
            fg, bg = VGA[a & 15], VGA[(a >> 4) & 7]
            ch = rows[y][x]
            box = (x * CW, y * CH, x * CW + CW - 1, y * CH + CH - 1)
            draw.rectangle(box, fill=bg)
            if ch in "█▓▒░▀▄▌▐":
                draw_block(draw, ch, box, fg, bg)
            elif ch != " ":
                draw.text((x * CW, y * CH + 1), ch, font=font, fill=fg)
    img.save(path)


def draw_block(draw, ch, box, fg, bg):
    x0, y0, x1, y1 = box
    if ch == "█":
        draw.rectangle(box, fill=fg)
    elif ch in "▓▒░":
        share = {"▓": 0.75, "▒": 0.5, "░": 0.25}[ch]
        mix = tuple(int(f * share + b * (1 - share)) for f, b in zip(fg, bg))
        draw.rectangle(box, fill=mix)
    elif ch == "▀":
        draw.rectangle((x0, y0, x1, (y0 + y1) // 2), fill=fg)
    elif ch == "▄":
        draw.rectangle((x0, (y0 + y1) // 2 + 1, x1, y1), fill=fg)
    elif ch == "▌":
        draw.rectangle((x0, y0, (x0 + x1) // 2, y1), fill=fg)
    elif ch == "▐":
        draw.rectangle(((x0 + x1) // 2 + 1, y0, x1, y1), fill=fg)


def main():
    prefix = sys.argv[1]
    lines = sys.stdin.read().split("\n")
    for tick, rows, attrs in screens(lines):
        path = f"{prefix}-{tick}.png"
        render(rows, attrs, path)
        print(path)


if __name__ == "__main__":
    main()
