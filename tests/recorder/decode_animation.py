#!/usr/bin/python3
"""Decodes an animated PNG or WebP with Pillow, as a viewer would show it: decode_animation.py FILE DIR.

Writes DIR/frames, a first line "FORMAT WIDTH HEIGHT FRAMES LOOP" and then one line a frame with its
duration in milliseconds as Pillow gives it, and DIR/N.rgb, the pixels of frame N as RGB bytes."""
import sys

from PIL import Image

path, out = sys.argv[1], sys.argv[2]
with Image.open(path) as image:
    count = getattr(image, "n_frames", 1)
    lines = [f"{image.format} {image.width} {image.height} {count} {image.info.get('loop', -1)}"]
    for n in range(count):
        image.seek(n)
        with open(f"{out}/{n}.rgb", "wb") as frame:
            frame.write(image.convert("RGB").tobytes())
        lines.append(str(image.info.get("duration", -1)))
with open(f"{out}/frames", "w") as index:
    index.write("\n".join(lines) + "\n")
