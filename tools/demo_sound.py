"""Demo sound content: short XM modules of our own and a few WAV tones."""
import math
import struct


def wav_bytes(tones, rate=22050, volume=0.5):
    """A mono 16-bit PCM WAV of (frequency Hz, milliseconds) tones; frequency 0 is a rest."""
    frames = bytearray()
    for freq, ms in tones:
        n = rate * ms // 1000
        for i in range(n):
            env = min(1.0, (n - i) / (rate * 0.01 + 1))  # short release, no click
            v = 0.0 if freq == 0 else math.sin(2 * math.pi * freq * i / rate) * volume * env
            frames += struct.pack("<h", int(v * 32767))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    body += b"data" + struct.pack("<I", len(frames)) + bytes(frames)
    if len(frames) & 1:
        body += b"\0"
    return b"RIFF" + struct.pack("<I", len(body)) + body


def _instrument(name, wave, loop=True, env=((0, 64), (4, 48), (12, 0)), fadeout=256, volume=64):
    """An XM instrument with one 8-bit sample (delta-encoded); loop: forward loop over it all."""
    smp = bytearray()
    prev = 0
    for v in wave:
        v &= 0xFF
        smp.append((v - prev) & 0xFF)
        prev = v
    hdr = bytearray()
    hdr += struct.pack("<I", 263)
    hdr += name.encode()[:22].ljust(22, b"\0")
    hdr += struct.pack("<BH", 0, 1)
    hdr += struct.pack("<I", 40)
    hdr += bytes(96)                      # every note uses sample 0
    points = b"".join(struct.pack("<HH", t, v) for t, v in env)
    hdr += points.ljust(48, b"\0")       # volume envelope
    hdr += bytes(48)                      # panning envelope
    hdr += struct.pack("<BB", len(env), 0)
    hdr += struct.pack("<BBB", 0, 0, 0)   # volume sustain / loop
    hdr += struct.pack("<BBB", 0, 0, 0)   # panning sustain / loop
    hdr += struct.pack("<BB", 1, 0)       # volume envelope on
    hdr += struct.pack("<BBBB", 0, 0, 0, 0)
    hdr += struct.pack("<H", fadeout)
    hdr += bytes(22)
    assert len(hdr) == 263
    sh = struct.pack("<III", len(smp), 0, len(smp) if loop else 0)
    sh += struct.pack("<BbBBbB", volume, 0, 1 if loop else 0, 128, 0, 0)
    sh += name.encode()[:22].ljust(22, b"\0")
    assert len(sh) == 40
    return bytes(hdr) + sh + bytes(smp)


def _pattern(rows, channels, cells):
    """cells: {(row, channel): (note, instrument)}; note 97 is a key-off."""
    data = bytearray()
    for r in range(rows):
        for c in range(channels):
            cell = cells.get((r, c))
            if cell and cell[0] == 97:
                data += bytes([0x80 | 0x01, 97])
            elif cell:
                data += bytes([0x80 | 0x01 | 0x02, cell[0], cell[1]])
            else:
                data.append(0x80)
    return struct.pack("<IBHH", 9, 0, rows, len(data)) + bytes(data)


# Waves near full scale: the module mixes them at a level a player hears.
SQUARE = [110 if i < 16 else -110 for i in range(32)]
TRIANGLE = [int(120 * (1 - abs(i - 16) / 8.0)) for i in range(32)]
SAW = [int(-110 + 220 * i / 31) for i in range(32)]


def _noise(n=900):
    s, out = 12345, []
    for i in range(n):
        s = (s * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(int(((s >> 16) % 200 - 100) * (1 - i / n)))
    return out


def xm_bytes(name, orders, patterns, speed=4, bpm=125, channels=2, instruments=None, rows=16):
    """patterns: list of {(row, channel): (note, instrument)} of the given number of rows."""
    if instruments is None:
        instruments = [_instrument("square", SQUARE), _instrument("triangle", TRIANGLE)]
    head = bytearray(b"Extended Module: ")
    head += name.encode()[:20].ljust(20, b"\0")
    head += b"\x1a"
    head += b"granary tools".ljust(20, b"\0")
    head += struct.pack("<H", 0x0104)
    head += struct.pack("<I", 276)
    head += struct.pack("<HHHHHHHH", len(orders), 0, channels, len(patterns), len(instruments), 1,
                        speed, bpm)
    head += bytes(orders).ljust(256, b"\0")
    body = b"".join(_pattern(rows, channels, p) for p in patterns)
    return bytes(head) + body + b"".join(instruments)


def _tune(base):
    """Two 16-row patterns: a melody on channel 0 (square), a bass on channel 1 (triangle),
    and both doubled an octave apart on channels 2 and 3 for a fuller sound."""
    melody = [0, 4, 7, 12, 7, 4, 0, 4, 5, 9, 12, 17, 12, 9, 5, 9]
    pats = []
    for p in range(2):
        cells = {}
        for r in range(16):
            if r % 2 == 0:
                cells[(r, 0)] = (base + melody[r] + (p * 2), 1)
                cells[(r, 2)] = (base - 12 + melody[r] + (p * 2), 2)
            if r % 8 == 0:
                cells[(r, 1)] = (base - 12 + p * 5, 2)
                cells[(r, 3)] = (base + p * 5, 2)
        pats.append(cells)
    return pats


def _title_tune():
    """Four 32-row patterns over C, A minor, F and G: lead, bass, arpeggio, a hat and the lead
    an octave down."""
    C4 = 49
    chords = [(0, 4, 7), (-3, 0, 4), (-7, -3, 0), (-5, -1, 2)]
    lead = [[12, None, 16, None, 19, None, 16, 14, 12, None, None, None, 7, None, 9, None],
            [9, None, 12, None, 16, None, 14, 12, 9, None, None, None, 12, None, 11, None],
            [9, None, 5, None, 9, None, 12, None, 14, None, 12, None, 9, None, 5, None],
            [7, None, 11, None, 14, None, 11, None, 7, None, 5, None, 2, None, None, None]]
    pats = []
    for p, chord in enumerate(chords):
        cells = {}
        for r in range(32):
            step = r // 2
            if r % 2 == 0 and lead[p][step] is not None:
                cells[(r, 0)] = (C4 + lead[p][step], 1)
                cells[(r, 4)] = (C4 - 12 + lead[p][step], 2)  # the lead doubled an octave down
            if r % 8 == 0:
                cells[(r, 1)] = (C4 - 24 + chord[0] + 12 * (r % 16 == 8), 2)
            cells[(r, 2)] = (C4 + chord[r % 3], 3)
            if r % 4 == 2:
                cells[(r, 3)] = (C4 + 24, 4)
        pats.append(cells)
    inst = [_instrument("lead", SQUARE, env=((0, 64), (6, 56), (30, 40)), volume=64),
            _instrument("bass", TRIANGLE, env=((0, 64), (10, 60), (40, 48)), volume=64),
            _instrument("arp", SAW, env=((0, 56), (3, 24), (6, 0)), volume=56),
            _instrument("hat", _noise(), loop=False, env=((0, 56), (2, 16), (4, 0)), volume=48)]
    return pats, inst


def write_sound(put):
    pats, inst = _title_tune()
    put("music/title-ending.xm", xm_bytes("title-ending", [0, 1, 2, 3, 0, 1, 2, 3], pats, speed=5, bpm=112,
                                          channels=5, instruments=inst, rows=32))
    put("music/meadow.xm", xm_bytes("meadow", [0, 1], _tune(44), speed=5, channels=4))
    tones = {
        "click.wav": [(880, 40)],
        "getitem.wav": [(660, 60), (880, 60), (1320, 90)],
        "giveitem.wav": [(1320, 60), (880, 60), (660, 90)],
        "switchon.wav": [(440, 30), (880, 50)],
        "winbattle.wav": [(523, 120), (659, 120), (784, 120), (1046, 250)],
        "death.wav": [(220, 150), (196, 150), (147, 300)],
        "levelup.wav": [(523, 80), (659, 80), (784, 80), (1046, 80), (1318, 160)],
        "flee.wav": [(600, 40), (500, 40), (400, 40), (300, 40)],
        "sleep.wav": [(330, 200), (262, 300)],
        "book.wav": [(1200, 15), (0, 10), (900, 20)],
        "combat/attack.wav": [(220, 80), (160, 60)],
        "combat/critical.wav": [(440, 50), (220, 50), (440, 80)],
        "combat/feint.wav": [(330, 60), (0, 20), (330, 60)],
        "combat/heal.wav": [(523, 80), (784, 80), (1046, 120)],
        "weapons/feintmove.wav": [(300, 40), (0, 10), (350, 40)],
        "magic/drink.wav": [(400, 30), (500, 30), (450, 30), (550, 40)],
        "magic/dispel.wav": [(1046, 60), (784, 60), (523, 60)],
    }
    for n in range(1, 5):  # page-turn sounds "sfx\\book%d.wav"
        tones["book%d.wav" % n] = [(1000 + 150 * n, 12), (0, 8), (700 + 100 * n, 18)]
    for name, t in sorted(tones.items()):
        put("sfx/" + name, wav_bytes(t))
