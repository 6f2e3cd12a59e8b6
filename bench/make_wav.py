"""Writes a 16-bit PCM WAV file for the benchmarks: a sine with noise per
channel, in slices so that memory stays small.

usage: make_wav.py PATH SAMPLES CHANNELS RATE
"""
import sys
import wave

import numpy as np


def main():
    path, samples, channels, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    frames = samples // channels
    rng = np.random.default_rng(1)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        step = 1 << 20
        for start in range(0, frames, step):
            n = min(step, frames - start)
            t = np.arange(start, start + n, dtype=np.float64) / rate
            block = np.empty((n, channels), dtype="<i2")
            for c in range(channels):
                wave_part = 20000.0 * np.sin(2 * np.pi * (50.0 + 10 * c) * t)
                block[:, c] = (wave_part + rng.normal(0.0, 300.0, n)).clip(-32768, 32767).astype("<i2")
            w.writeframes(block.tobytes())


if __name__ == "__main__":
    main()
