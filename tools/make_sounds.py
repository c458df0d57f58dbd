#!/usr/bin/env python3
"""Synthesises the game controller's fifteen one-shot sounds and the first-person weapons'
handling sounds into content/sounds/.

Every clip is made here from tones and noise, so the game ships no outside audio. The output
is deterministic (fixed seeds): running the script again gives the same files.

    python3 tools/make_sounds.py [--out content/sounds]
"""
import argparse
import math
import os
import random
import struct
import wave

RATE = 22050


def env_decay(i, n, speed):
    return math.exp(-speed * i / RATE) * (1.0 - i / n) ** 0.5


def noise(rng):
    return rng.uniform(-1.0, 1.0)


class Lowpass:
    """One-pole low-pass filter; `cut` in Hz."""

    def __init__(self, cut):
        self.y = 0.0
        self.set(cut)

    def set(self, cut):
        x = math.exp(-2.0 * math.pi * cut / RATE)
        self.a, self.b = 1.0 - x, x

    def __call__(self, v):
        self.y = self.a * v + self.b * self.y
        return self.y


def shot(seconds, cut, speed, thump_hz, seed):
    rng = random.Random(seed)
    n = int(seconds * RATE)
    lp = Lowpass(cut)
    out = []
    for i in range(n):
        t = i / RATE
        body = lp(noise(rng))
        thump = math.sin(2 * math.pi * thump_hz * t * (1.0 - 0.5 * t / seconds))
        out.append((body * 1.6 + 0.6 * thump * math.exp(-30 * t)) * env_decay(i, n, speed))
    return out


def tone_sweep(seconds, f0, f1, shape="sine", speed=4.0, seed=0):
    rng = random.Random(seed)
    n = int(seconds * RATE)
    out, phase = [], 0.0
    for i in range(n):
        f = f0 + (f1 - f0) * i / n
        phase += 2 * math.pi * f / RATE
        if shape == "square":
            v = 1.0 if math.sin(phase) >= 0 else -1.0
        elif shape == "saw":
            v = 2.0 * ((phase / (2 * math.pi)) % 1.0) - 1.0
        else:
            v = math.sin(phase)
        if shape == "square":
            v = 0.6 * v + 0.4 * noise(rng) * (i % 200 < 40)
        out.append(v * env_decay(i, n, speed))
    return out


def pistolet():
    return shot(0.25, 3500, 18, 140, 1)


def shotgun():
    return shot(0.55, 1800, 8, 90, 2)


def m16():
    return shot(0.18, 5000, 24, 180, 3)


def minigun():
    return shot(0.09, 4500, 40, 200, 4)


def tesla():
    return tone_sweep(0.4, 900, 250, "square", 5, 5)


def zamach():
    # A whoosh: band of noise whose loudness rises and falls.
    rng = random.Random(6)
    n = int(0.3 * RATE)
    lp = Lowpass(800)
    out = []
    for i in range(n):
        x = i / n
        lp.set(400 + 2400 * math.sin(math.pi * x))
        out.append(2.5 * lp(noise(rng)) * math.sin(math.pi * x) ** 2)
    return out


def plomien():
    rng = random.Random(7)
    n = int(0.6 * RATE)
    lp = Lowpass(600)
    out = []
    for i in range(n):
        x = i / n
        flicker = 0.7 + 0.3 * math.sin(2 * math.pi * 9 * i / RATE)
        out.append(2.2 * lp(noise(rng)) * flicker * min(1.0, x * 8) * (1 - x) ** 0.7)
    return out


def pila():
    n = int(0.5 * RATE)
    out, phase = [], 0.0
    for i in range(n):
        f = 110 + 25 * math.sin(2 * math.pi * 6 * i / RATE)
        phase += f / RATE
        saw = 2.0 * (phase % 1.0) - 1.0
        x = i / n
        out.append(0.7 * saw * min(1.0, x * 20) * (1 - x) ** 0.5)
    return out


def bol():
    return tone_sweep(0.35, 520, 180, "saw", 5, 9)


def rakieta():
    rng = random.Random(10)
    n = int(0.8 * RATE)
    lp = Lowpass(1200)
    out = []
    for i in range(n):
        t, x = i / RATE, i / n
        rumble = math.sin(2 * math.pi * (60 + 40 * x) * t)
        hiss = lp(noise(rng))
        out.append((1.8 * hiss + 0.5 * rumble) * min(1.0, x * 10) * (1 - x))
    return out


def trafionyPojazd():
    # A metallic clang: inharmonic partials ringing down at different speeds.
    n = int(0.7 * RATE)
    partials = [(220, 1.0, 6), (587, 0.6, 9), (1033, 0.4, 12), (1597, 0.25, 16)]
    return [sum(a * math.sin(2 * math.pi * f * i / RATE) * math.exp(-d * i / RATE)
                for f, a, d in partials) * 0.6 for i in range(n)]


def przeladowanie():
    out = []
    for k, f in ((0, 2200), (1, 1500)):
        click = shot(0.05, f, 60, 400, 13 + k)
        out += click + [0.0] * int(0.12 * RATE)
    return out


def moneta():
    out = []
    for f, s in ((988, 0.08), (1319, 0.3)):
        n = int(s * RATE)
        out += [0.7 * math.sin(2 * math.pi * f * i / RATE) * math.exp(-6 * i / RATE)
                for i in range(n)]
    return out


def klik():
    return tone_sweep(0.06, 1200, 1000, "sine", 30)


def sygnal():
    return tone_sweep(0.2, 660, 660, "sine", 8)


# Sound number, file name and maker. 0 and 12 are not played by the game's code.
SOUNDS = [
    (0, "00_klik", klik),
    (1, "01_pistolet", pistolet),
    (2, "02_shotgun", shotgun),
    (3, "03_m16", m16),
    (4, "04_minigun", minigun),
    (5, "05_tesla", tesla),
    (6, "06_zamach", zamach),
    (7, "07_plomien", plomien),
    (8, "08_pila", pila),
    (9, "09_bol", bol),
    (10, "10_rakieta", rakieta),
    (11, "11_trafiony_pojazd", trafionyPojazd),
    (12, "12_sygnal", sygnal),
    (13, "13_przeladowanie", przeladowanie),
    (14, "14_moneta", moneta),
]


# The first-person weapons' handling sounds, played by their animation clips.
def mechanizm():
    # The action cycling: a short bright clack over the shot the firing logic plays.
    return shot(0.06, 3500, 70, 900, 31)


def sucho():
    # The hammer falling on an empty chamber.
    return tone_sweep(0.03, 2600, 2000, "sine", 80) + shot(0.03, 4000, 120, 1200, 32)


def magazynekWyjmij():
    return shot(0.05, 1800, 50, 300, 33) + [0.0] * int(0.03 * RATE) + shot(0.03, 1200, 80, 250, 34)


def magazynekWloz():
    return shot(0.04, 1400, 60, 220, 35) + [0.0] * int(0.02 * RATE) + shot(0.06, 2400, 50, 500, 36)


def zamek():
    # Bolt back and forward.
    return shot(0.05, 2800, 60, 600, 37) + [0.0] * int(0.08 * RATE) + shot(0.05, 2000, 60, 450, 38)


def przelacznik():
    return tone_sweep(0.025, 3000, 2800, "sine", 90)


def naboj():
    # A shell pushed into a tube magazine.
    return shot(0.07, 900, 45, 180, 39)


def wyjmij():
    # Cloth and metal: a soft swish ending in a click.
    rng = random.Random(40)
    n = int(0.2 * RATE)
    lp = Lowpass(700)
    swish = [lp(noise(rng)) * math.sin(math.pi * i / n) * 0.6 for i in range(n)]
    return swish + shot(0.03, 2500, 90, 700, 41)


def chowaj():
    rng = random.Random(42)
    n = int(0.22 * RATE)
    lp = Lowpass(500)
    return [lp(noise(rng)) * math.sin(math.pi * i / n) * 0.6 for i in range(n)]


RIG_SOUNDS = [
    ("bron_mechanizm", mechanizm),
    ("bron_sucho", sucho),
    ("bron_magazynek_wyjmij", magazynekWyjmij),
    ("bron_magazynek_wloz", magazynekWloz),
    ("bron_zamek", zamek),
    ("bron_przelacznik", przelacznik),
    ("bron_naboj", naboj),
    ("bron_wyjmij", wyjmij),
    ("bron_chowaj", chowaj),
]


def write_wav(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.85 * 32767 / peak
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * scale)) for s in samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "content", "sounds"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for number, name, make in SOUNDS:
        write_wav(os.path.join(args.out, name + ".wav"), make())
    for name, make in RIG_SOUNDS:
        write_wav(os.path.join(args.out, name + ".wav"), make())
    print(f"wrote {len(SOUNDS) + len(RIG_SOUNDS)} sounds to {os.path.normpath(args.out)}")


if __name__ == "__main__":
    main()
