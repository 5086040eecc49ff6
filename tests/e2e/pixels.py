"""Pixel helpers of the picture checks: the colours of points of a PNG screenshot
(pixels, through ImageMagick), and whether a colour is black or near another."""

import subprocess


def pixels(png, points):
    """RGB of each (x, y) of a screenshot, through ImageMagick."""
    done = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True)
    ident = subprocess.run(["identify", "-format", "%w %h", png], capture_output=True, text=True, check=True)
    width, height = (int(v) for v in ident.stdout.split())
    raw = done.stdout
    result = []
    for x, y in points:
        offset = (y * width + x) * 3
        result.append(tuple(raw[offset:offset + 3]))
    return width, height, result


def near(rgb, expected, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, expected))


def black(rgb):
    return max(rgb) <= 8
