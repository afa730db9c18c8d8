"""A small writer of Impulse Tracker modules (.it): instruments with volume
envelopes over 16-bit mono samples, packed patterns, an order list and effect
plugins that the player plays itself (libopenmpt's emulations of the DirectX
effects: a reverb, an echo, ...).

Only what the game's music needs: no MIDI macros, no song message, no sample
compression. Everything is written little-endian at fixed offsets, so the same
song always gives the same bytes.
"""

import struct

NOTE_CUT = 254
NOTE_OFF = 255


def note_number(name):
    """'C-5' / 'F#4' / 'Bb3' -> 0..119 (C-0 is 0, C-5 is 60)."""
    steps = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}
    n = steps[name[0]]
    rest = name[1:]
    if rest[0] == '#':
        n += 1
    elif rest[0] == 'b':
        n -= 1
    octave = int(rest[-1])
    return octave * 12 + n


class Sample:
    """16-bit signed mono PCM with an optional forward loop; c5_speed is the
    playback rate that sounds as C-5."""

    def __init__(self, name, pcm, c5_speed, loop=None, volume=64):
        self.name = name
        self.pcm = [max(-32768, min(32767, int(v))) for v in pcm]
        self.c5_speed = int(c5_speed)
        self.loop = loop  # (begin, end) in samples, or None
        self.volume = volume


class Instrument:
    """One sample over the whole keyboard, a volume envelope of (tick, level
    0..64) nodes with an optional sustain node, and a fade-out after note off."""

    def __init__(self, name, sample, envelope, sustain=None, fadeout=64, volume=128, pan=None,
                 nna=2):
        self.name = name
        self.sample = sample  # 1-based sample number
        self.envelope = envelope
        self.sustain = sustain
        self.fadeout = fadeout
        self.volume = volume
        self.pan = pan
        self.nna = nna


class Plugin:
    """An effect plugin of a slot (0 to 249): one of the DirectX effects by its
    library's name (PLUGIN_IDS), with its parameters (each 0.0 to 1.0, in the
    effect's own order; none: the effect's defaults). On the master mix, it
    takes the whole song; otherwise nothing is routed to it here."""

    def __init__(self, slot, library, parameters=None, master=True):
        self.slot = slot
        self.library = library
        self.parameters = parameters
        self.master = master


# The DirectX effects by library name: the first four bytes of their class ids,
# with which a module names them (type "DXMO", stored "OMXD").
PLUGIN_IDS = {
    'Chorus': 0xEFE6629C, 'Compressor': 0xEF011F79, 'Distortion': 0xEF114C90, 'Echo': 0xEF3E932C,
    'Flanger': 0xEFCA3D92, 'Gargle': 0xDAFD8210, 'I3DL2Reverb': 0xEF985E71, 'ParamEq': 0x120CED89,
    'WavesReverb': 0x87FC0268,
}


def plugin_chunk(plugin):
    """The "FXnn" chunk of a plugin: 128 bytes of information (type, id,
    routing, output, reserved, name, library), the parameters (a u32 0, then
    a float each) and no further fields."""
    info = b'OMXD' + struct.pack('<I', PLUGIN_IDS[plugin.library])
    info += bytes([0x01 if plugin.master else 0, 0, 0, 0]) + struct.pack('<I', 0) + bytes(16)
    info += _name(plugin.library, 32) + _name(plugin.library, 64)
    assert len(info) == 128
    data = b''
    if plugin.parameters is not None:
        data = struct.pack('<I', 0) + b''.join(struct.pack('<f', p) for p in plugin.parameters)
    body = info + struct.pack('<I', len(data)) + data + struct.pack('<I', 0)
    code = b'FX%02d' % plugin.slot if plugin.slot < 100 else b'F%03d' % plugin.slot
    return code + struct.pack('<I', len(body)) + body


class Cell:
    __slots__ = ('note', 'instrument', 'volume', 'command', 'value')

    def __init__(self, note=None, instrument=None, volume=None, command=None, value=0):
        self.note = note
        self.instrument = instrument
        self.volume = volume
        self.command = command
        self.value = value


class Pattern:
    def __init__(self, rows, channels):
        self.rows = rows
        self.channels = channels
        self.cells = {}  # (row, channel) -> Cell

    def set(self, row, channel, **fields):
        cell = self.cells.setdefault((row, channel), Cell())
        for key, value in fields.items():
            setattr(cell, key, value)

    def pack(self):
        out = bytearray()
        for row in range(self.rows):
            for channel in range(self.channels):
                cell = self.cells.get((row, channel))
                if cell is None:
                    continue
                mask = 0
                body = bytearray()
                if cell.note is not None:
                    mask |= 1
                    body.append(cell.note)
                if cell.instrument is not None:
                    mask |= 2
                    body.append(cell.instrument)
                if cell.volume is not None:
                    mask |= 4
                    body.append(cell.volume)
                if cell.command is not None:
                    mask |= 8
                    body += bytes([cell.command, cell.value])
                if mask == 0:
                    continue
                # Always give the mask: simpler than tracking the previous one.
                out.append((channel + 1) | 0x80)
                out.append(mask)
                out += body
            out.append(0)
        return bytes(out)


def _name(text, size):
    raw = text.encode('ascii')[:size - 1]
    return raw + b'\0' * (size - len(raw))


def _instrument_bytes(ins):
    head = bytearray(b'IMPI')
    head += _name('', 12) + b'\0'
    head += bytes([ins.nna, 0, 0])
    head += struct.pack('<H', ins.fadeout)
    # Default pan: bit 7 set means the instrument has none.
    pan = 32 | 0x80 if ins.pan is None else ins.pan
    head += bytes([0, 60, ins.volume, pan, 0, 0])
    head += struct.pack('<HBB', 0x0214, 1, 0)
    head += _name(ins.name, 26)
    head += bytes([0, 0, 0, 0]) + struct.pack('<H', 0)
    for note in range(120):
        head += bytes([note, ins.sample])
    env = bytearray()
    flags = 1
    sustain = 0
    if ins.sustain is not None:
        flags |= 4
        sustain = ins.sustain
    env += bytes([flags, len(ins.envelope), 0, 0, sustain, sustain])
    for tick, level in ins.envelope:
        env += struct.pack('<BH', level, tick)
    env += b'\0' * (82 - len(env))
    head += env
    # Panning and pitch envelopes: off, with the two neutral nodes trackers write.
    for _ in range(2):
        off = bytearray([0, 2, 0, 0, 0, 0])
        off += struct.pack('<bH', 0, 0) + struct.pack('<bH', 0, 99)
        off += b'\0' * (82 - len(off))
        head += off
    head += b'\0' * 4
    assert len(head) == 554, len(head)
    return bytes(head)


def _sample_header(sample, data_offset):
    flags = 0x01 | 0x02  # sample present, 16-bit
    loop_begin = loop_end = 0
    if sample.loop is not None:
        flags |= 0x10
        loop_begin, loop_end = sample.loop
    head = bytearray(b'IMPS')
    head += _name('', 12) + b'\0'
    head += bytes([64, flags, sample.volume])
    head += _name(sample.name, 26)
    head += bytes([0x01, 32])  # signed samples; default pan unused
    head += struct.pack('<IIIIIII', len(sample.pcm), loop_begin, loop_end, sample.c5_speed, 0, 0, data_offset)
    head += bytes([0, 0, 0, 0])
    assert len(head) == 80
    return bytes(head)


def write_module(title, instruments, samples, patterns, orders, speed, tempo, channels,
                 pans=None, volumes=None, global_volume=128, mix_volume=48, plugins=()):
    """The bytes of an IT module. orders are pattern numbers; the song repeats
    from the start after the last one. plugins: Plugin each, whose chunks lie
    between the offset tables and the first instrument, where players look for
    them."""
    order_bytes = bytes(orders) + b'\xff'
    head = bytearray(b'IMPM')
    head += _name(title, 26)
    head += struct.pack('<BB', 4, 16)
    head += struct.pack('<HHHH', len(order_bytes), len(instruments), len(samples), len(patterns))
    head += struct.pack('<HH', 0x0214, 0x0214)
    head += struct.pack('<HH', 0x01 | 0x04 | 0x08, 0)  # stereo, instruments, linear slides
    head += bytes([global_volume, mix_volume, speed, tempo, 128, 0])
    head += struct.pack('<HII', 0, 0, 0)
    pan_row = bytearray(64)
    vol_row = bytearray(64)
    for c in range(64):
        if c < channels:
            pan_row[c] = (pans[c] if pans else 32)
            vol_row[c] = (volumes[c] if volumes else 64)
        else:
            pan_row[c] = 32 | 128  # disabled
            vol_row[c] = 64
    head += pan_row + vol_row
    assert len(head) == 0xC0
    head += order_bytes
    table_at = len(head)
    count = len(instruments) + len(samples) + len(patterns)
    head += b'\0' * (4 * count)
    for plugin in plugins:
        head += plugin_chunk(plugin)

    body = bytearray()
    base = len(head)
    offsets = []
    for ins in instruments:
        offsets.append(base + len(body))
        body += _instrument_bytes(ins)
    sample_header_at = []
    for s in samples:
        sample_header_at.append(base + len(body))
        body += b'\0' * 80
    for p in patterns:
        packed = p.pack()
        offsets_p = base + len(body)
        body += struct.pack('<HH', len(packed), p.rows) + b'\0' * 4 + packed
        offsets.append(offsets_p)
    for s, at in zip(samples, sample_header_at):
        data_at = base + len(body)
        body += struct.pack('<%dh' % len(s.pcm), *s.pcm)
        rel = at - base
        body[rel:rel + 80] = _sample_header(s, data_at)
    # The offset table: instruments, samples, then patterns.
    table = offsets[:len(instruments)] + sample_header_at + offsets[len(instruments):]
    for i, value in enumerate(table):
        struct.pack_into('<I', head, table_at + 4 * i, value)
    return bytes(head + body)
