#!/usr/bin/env python3
"""Writes the sample game's sounds into ../res as short 16-bit mono WAV tones.

usage: python3 tools/make_sounds.py

Each sound is a sum of sine partials under an attack/decay envelope, computed
from the numbers below only: running the script again gives the same bytes.
"""

import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")

# name: (seconds, [(frequency in Hz, amplitude), ...])
SOUNDS = {
    "move.wav": (0.12, [(660.0, 0.5), (1320.0, 0.15)]),  # a short wooden click
    "capture.wav": (0.20, [(330.0, 0.5), (495.0, 0.3), (990.0, 0.1)]),  # lower and fuller
    "check.wav": (0.35, [(880.0, 0.4), (1108.7, 0.3), (1760.0, 0.1)]),  # a bright chime
}


def samples(seconds, partials):
    count = int(RATE * seconds)
    attack = int(RATE * 0.005)
    for index in range(count):
        t = index / RATE
        envelope = min(1.0, index / attack) * math.exp(-6.0 * t / seconds)
        value = sum(amplitude * math.sin(2 * math.pi * frequency * t) for frequency, amplitude in partials)
        yield int(max(-1.0, min(1.0, value * envelope)) * 32767)


def main():
    for name, (seconds, partials) in SOUNDS.items():
        with wave.open(os.path.join(OUT, name), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(b"".join(struct.pack("<h", value) for value in samples(seconds, partials)))


if __name__ == "__main__":
    main()
