#!/usr/bin/python3
"""Synthesises the game's sounds: four effects and a looping background piece.

    /usr/bin/python3 tools/assets/make_sounds.py [--out assets/sounds] [--keep-wav DIR]

Writes click.ogg (effect 0, a soft button click), place.ogg (effect 1, a wooden tile set
down), end.ogg (effect 2, a short plucked pentatonic phrase for the end of a game),
solved.ogg (effect 3, two quick rising plucks for a line put right) and music.ogg (a calm
pentatonic piece that loops without a seam). Everything is generated
here from sines and noise; needs numpy (python3-numpy) and oggenc (vorbis-tools).
The piece is built on its loop length: every note and every reverb tail that runs past
the end is wrapped round to the start, so the last sample leads straight into the first.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

SR = 44100
RNG_SEED = 921

# D major pentatonic (gong mode): D E F# A B, as semitones from D.
PENTATONIC = [0, 2, 4, 7, 9]
D4 = 293.6648


def hz(degree, octave=0):
    """Frequency of a scale degree (0 = D4; may be negative or above 4)."""
    octave += degree // 5
    return D4 * 2.0 ** (octave + PENTATONIC[degree % 5] / 12.0)


def seconds(n):
    return np.arange(n) / SR


def fade(x, fade_in=0.0, fade_out=0.0):
    """Raised-cosine ramps at both ends; the last sample becomes exactly zero."""
    x = x.copy()
    a, b = int(fade_in * SR), int(fade_out * SR)
    if a:
        x[:a] *= 0.5 - 0.5 * np.cos(np.linspace(0, np.pi, a))
    if b:
        x[-b:] *= 0.5 + 0.5 * np.cos(np.linspace(0, np.pi, b))
    return x


def lowpass(x, cutoff):
    """One-pole low-pass, run forwards and backwards (no phase shift), vectorised by FFT."""
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1 / SR)
    return np.fft.irfft(spectrum / (1 + (f / cutoff) ** 2), len(x))


def noise(n, rng):
    return rng.standard_normal(n)


def modes(freqs, decays, amps, duration, rng, phase_random=True):
    """Sum of exponentially decaying sines: the ring of a struck solid."""
    t = seconds(int(duration * SR))
    out = np.zeros_like(t)
    for f, tau, a in zip(freqs, decays, amps):
        phase = rng.uniform(0, 2 * np.pi) if phase_random else 0.0
        out += a * np.sin(2 * np.pi * f * t + phase) * np.exp(-t / tau)
    return out


def pluck(freq, duration, rng, brightness=1.0, bend=0.0, vibrato=0.0, sustain=1.0):
    """A plucked string in the manner of a guzheng: harmonics of a string plucked near its
    end, the high ones dying first, a slight stiffness stretch, a pick noise, and the
    player's left hand: a press that bends the note up (bend, in semitones, reached over
    the first 120 ms from below) and a slow vibrato (depth in semitones)."""
    n = int(duration * SR)
    t = seconds(n)
    cents = -bend * np.exp(-t / 0.06) + vibrato * np.sin(2 * np.pi * 5.2 * t) * (1 - np.exp(-t / 0.35))
    inst = freq * 2.0 ** (cents / 12.0)
    phase = 2 * np.pi * np.cumsum(inst) / SR
    tau1 = sustain * 1.9 * (220.0 / freq) ** 0.35
    out = np.zeros(n)
    pick_pos = 0.13
    for k in range(1, 24):
        stretch = np.sqrt(1 + 0.00012 * k * k)
        if freq * k * stretch > 15000:
            break
        amp = abs(np.sin(k * np.pi * pick_pos)) / k ** (1.55 - 0.35 * brightness)
        tau = tau1 / (1 + 0.55 * (k - 1) / brightness)
        out += amp * np.sin(k * stretch * phase + rng.uniform(0, 0.3)) * np.exp(-t / tau)
    # The nail on the string: a few milliseconds of bright noise.
    m = min(n, int(0.008 * SR))
    out[:m] += 0.25 * brightness * lowpass(noise(m, rng), 6000) * np.exp(-seconds(m) / 0.002)
    attack = min(n, int(0.0015 * SR))
    out[:attack] *= np.linspace(0, 1, attack)
    return fade(out, 0, min(0.05, duration / 4))


def reverb_ir(length, decay, rng, brightness=3500.0):
    """A smooth room: decaying noise, darker as it fades, with a few early reflections."""
    n = int(length * SR)
    t = seconds(n)
    tail = lowpass(noise(n, rng), brightness) * np.exp(-t / decay)
    tail += 0.5 * lowpass(noise(n, rng), brightness / 4) * np.exp(-t / (decay * 1.6))
    tail[: int(0.012 * SR)] = 0
    for delay, gain in ((0.013, 0.5), (0.021, 0.35), (0.034, 0.25)):
        tail[int(delay * SR)] += gain
    return tail / np.sqrt(np.sum(tail ** 2))


def add(buf, x, start, wrap):
    """Mixes x into buf at sample start; with wrap, what runs past the end comes round."""
    if wrap:
        at = start % len(buf)
        while len(x):
            take = min(len(x), len(buf) - at)
            buf[at : at + take] += x[:take]
            x, at = x[take:], 0
    else:
        end = min(len(buf), start + len(x))
        buf[start:end] += x[: end - start]


def normalise(x, peak):
    return x * (peak / np.max(np.abs(x)))


# --- effects -----------------------------------------------------------------------------

def make_click(rng):
    """A soft button click: a small, damped wooden tick, mostly mid-range."""
    d = 0.07
    x = modes([1250, 2330, 3710], [0.010, 0.006, 0.003], [1.0, 0.45, 0.2], d, rng)
    m = int(0.004 * SR)
    x[:m] += 0.5 * lowpass(noise(m, rng), 3000) * np.exp(-seconds(m) / 0.001)
    return normalise(fade(x, 0.0008, 0.02), 0.35)


def make_place(rng):
    """A wooden tile set down on a board: a short knock (a free wooden bar's inharmonic
    modes), the contact noise, and a low thump of the board under it."""
    d = 0.30
    f1 = 520.0
    ratios = [1.0, 2.76, 5.40, 8.93]
    x = modes([f1 * r for r in ratios], [0.055, 0.028, 0.014, 0.007], [1.0, 0.55, 0.3, 0.15], d, rng)
    x += modes([150.0, 231.0], [0.030, 0.020], [0.9, 0.4], d, rng)
    m = int(0.010 * SR)
    x[:m] += 0.8 * lowpass(noise(m, rng), 2500) * np.exp(-seconds(m) / 0.0025)
    x = lowpass(x, 5000)
    return normalise(fade(x, 0.0005, 0.08), 0.5)


def make_end(rng):
    """A bright end-of-game phrase: a quick guzheng sweep up the pentatonic scale, then a
    held high note with a touch of vibrato over its lower octave."""
    d = 2.3
    buf = np.zeros(int(d * SR))
    sweep = [0, 1, 2, 3, 4, 5, 6, 7, 8]
    for i, deg in enumerate(sweep):
        add(buf, 0.55 * pluck(hz(deg), 1.2, rng, brightness=1.3, sustain=0.6), int(i * 0.048 * SR), False)
    at = int(0.58 * SR)
    add(buf, 1.0 * pluck(hz(10), 1.7, rng, brightness=1.4, vibrato=0.12, sustain=0.9), at, False)
    add(buf, 0.6 * pluck(hz(5), 1.7, rng, brightness=1.0, sustain=0.9), at, False)
    add(buf, 0.35 * pluck(hz(8), 1.5, rng, brightness=1.1, bend=1.0, sustain=0.8), at + int(0.22 * SR), False)
    wet = np.fft.irfft(np.fft.rfft(buf, 2 * len(buf)) * np.fft.rfft(reverb_ir(1.2, 0.35, rng), 2 * len(buf)))
    x = buf + 0.35 * wet[: len(buf)] * np.max(np.abs(buf)) / np.max(np.abs(wet))
    return normalise(fade(x, 0, 0.5), 0.5)


def make_solved(rng):
    """A line put right: two quick rising plucks a fifth apart over the tile's knock, short
    enough to be over before the next line has been looked at."""
    d = 0.62
    buf = np.zeros(int(d * SR))
    add(buf, 0.25 * fade(make_place(rng)[: int(0.12 * SR)], 0, 0.04), 0, False)
    add(buf, 0.8 * pluck(hz(5), 0.5, rng, brightness=1.3, sustain=0.5), int(0.03 * SR), False)
    add(buf, 1.0 * pluck(hz(8), 0.55, rng, brightness=1.4, sustain=0.6), int(0.12 * SR), False)
    return normalise(fade(x=buf, fade_in=0, fade_out=0.2), 0.5)


# --- music -------------------------------------------------------------------------------

BPM = 60
BEATS = 64  # 16 bars of 4: 64 s at 60 beats a minute
# Root of each bar as a scale degree (0 = D, -1 = B and -2 = A below it, 1 = E):
# D D B B E E A A D D B B E A D D, coming home to D where the loop starts again.
BASS = [0, 0, -1, -1, 1, 1, -2, -2, 0, 0, -1, -1, 1, -2, 0, 0]

# Melody rhythms for one bar, in beats (negative = rest).
RHYTHMS = [
    [1, 1, 2],
    [1.5, 0.5, 2],
    [2, 1, 1],
    [1, 0.5, 0.5, 2],
    [3, -1],
    [-1, 1, 2],
    [0.5, 0.5, 1, 2],
]


def melody(rng):
    """(beat, degree, beats, bend) notes: a gentle walk over the scale, phrase by phrase,
    each four-bar phrase coming to rest on a note of its bass."""
    notes = []
    degree = 5
    for bar in range(len(BASS)):
        end_of_phrase = bar % 4 == 3
        pattern = RHYTHMS[rng.integers(len(RHYTHMS))] if not end_of_phrase else [2, -2]
        beat = bar * 4.0
        for i, length in enumerate(pattern):
            if length < 0:
                beat += -length
                continue
            if end_of_phrase:
                root = BASS[bar] % 5
                degree = min((c for c in (root, root + 5, root + 10) if 3 <= c <= 11),
                             key=lambda c: abs(c - degree))
            else:
                step = rng.choice([-2, -1, -1, 1, 1, 2, 0])
                degree = int(np.clip(degree + step, 3, 11))
            bend = 1.0 if (not end_of_phrase and length >= 2 and rng.random() < 0.3) else 0.0
            notes.append((beat, degree, length, bend))
            beat += length
    return notes


def make_music(rng):
    beat = 60.0 / BPM
    n = int(round(BEATS * beat * SR))
    dry = np.zeros(n)
    pad = np.zeros(n)

    # Bass: a low pluck on the root of each bar, a softer fifth above it on beat 3.
    for bar, root in enumerate(BASS):
        start = int(bar * 4 * beat * SR)
        add(dry, 0.55 * pluck(hz(root, -2), 4.0, rng, brightness=0.6, sustain=1.2), start, True)
        add(dry, 0.25 * pluck(hz(root + 3, -2), 3.0, rng, brightness=0.6), start + int(2 * beat * SR), True)

    # Pad: root, fifth and octave as soft sines, swelling over each two bars and
    # cross-fading into the next, so it breathes with the harmony.
    span = int(8 * beat * SR)
    env = np.sin(np.linspace(0, np.pi, span)) ** 2
    t = seconds(span)
    for pair in range(len(BASS) // 2):
        root = BASS[pair * 2]
        chord = np.zeros(span)
        for deg, amp in ((root, 1.0), (root + 3, 0.6), (root + 5, 0.4)):
            f = hz(deg, -1)
            chord += amp * (np.sin(2 * np.pi * f * t) + 0.3 * np.sin(2 * np.pi * 2.003 * f * t))
        add(pad, chord * env, int((pair * 8 - 2) * beat * SR), True)

    # Melody, with the occasional soft octave echo an eighth later.
    for at, degree, length, bend in melody(rng):
        start = int(at * beat * SR)
        dur = max(2.5, length * beat + 1.5)
        vib = 0.1 if length >= 2 else 0.0
        add(dry, 0.8 * pluck(hz(degree), dur, rng, brightness=1.0, bend=bend, vibrato=vib), start, True)
        if rng.random() < 0.18:
            add(dry, 0.22 * pluck(hz(degree + 5), 2.0, rng, brightness=1.2), start + int(0.5 * beat * SR), True)

    # A quiet sweep up the scale opening every four-bar phrase.
    for phrase in range(len(BASS) // 4):
        start = int((phrase * 16 - 0.5) * beat * SR)
        for i, deg in enumerate(range(5, 11)):
            add(dry, 0.12 * pluck(hz(deg), 2.0, rng, brightness=1.2, sustain=0.6), start + int(i * 0.07 * SR), True)

    mix = dry + 0.06 * pad / np.max(np.abs(pad)) * np.max(np.abs(dry))
    # Reverb by circular convolution over the loop length: tails wrap round to the start.
    ir = np.zeros(n)
    room = reverb_ir(3.5, 1.0, rng)
    ir[: len(room)] = room
    wet = np.fft.irfft(np.fft.rfft(mix) * np.fft.rfft(ir), n)
    out = 0.75 * mix + 0.5 * wet * np.max(np.abs(mix)) / np.max(np.abs(wet))
    out = lowpass(out - np.mean(out), 9000)  # a circular filter as well: still seamless
    return normalise(out, 0.45)


# --- output ------------------------------------------------------------------------------

def write_wav(path, x):
    pcm = np.round(np.clip(x, -1, 1) * 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(pcm.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1 and w.getframerate() == SR
        return np.frombuffer(w.readframes(w.getnframes()), "<i2").astype(float) / 32768


def join_report(x):
    """The step across the loop's join against the steps inside the piece."""
    steps = np.abs(np.diff(x))
    return abs(x[0] - x[-1]), np.percentile(steps, 99.9), np.max(steps)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description="Synthesise the game's sounds.")
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "assets", "sounds"))
    ap.add_argument("--keep-wav", help="also keep the WAV files in this directory")
    ap.add_argument("--quality", type=float, default=3.0, help="oggenc quality")
    args = ap.parse_args()
    out = os.path.normpath(args.out)
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(RNG_SEED)

    sounds = [
        ("click", make_click(rng)),
        ("place", make_place(rng)),
        ("end", make_end(rng)),
        ("music", make_music(rng)),
        ("solved", make_solved(rng)),  # last, so the clips before it come out as they always have
    ]
    with tempfile.TemporaryDirectory() as tmp:
        wav_dir = args.keep_wav or tmp
        os.makedirs(wav_dir, exist_ok=True)
        for name, x in sounds:
            wav = os.path.join(wav_dir, name + ".wav")
            ogg = os.path.join(out, name + ".ogg")
            write_wav(wav, x)
            subprocess.run(["oggenc", "-Q", "-q", str(args.quality), "--serial", str(RNG_SEED), "-o", ogg, wav],
                           check=True)
            line = "%s: %.3f s, peak %.2f, %d bytes" % (ogg, len(x) / SR, np.max(np.abs(x)),
                                                      os.path.getsize(ogg))
            if name == "music":
                join, p999, top = join_report(np.round(x * 32767) / 32767)
                decoded = os.path.join(tmp, "decoded.wav")
                subprocess.run(["oggdec", "-Q", "-o", decoded, ogg], check=True)
                y = read_wav(decoded)
                djoin, dp999, _ = join_report(y)
                line += ("\n  loop join step %.5f (99.9%% of steps below %.5f, largest %.5f);"
                         " decoded: %d samples, join step %.5f (99.9%% below %.5f)"
                         % (join, p999, top, len(y), djoin, dp999))
                if len(y) != len(x) or djoin > dp999:
                    sys.exit("music does not loop cleanly:\n" + line)
            print(line)


if __name__ == "__main__":
    main()
