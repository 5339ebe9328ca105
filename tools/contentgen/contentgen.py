#!/usr/bin/env python3
"""Writes VORN's generated content, deterministically (the same bytes on every run):

  contentgen.py --dice-pool <dice_pool.xml>       the embedded pool the lane dice draws from
  contentgen.py --factory-library <folder>        the factory kits, beats and MIDI mapping:
                                                  <folder>/Kits, <folder>/Beats, <folder>/Mappings

Kits name the demo kit's variations (tools/demokit); beats are written as the program writes
them (a Beat with SoundDesign, DrumDetails and all 8 bars of 10 lanes). Articulation numbers
follow the program's articulation table (processor/LaneArticulationNames.h).
"""

import argparse
import os
import sys

NUM_BARS = 8
NUM_LANES = 10

# Lanes: kick, snare, hi-hat, tom 1, tom 2, ride, crash, percussion 1 to 3.
KICK, SNARE, HAT, TOM1, TOM2, RIDE, CRASH, PERC1, PERC2, PERC3 = range(10)

# Articulation numbers per lane (index order of the program's table).
ARTICULATION_COUNTS = [1, 3, 4, 2, 2, 3, 2, 1, 1, 1]
SNARE_DRAG, SNARE_SIDESTICK, SNARE_SINGLE = 0, 1, 2
HAT_OPEN, HAT_SIDE, HAT_STOMP, HAT_TIP = 0, 1, 2, 3
TOM_DRAG, TOM_SINGLE = 0, 1
RIDE_BELL, RIDE_CHOKE, RIDE_NORMAL = 0, 1, 2
CRASH_CHOKE, CRASH_NORMAL = 0, 1

# What a cleared bar plays on each lane (the lane's main sound).
LANE_DEFAULT_ARTICULATION = [0, 2, 3, 1, 1, 2, 1, 0, 0, 0]
LANE_DEFAULT_PAN = [0.0, 0.0, -0.33, -0.33, 0.33, 0.33, -0.33, 0.0, 0.0, 0.0]

LANE_VALUE_ATTRIBUTES = ["punch", "grit", "bloom", "pan", "tune", "eqLow", "eqMid", "eqHi",
                         "eqLowFreq", "eqMidFreq", "eqHiFreq", "attack", "sustain", "tighten", "reverb"]
LANE_VALUE_DEFAULTS = {"punch": 0.5, "grit": 0.5, "bloom": 0.5, "pan": 0.0, "tune": 0.0, "eqLow": 0.0,
                       "eqMid": 0.0, "eqHi": 0.0, "eqLowFreq": 0.1464, "eqMidFreq": 0.5073,
                       "eqHiFreq": 0.9484, "attack": 0.5, "sustain": 0.5, "tighten": 0.0, "reverb": 0.0}

# The impulse responses of the reverb, in list order (resources/CMakeLists.txt).
IMPULSE_RESPONSES = ["Flutter", "Gated (Long)", "Gated (Short)", "Plate", "Room", "Slap",
                     "Spring (Coil)", "Spring (Tank)", "Spring (Vintage)"]


class Lcg:
    """A small seeded generator, so the output never depends on the Python version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def uniform(self, low, high):
        return low + (high - low) * self.next()

    def chance(self, probability):
        return self.next() < probability


def number(value):
    """A float as short text that reads back to the same value ("0.5", "-0.125", "1.0")."""
    value = round(float(value), 4)
    if value == 0:
        value = 0.0
    text = repr(value)
    return text


# Feel moves a hit by up to a quarter of its substep: positive feel plays early, negative late.
# Swung or laid-back off-beats therefore carry negative feel.
LAID_BACK = -1.0


class Pattern:
    """All 8 bars of 10 lanes: per bar and lane the step count and the written steps."""

    def __init__(self):
        self.num_steps = [[16] * NUM_LANES for _ in range(NUM_BARS)]
        self.steps = [[{} for _ in range(NUM_LANES)] for _ in range(NUM_BARS)]

    def set_steps(self, bar, lane, count):
        self.num_steps[bar][lane] = count

    def hit(self, bar, lane, step, velocity, articulation=None, feel=0.0, spread=0.0, tune=0.0,
            substeps=None):
        """One step: a single hit, or `substeps` as a list of (velocity, feel, spread, tune)."""
        assert 0 <= step < 16, (lane, step)
        if articulation is None:
            articulation = LANE_DEFAULT_ARTICULATION[lane]
        assert 0 <= articulation < ARTICULATION_COUNTS[lane], (lane, articulation)
        if substeps is None:
            substeps = [(velocity, feel, spread, tune)]
        assert 1 <= len(substeps) <= 4
        self.steps[bar][lane][step] = (articulation, substeps)

    def copy_bar(self, source, target):
        self.num_steps[target] = list(self.num_steps[source])
        self.steps[target] = [dict(lane) for lane in self.steps[source]]

    def lane_has_hits(self, lane):
        return any(any(sub[0] > 0 for _, subs in bar_lane[lane].values() for sub in subs)
                   for bar_lane in self.steps)


def write_pattern(out, pattern, indent, blank_articulations=False):
    pad = " " * indent
    out.append(pad + "<Pattern>")
    for bar in range(NUM_BARS):
        out.append(pad + '  <Bar index="%d">' % bar)
        for lane in range(NUM_LANES):
            steps = pattern.steps[bar][lane]
            written = []
            for step in range(16):
                if step in steps:
                    articulation, substeps = steps[step]
                    written.append((step, articulation, substeps))
                elif blank_articulations and LANE_DEFAULT_ARTICULATION[lane] != 0:
                    written.append((step, LANE_DEFAULT_ARTICULATION[lane], []))
            head = '<Lane index="%d" numSteps="%d"' % (lane, pattern.num_steps[bar][lane])
            if not written:
                out.append(pad + "    " + head + "/>")
                continue
            out.append(pad + "    " + head + ">")
            for step, articulation, substeps in written:
                step_head = '<Step index="%d" numSubsteps="%d"' % (step, max(1, len(substeps)))
                if articulation != 0:
                    step_head += ' articulation="%d"' % articulation
                if not substeps:
                    out.append(pad + "      " + step_head + "/>")
                    continue
                out.append(pad + "      " + step_head + ">")
                for k, (velocity, feel, spread, tune) in enumerate(substeps):
                    if velocity <= 0 and feel == 0 and spread == 0 and tune == 0:
                        continue
                    out.append(pad + '        <Substep index="%d" velocity="%s" feel="%s" spread="%s" tune="%s"/>'
                               % (k, number(velocity), number(feel), number(spread), number(tune)))
                out.append(pad + "      </Step>")
            out.append(pad + "    </Lane>")
        out.append(pad + "  </Bar>")
    out.append(pad + "</Pattern>")


def xml_text(value):
    return (value.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;"))


def document(lines):
    return '<?xml version="1.0" encoding="UTF-8"?>\n\n' + "\n".join(lines) + "\n"


# ----------------------------------------------------------------------------------------------
# Grooves. Each builder fills a Pattern; `rng` adds the small humanising variations.

def groove_rock(p, rng, bar, hats_per_bar=8, kick=(0, 8, 10), ride=False, push=0.0):
    lane = RIDE if ride else HAT
    articulation = RIDE_NORMAL if ride else HAT_TIP
    stride = 16 // hats_per_bar
    for step in range(0, 16, stride):
        accent = 0.85 if step % 4 == 0 else 0.6
        p.hit(bar, lane, step, accent + rng.uniform(-0.05, 0.05), articulation,
              feel=rng.uniform(-0.03, 0.03), spread=rng.uniform(-0.08, 0.08))
    for step in kick:
        p.hit(bar, KICK, step, 0.95 if step == 0 else 0.82, feel=push if step else 0.0)
    p.hit(bar, SNARE, 4, 0.9, SNARE_SINGLE)
    p.hit(bar, SNARE, 12, 0.92, SNARE_SINGLE)


def crash_on_one(p, bar, velocity=0.85):
    p.hit(bar, CRASH, 0, velocity, CRASH_NORMAL, spread=-0.1)


def tom_fill(p, rng, bar, start=8):
    """Toms down the kit over the last half bar, flams written as two substeps. A fill that
    starts later plays only the part of it that fits before the bar line."""
    for step in range(start, 16):
        p.steps[bar][HAT].pop(step, None)
        p.steps[bar][RIDE].pop(step, None)
        p.steps[bar][SNARE].pop(step, None)

    def fill_hit(lane, offset, *args, **kwargs):
        if start + offset < 16:
            p.hit(bar, lane, start + offset, *args, **kwargs)

    fill_hit(SNARE, 0, 0.7, SNARE_SINGLE, substeps=[(0.45, 0.0, 0.0, 0.0), (0.75, 0.0, 0.0, 0.0)])
    fill_hit(SNARE, 1, 0.8, SNARE_SINGLE)
    fill_hit(TOM1, 2, 0.85, TOM_SINGLE, spread=-0.1)
    fill_hit(TOM1, 3, 0.75, TOM_SINGLE, substeps=[(0.7, 0.0, -0.1, 0.0), (0.6, 0.0, -0.1, 0.0)])
    fill_hit(TOM2, 4, 0.9, TOM_SINGLE, spread=0.1)
    fill_hit(TOM2, 5, 0.8, TOM_SINGLE, spread=0.1)
    fill_hit(TOM2, 6, 0.85, TOM_DRAG, spread=0.12)
    fill_hit(SNARE, 7, 0.95, SNARE_SINGLE, substeps=[(0.5, 0.0, 0.0, 0.0), (0.7, 0.0, 0.0, 0.0),
                                                     (0.85, 0.0, 0.0, 0.0), (1.0, 0.0, 0.0, 0.0)])
    fill_hit(KICK, 4, 0.8)


def build_demo_beat():
    """"120 Demo Beat": a sixteenth-note pop-funk groove over eight bars, on all ten lanes."""
    rng = Lcg(120)
    p = Pattern()
    for bar in range(NUM_BARS):
        ride_section = bar in (4, 5)
        # Hats (or ride in bars 5 and 6): eighths with sixteenth pickups, a little push on the "a".
        for step in range(16):
            if step % 2 == 0:
                velocity = 0.85 if step % 4 == 0 else 0.62
                if ride_section:
                    p.hit(bar, RIDE, step, velocity - 0.05, RIDE_BELL if step in (6, 14) else RIDE_NORMAL,
                          spread=0.05)
                else:
                    p.hit(bar, HAT, step, velocity + rng.uniform(-0.04, 0.04), HAT_TIP,
                          feel=rng.uniform(-0.02, 0.02), spread=rng.uniform(-0.1, 0.1))
            elif step in (7, 15) and not ride_section:
                p.hit(bar, HAT, step, 0.38, HAT_TIP, feel=0.06, spread=0.12)
        if not ride_section and bar % 2 == 1:
            # An open hat on the last eighth, closed again by the next bar's first hit.
            p.hit(bar, HAT, 14, 0.7, HAT_OPEN, spread=-0.1)
            p.steps[bar][HAT].pop(15, None)
        if ride_section:
            for step in (4, 12):
                p.hit(bar, HAT, step, 0.55, HAT_STOMP)

        # Kick: one, the "and" of two, three; a sixteenth push in odd bars.
        p.hit(bar, KICK, 0, 0.98)
        p.hit(bar, KICK, 6, 0.8, feel=0.04)
        p.hit(bar, KICK, 8, 0.9)
        if bar % 2 == 1:
            p.hit(bar, KICK, 11, 0.72, feel=0.03)

        # Snare backbeat with ghost notes and a flam (two substeps) before the four.
        p.hit(bar, SNARE, 4, 0.92, SNARE_SINGLE)
        p.hit(bar, SNARE, 12, 0.95, SNARE_SINGLE)
        p.hit(bar, SNARE, 7, 0.22, SNARE_SINGLE, feel=0.08)
        p.hit(bar, SNARE, 10, 0.18, SNARE_SINGLE, feel=0.05)
        if bar in (2, 6):
            p.hit(bar, SNARE, 11, 0.4, SNARE_SINGLE, substeps=[(0.28, 0.0, 0.0, 0.0), (0.42, 0.1, 0.0, 0.0)])
        if bar == 3:
            p.hit(bar, SNARE, 14, 0.5, SNARE_DRAG)

        # Percussion: tambourine on the backbeat, a shaker in sixteenths with laid-back (swung)
        # offbeats, claps doubling the snare in the second half.
        p.hit(bar, PERC1, 4, 0.45, spread=-0.35)
        p.hit(bar, PERC1, 12, 0.5, spread=-0.35)
        for step in range(16):
            velocity = (0.42, 0.22, 0.32, 0.24)[step % 4]
            p.hit(bar, PERC2, step, velocity, feel=0.1 * LAID_BACK if step % 2 else 0.0,
                  spread=0.35 + (0.08 if step % 2 else -0.08))
        if bar >= 4:
            p.hit(bar, PERC3, 12, 0.55, feel=0.02, spread=0.2)
            if bar % 2 == 1:
                p.hit(bar, PERC3, 4, 0.45, feel=0.02, spread=-0.2)

    crash_on_one(p, 0)
    crash_on_one(p, 4, 0.8)
    p.hit(6, CRASH, 14, 0.7, CRASH_CHOKE, spread=-0.1)
    tom_fill(p, rng, 7)
    # A tune touch on the floor tom's last hit of the fill, and a half-bar tom answer in bar 3.
    p.hit(3, TOM1, 13, 0.6, TOM_SINGLE, spread=-0.15)
    p.hit(3, TOM2, 15, 0.65, TOM_SINGLE, spread=0.15, tune=-0.05)
    return p


def build_init_beat():
    """What Initialize leaves when the library has no "init" beat: every lane of every bar at
    8 empty steps."""
    p = Pattern()
    for bar in range(NUM_BARS):
        for lane in range(NUM_LANES):
            p.set_steps(bar, lane, 8)
    return p


def pool_beats():
    """The dice pool: grooves across styles, each with a few variations over its 8 bars."""
    beats = []

    def add(name, builder, seed):
        rng = Lcg(seed)
        p = Pattern()
        for bar in range(NUM_BARS):
            builder(p, rng, bar)
        beats.append((name, p))

    def rock(p, rng, bar):
        groove_rock(p, rng, bar)
        if bar == 0:
            crash_on_one(p, bar)
        if bar == 7:
            tom_fill(p, rng, bar)

    def rock_ride(p, rng, bar):
        groove_rock(p, rng, bar, ride=True, kick=(0, 6, 8))
        if bar % 4 == 0:
            crash_on_one(p, bar)
        p.hit(bar, RIDE, 14, 0.7, RIDE_BELL)
        if bar in (3, 7):
            tom_fill(p, rng, bar, 12)

    def rock_sixteenths(p, rng, bar):
        groove_rock(p, rng, bar, hats_per_bar=16, kick=(0, 3, 8, 11), push=0.02)
        if bar == 4:
            crash_on_one(p, bar)
        p.hit(bar, PERC1, 8, 0.4, spread=0.3)

    def floor_tom_groove(p, rng, bar):
        for step in range(0, 16, 2):
            p.hit(bar, TOM2, step, 0.75 if step % 4 == 0 else 0.55, TOM_SINGLE, spread=0.15)
        p.hit(bar, KICK, 0, 0.95)
        p.hit(bar, KICK, 10, 0.8)
        p.hit(bar, SNARE, 4, 0.9)
        p.hit(bar, SNARE, 12, 0.9)
        p.hit(bar, TOM1, 14, 0.7, TOM_SINGLE, substeps=[(0.7, 0.0, -0.1, 0.0), (0.55, 0.0, -0.1, 0.0)])
        if bar in (0, 4):
            crash_on_one(p, bar)

    def funk(p, rng, bar):
        for step in range(16):
            p.hit(bar, HAT, step, 0.75 if step % 2 == 0 else 0.45, HAT_TIP if step != 10 else HAT_SIDE,
                  feel=0.03 * LAID_BACK if step % 2 else 0.0, spread=rng.uniform(-0.05, 0.05))
        for step in (0, 3, 10) if bar % 2 == 0 else (0, 6, 10, 13):
            p.hit(bar, KICK, step, 0.88)
        p.hit(bar, SNARE, 4, 0.9)
        p.hit(bar, SNARE, 12, 0.9)
        for step in (7, 9, 15):
            p.hit(bar, SNARE, step, 0.2 + rng.uniform(0, 0.06), feel=0.05 * LAID_BACK)
        p.hit(bar, PERC1, 2, 0.45)
        p.hit(bar, PERC1, 10, 0.45)

    def linear_funk(p, rng, bar):
        # One voice at a time: the snare's backbeat on 2 and 4 (S), a ghost note (s), the kick
        # and the hats in the gaps.
        pattern = "KHHKSHHKHKHsSHKH"
        for step, voice in enumerate(pattern):
            if voice == "K":
                p.hit(bar, KICK, step, 0.85)
            elif voice == "S":
                p.hit(bar, SNARE, step, 0.9)
            elif voice == "s":
                p.hit(bar, SNARE, step, 0.3)
            else:
                p.hit(bar, HAT, step, 0.6, HAT_TIP, spread=-0.05)
        p.hit(bar, PERC3, 12, 0.5, spread=0.25)
        if bar == 7:
            tom_fill(p, rng, bar, 12)

    def shuffle(p, rng, bar):
        # Triplet shuffle: quarter notes split into three substeps; the middle one is left out.
        for p_lane in (HAT, RIDE):
            p.set_steps(bar, p_lane, 4)
        p.set_steps(bar, SNARE, 4)
        p.set_steps(bar, KICK, 4)
        lane = RIDE if bar >= 4 else HAT
        articulation = RIDE_NORMAL if lane == RIDE else HAT_TIP
        for step in range(4):
            p.hit(bar, lane, step, 0.8, articulation,
                  substeps=[(0.8, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 0.0), (0.55, 0.0, 0.05, 0.0)])
        p.hit(bar, KICK, 0, 0.9)
        p.hit(bar, KICK, 2, 0.8, substeps=[(0.8, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 0.0), (0.5, 0.0, 0.0, 0.0)])
        p.hit(bar, SNARE, 1, 0.9)
        p.hit(bar, SNARE, 3, 0.9, substeps=[(0.9, 0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 0.0), (0.25, 0.0, 0.0, 0.0)])
        p.set_steps(bar, PERC1, 4)
        p.hit(bar, PERC1, 1, 0.4, substeps=[(0.4, 0.0, -0.3, 0.0), (0.0, 0.0, 0.0, 0.0), (0.3, 0.0, -0.3, 0.0)])
        if bar == 0:
            crash_on_one(p, bar)

    def half_time_shuffle(p, rng, bar):
        # Every second sixteenth, whatever plays it, comes a fifth of a sixteenth late: a shuffle
        # on its own wherever the dice puts a lane, and the factory beat's swing takes it on to
        # a triplet.
        shuffle = 0.8 * LAID_BACK
        for step in range(16):
            p.hit(bar, HAT, step, 0.7 if step % 2 == 0 else 0.35, HAT_TIP,
                  feel=shuffle if step % 2 else 0.0, spread=0.05)
        p.hit(bar, KICK, 0, 0.95)
        p.hit(bar, KICK, 3, 0.6, feel=shuffle)
        p.hit(bar, KICK, 14, 0.75)
        p.hit(bar, SNARE, 8, 0.95)
        for step in (3, 5, 11, 13):
            p.hit(bar, SNARE, step, 0.2, feel=shuffle)
        if bar in (3, 7):
            p.hit(bar, TOM1, 12, 0.8, TOM_SINGLE)
            p.hit(bar, TOM2, 14, 0.85, TOM_SINGLE)
            p.hit(bar, CRASH, 15, 0.5, CRASH_CHOKE, feel=shuffle)

    def half_time(p, rng, bar):
        for step in range(0, 16, 2):
            p.hit(bar, RIDE if bar % 2 else HAT, step, 0.7,
                  RIDE_NORMAL if bar % 2 else HAT_TIP, spread=0.1)
        p.hit(bar, KICK, 0, 0.95)
        p.hit(bar, KICK, 7, 0.7)
        p.hit(bar, KICK, 10, 0.8)
        p.hit(bar, SNARE, 8, 0.95)
        p.hit(bar, PERC3, 8, 0.5)
        if bar == 0:
            crash_on_one(p, bar)

    def half_time_rolls(p, rng, bar):
        for step in range(16):
            subs = 2 if step in (6, 14) else 1
            p.hit(bar, HAT, step, 0.6, HAT_TIP,
                  substeps=[(0.6, 0.0, 0.0, 0.0)] * subs if subs > 1 else None, spread=-0.05)
        p.hit(bar, KICK, 0, 0.95)
        p.hit(bar, KICK, 3, 0.7)
        p.hit(bar, KICK, 11, 0.75)
        p.hit(bar, SNARE, 8, 0.95)
        if bar % 4 == 3:
            p.hit(bar, SNARE, 15, 0.6, SNARE_DRAG)

    def six_eight(p, rng, bar):
        # 6/8 feel: twelve steps, a triplet grid.
        for lane in range(NUM_LANES):
            p.set_steps(bar, lane, 12)
        for step in range(12):
            p.hit(bar, RIDE if bar >= 4 else HAT, step, 0.75 if step % 3 == 0 else 0.5,
                  RIDE_NORMAL if bar >= 4 else HAT_TIP, spread=0.05)
        p.hit(bar, KICK, 0, 0.95)
        p.hit(bar, KICK, 5, 0.6)
        p.hit(bar, SNARE, 6, 0.9, SNARE_SIDESTICK if bar < 4 else SNARE_SINGLE)
        if bar == 7:
            p.hit(bar, TOM1, 8, 0.8, TOM_SINGLE)
            p.hit(bar, TOM1, 9, 0.7, TOM_SINGLE)
            p.hit(bar, TOM2, 10, 0.85, TOM_SINGLE)
            p.hit(bar, TOM2, 11, 0.8, TOM_SINGLE)
        if bar == 4:
            crash_on_one(p, bar)

    def triplet_hats(p, rng, bar):
        for step in range(8):
            p.set_steps(bar, HAT, 8)
            p.hit(bar, HAT, step, 0.6, HAT_TIP,
                  substeps=[(0.65, 0.0, -0.05, 0.0), (0.35, 0.0, 0.05, 0.0), (0.45, 0.0, 0.0, 0.0)])
        p.hit(bar, KICK, 0, 0.95)
        p.hit(bar, KICK, 9, 0.8)
        p.hit(bar, SNARE, 8, 0.95)
        p.hit(bar, PERC2, 4, 0.4, spread=0.3)
        p.hit(bar, PERC2, 12, 0.4, spread=0.3)

    def disco(p, rng, bar):
        for step in range(16):
            p.hit(bar, HAT, step, 0.5, HAT_OPEN if step % 4 == 2 else HAT_TIP, spread=0.1)
        for step in (0, 4, 8, 12):
            p.hit(bar, KICK, step, 0.95)
        p.hit(bar, SNARE, 4, 0.85)
        p.hit(bar, SNARE, 12, 0.85)
        p.hit(bar, PERC3, 4, 0.55, spread=-0.2)
        p.hit(bar, PERC3, 12, 0.55, spread=0.2)
        p.hit(bar, PERC1, 2, 0.35)
        p.hit(bar, PERC1, 6, 0.35)
        if bar % 4 == 0:
            crash_on_one(p, bar)

    def house(p, rng, bar):
        for step in (0, 4, 8, 12):
            p.hit(bar, KICK, step, 1.0)
        for step in (2, 6, 10, 14):
            p.hit(bar, HAT, step, 0.7, HAT_OPEN if bar % 2 else HAT_SIDE, spread=0.2)
        p.hit(bar, PERC3, 4, 0.7)
        p.hit(bar, PERC3, 12, 0.7)
        for step in range(16):
            p.hit(bar, PERC2, step, 0.3 + 0.1 * (step % 2), feel=0.05 * LAID_BACK if step % 2 else 0.0,
                  spread=-0.3)

    def pop_sixteenths(p, rng, bar):
        groove_rock(p, rng, bar, hats_per_bar=16, kick=(0, 7, 8))
        p.hit(bar, PERC1, 12, 0.45)
        if bar == 7:
            tom_fill(p, rng, bar, 12)

    def bossa(p, rng, bar):
        for step in range(0, 16, 2):
            p.hit(bar, RIDE, step, 0.55, RIDE_NORMAL, spread=0.2)
        for step in (0, 3, 4, 8, 11, 12):
            p.hit(bar, KICK, step, 0.8 if step % 4 == 0 else 0.55)
        clave = (0, 3, 6, 10, 13) if bar % 2 == 0 else (2, 4, 8, 11, 14)
        for step in clave:
            p.hit(bar, SNARE, step, 0.6, SNARE_SIDESTICK)
        for step in range(16):
            p.hit(bar, PERC2, step, 0.3 + (0.1 if step % 4 == 0 else 0.0), spread=-0.4)

    def samba(p, rng, bar):
        for step in range(16):
            p.hit(bar, PERC1, step, (0.7, 0.35, 0.5, 0.4)[step % 4], spread=-0.3)
        for step in (0, 3, 4, 7, 8, 11, 12, 15):
            p.hit(bar, KICK, step, 0.9 if step % 4 == 0 else 0.6)
        for step in (2, 6, 10, 14):
            p.hit(bar, SNARE, step, 0.5, SNARE_SIDESTICK)
        p.hit(bar, PERC3, 8, 0.6, spread=0.3)
        p.hit(bar, TOM2, 12, 0.7, TOM_SINGLE, spread=0.2)
        p.hit(bar, TOM2, 14, 0.6, TOM_SINGLE, spread=0.2)

    def afro_cuban(p, rng, bar):
        for lane in range(NUM_LANES):
            p.set_steps(bar, lane, 12)
        for step in (0, 2, 4, 5, 7, 9, 11):
            p.hit(bar, RIDE, step, 0.65, RIDE_BELL, spread=0.2)
        for step in (0, 6):
            p.hit(bar, KICK, step, 0.85)
        for step in (3, 9):
            p.hit(bar, TOM1, step, 0.7, TOM_SINGLE, spread=-0.2)
        for step in (4, 10):
            p.hit(bar, TOM2, step, 0.7, TOM_SINGLE, spread=0.2)
        for step in range(12):
            p.hit(bar, PERC2, step, 0.35, spread=-0.35)
        p.hit(bar, PERC1, 0, 0.55)
        p.hit(bar, PERC1, 6, 0.55)

    def songo(p, rng, bar):
        for step in (0, 3, 6, 10, 12):
            p.hit(bar, PERC1, step, 0.7)
        for step in (3, 11):
            p.hit(bar, KICK, step, 0.85)
        for step in (2, 7, 12):
            p.hit(bar, SNARE, step, 0.45 if step != 12 else 0.85)
        p.hit(bar, TOM1, 14, 0.7, TOM_SINGLE)
        p.hit(bar, TOM2, 15, 0.75, TOM_SINGLE)
        for step in range(0, 16, 2):
            p.hit(bar, HAT, step, 0.5, HAT_STOMP if step % 4 == 0 else HAT_TIP)

    def percussion_ostinato(p, rng, bar):
        for step in range(16):
            p.hit(bar, PERC2, step, (0.55, 0.25, 0.4, 0.3)[step % 4], feel=0.06 * LAID_BACK if step % 2 else 0.0,
                  spread=0.4)
        for step in (0, 3, 6, 10, 12):
            p.hit(bar, PERC3, step, 0.6, spread=-0.3)
        for step in (4, 12):
            p.hit(bar, PERC1, step, 0.6)
        p.hit(bar, KICK, 0, 0.8)
        p.hit(bar, KICK, 8, 0.7)

    def one_drop(p, rng, bar):
        # Eighth-note hats with laid-back offbeats; kick and cross-stick drop on three.
        for step in range(0, 16, 2):
            p.hit(bar, HAT, step, 0.55, HAT_TIP, feel=0.12 * LAID_BACK if step % 4 else 0.0, spread=0.05)
        p.hit(bar, KICK, 8, 0.95)
        p.hit(bar, SNARE, 8, 0.8, SNARE_SIDESTICK)
        p.hit(bar, PERC1, 14, 0.4)
        if bar == 7:
            p.hit(bar, TOM1, 12, 0.7, TOM_SINGLE)
            p.hit(bar, TOM2, 14, 0.75, TOM_SINGLE)

    def motown(p, rng, bar):
        groove_rock(p, rng, bar, kick=(0, 8, 10))
        for step in (0, 4, 8, 12):
            p.hit(bar, PERC1, step, 0.6, spread=0.3)
            p.hit(bar, SNARE, step, 0.55 if step % 8 == 0 else 0.9)
        p.hit(bar, PERC3, 12, 0.5)

    def second_line(p, rng, bar):
        for step in (0, 3, 6, 8, 10, 12, 14, 15):
            p.hit(bar, SNARE, step, 0.85 if step in (3, 8) else 0.45)
        for step in (0, 6, 10):
            p.hit(bar, KICK, step, 0.85)
        p.hit(bar, CRASH, 12, 0.6, CRASH_NORMAL)
        p.hit(bar, CRASH, 14, 0.4, CRASH_CHOKE)
        p.hit(bar, PERC1, 0, 0.5)

    def crash_ride_build(p, rng, bar):
        for step in (0, 4, 8, 12):
            p.hit(bar, CRASH, step, 0.7, CRASH_NORMAL, spread=-0.2)
            p.hit(bar, KICK, step, 0.9)
        p.hit(bar, SNARE, 4, 0.9)
        p.hit(bar, SNARE, 12, 0.9)
        for step in range(2, 16, 4):
            p.hit(bar, RIDE, step, 0.55, RIDE_BELL)
        if bar == 7:
            tom_fill(p, rng, bar, 8)

    def blast_toms(p, rng, bar):
        for step in range(16):
            p.hit(bar, TOM1 if step % 2 == 0 else TOM2, step, 0.7, TOM_SINGLE, spread=0.2 if step % 2 else -0.2)
        p.hit(bar, KICK, 0, 0.95)
        p.hit(bar, KICK, 8, 0.95)
        p.hit(bar, CRASH, 0, 0.8, CRASH_NORMAL)

    add("Straight Rock", rock, 1)
    add("Rock on the Ride", rock_ride, 2)
    add("Sixteenth Rock", rock_sixteenths, 3)
    add("Floor Tom Groove", floor_tom_groove, 4)
    add("Funk Sixteenths", funk, 5)
    add("Linear Funk", linear_funk, 6)
    add("Triplet Shuffle", shuffle, 7)
    add("Half-Time Shuffle", half_time_shuffle, 8)
    add("Half-Time", half_time, 9)
    add("Half-Time Rolls", half_time_rolls, 10)
    add("Six-Eight Ballad", six_eight, 11)
    add("Triplet Hats", triplet_hats, 12)
    add("Disco", disco, 13)
    add("House", house, 14)
    add("Pop Sixteenths", pop_sixteenths, 15)
    add("Bossa Nova", bossa, 16)
    add("Samba", samba, 17)
    add("Afro-Cuban Six", afro_cuban, 18)
    add("Songo", songo, 19)
    add("Percussion Ostinato", percussion_ostinato, 20)
    add("One Drop", one_drop, 21)
    add("Motown", motown, 22)
    add("Second Line", second_line, 23)
    add("Crash Ride Build", crash_ride_build, 24)
    add("Tom Ostinato", blast_toms, 25)
    return beats


def write_dice_pool(path):
    beats = pool_beats()
    for lane in range(NUM_LANES):
        users = [name for name, p in beats if p.lane_has_hits(lane)]
        if len(users) < 3:
            sys.exit("contentgen: lane %d has candidates in only %d beats" % (lane, len(users)))
    lines = ["<DicePool>"]
    for name, pattern in beats:
        lines.append('  <Beat name="%s">' % xml_text(name))
        write_pattern(lines, pattern, 4)
        lines.append("  </Beat>")
    lines.append("</DicePool>")
    write_file(path, document(lines))


# ----------------------------------------------------------------------------------------------
# Factory library

KITS = {
    "Factory/Studio Kit": ["Black Pearl Kick", "Black Pearl Snare", "Black Pearl Hats", "Black Pearl Tom 1",
                           "Black Pearl Tom 2", "Black Pearl Ride", "Black Pearl Crash", "Tambourine",
                           "Shaker", "Hand Clap"],
    "Factory/Maple Kit": ["Forzee Kick", "Forzee Snare", "Black Pearl Hats", "Black Pearl Tom 1",
                          "Black Pearl Tom 2", "Black Pearl Ride", "Black Pearl Splash", "Black Pearl Cowbell",
                          "Clave", "Bongo"],
    "Factory/Pacific Kit": ["Pacific Kick", "Black Pearl Snare", "Black Pearl Hats", "Black Pearl Tom 1",
                            "Black Pearl Tom 2", "Black Pearl Ride", "Black Pearl Crash", "Shaker",
                            "Tambourine", "Black Pearl Cowbell"],
}


def lane_element(lane, variation, values=None, indent=2):
    values = dict(LANE_VALUE_DEFAULTS, **(values or {}))
    attributes = ['index="%d"' % lane]
    attributes += ['%s="%s"' % (name, number(values[name])) for name in LANE_VALUE_ATTRIBUTES]
    attributes += ['output="0"', 'variation="%s"' % xml_text(variation)]
    return " " * indent + "<Lane " + " ".join(attributes) + "/>"


def write_kit(folder, name, variations):
    leaf = name.split("/")[-1]
    lines = ['<Kit name="%s">' % xml_text(leaf)]
    for lane, variation in enumerate(variations):
        lines.append(lane_element(lane, variation, {"pan": LANE_DEFAULT_PAN[lane]}))
    lines.append("</Kit>")
    write_file(os.path.join(folder, "Kits", *name.split("/")) + ".kit", document(lines))


def write_beat(folder, name, kit, pattern, sound, lane_values, blank_articulations=False):
    leaf = name.split("/")[-1]
    lines = ['<Beat name="%s" kit="%s">' % (xml_text(leaf), xml_text(kit))]
    reverb_type = IMPULSE_RESPONSES.index(sound["reverbIRName"])
    lines.append('  <SoundDesign punch="%s" grit="%s" bloom="%s" distress="%s" saturation="%s" flanger="%s" '
                 'reverb="%s" reverbType="%d" reverbIRName="%s" swingAmount="%s" swingDivision="%d" '
                 'playbackSpeed="%s"/>'
                 % (number(sound["punch"]), number(sound["grit"]), number(sound["bloom"]),
                    number(sound["distress"]), number(sound["saturation"]), number(sound["flanger"]),
                    number(sound["reverb"]), reverb_type, xml_text(sound["reverbIRName"]),
                    number(sound["swingAmount"]), sound["swingDivision"], number(sound["playbackSpeed"])))
    lines.append("  <DrumDetails>")
    variations = KITS[kit]
    for lane in range(NUM_LANES):
        values = {"pan": LANE_DEFAULT_PAN[lane]}
        values.update(lane_values.get(lane, {}))
        lines.append(lane_element(lane, variations[lane], values, 4))
    lines.append("  </DrumDetails>")
    write_pattern(lines, pattern, 2, blank_articulations)
    lines.append("</Beat>")
    write_file(os.path.join(folder, "Beats", *name.split("/")) + ".beat", document(lines))


def default_sound(**changes):
    sound = {"punch": 0.5, "grit": 0.5, "bloom": 0.5, "distress": 0.0, "saturation": 0.0, "flanger": 0.0,
             "reverb": 0.0, "reverbIRName": "Room", "swingAmount": 0.0, "swingDivision": 2,
             "playbackSpeed": 1.0}
    sound.update(changes)
    return sound


def write_factory_library(folder):
    for name, variations in KITS.items():
        write_kit(folder, name, variations)

    pool = dict(pool_beats())

    demo_values = {KICK: {"punch": 0.6, "eqLow": 0.15}, SNARE: {"reverb": 0.35, "bloom": 0.55},
                   TOM1: {"reverb": 0.3}, TOM2: {"reverb": 0.3}, CRASH: {"reverb": 0.2},
                   PERC3: {"reverb": 0.4}}
    write_beat(folder, "Grooves/120 Demo Beat", "Factory/Studio Kit", build_demo_beat(),
               default_sound(punch=0.55, bloom=0.55, reverb=0.25,
                             reverbIRName="Room", swingAmount=0.1), demo_values)
    # Initialize without this beat sets every parameter to its default, and the reverb type's
    # default is the first impulse response.
    write_beat(folder, "Basics/init", "Factory/Studio Kit", build_init_beat(),
               default_sound(reverbIRName=IMPULSE_RESPONSES[0]), {}, blank_articulations=True)
    write_beat(folder, "Basics/Straight Rock", "Factory/Studio Kit", pool["Straight Rock"],
               default_sound(reverb=0.15), {SNARE: {"reverb": 0.3}})
    write_beat(folder, "Basics/Half-Time", "Factory/Pacific Kit", pool["Half-Time"],
               default_sound(reverb=0.2, reverbIRName="Plate"), {SNARE: {"reverb": 0.4}})
    write_beat(folder, "Grooves/Funk Sixteenths", "Factory/Maple Kit", pool["Funk Sixteenths"],
               default_sound(saturation=0.2, reverbIRName="Slap", reverb=0.1), {})
    # The pattern's laid-back feel delays every second sixteenth by 48 ticks; swing on sixteenths
    # adds 0.46 * 0.6 * 0.48 * 240 = 32 more, 80 in all: the triplet.
    write_beat(folder, "Grooves/Half-Time Shuffle", "Factory/Studio Kit", pool["Half-Time Shuffle"],
               default_sound(reverb=0.2, swingAmount=0.46, swingDivision=2), {})
    write_beat(folder, "World/Bossa Nova", "Factory/Maple Kit", pool["Bossa Nova"],
               default_sound(reverb=0.2, reverbIRName="Plate"), {})
    write_beat(folder, "World/Samba", "Factory/Pacific Kit", pool["Samba"],
               default_sound(reverb=0.15), {})

    write_factory_mapping(folder)


# Slot ids in file order with the factory mapping's notes: General MIDI drums, with the bar
# switches on the lowest octave so they never meet a drum note.
FACTORY_MAPPING = [
    ("kick", 36), ("sidestick", 37), ("snare", 38), ("snare_roll", 39), ("snare_2", 40),
    ("tight_hat", 42), ("tight_hat_2", 44), ("loose_hat", 46), ("open_hat", 26), ("stomp_hat", 22),
    ("tom_1", 48), ("tom_1_roll", 47), ("tom_2", 43), ("tom_2_roll", 41), ("ride", 51),
    ("ride_bell", 53), ("ride_choke", 59), ("crash", 49), ("crash_choke", 57), ("perc1", 54),
    ("perc2", 70), ("perc3", 56), ("measure1", 12), ("measure2", 13), ("measure3", 14),
    ("measure4", 15), ("measure5", 16), ("measure6", 17), ("measure7", 18), ("measure8", 19),
]


def write_factory_mapping(folder):
    notes = [note for _, note in FACTORY_MAPPING]
    assert len(set(notes)) == len(notes)
    lines = ['<MidiMapping name="Factory/General MIDI" factory="1">']
    for slot, note in FACTORY_MAPPING:
        lines.append('  <Slot id="%s" note="%d"/>' % (slot, note))
    lines.append("</MidiMapping>")
    write_file(os.path.join(folder, "Mappings", "Factory", "General MIDI.mapping"), document(lines))


def write_file(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    data = text.encode("utf-8")
    # Unchanged files keep their time stamps, so nothing downstream rebuilds.
    if os.path.exists(path):
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    with open(path, "wb") as out:
        out.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dice-pool")
    parser.add_argument("--factory-library")
    args = parser.parse_args()
    if not args.dice_pool and not args.factory_library:
        parser.error("nothing to write")
    if args.dice_pool:
        write_dice_pool(args.dice_pool)
    if args.factory_library:
        write_factory_library(args.factory_library)


if __name__ == "__main__":
    main()
