"""Ardour 7 (Debian's `ardour`) driven headless: a private HOME and plug-in path, a session on
the Dummy backend with one track holding the plug-in, a clip placed on the track, an offline
export of the master bus, a real-time roll that is saved, and the plug-in's state read back from
the saved session. Needs no display, no sound card and no network."""
import array
import base64
import os
import re
import struct
import subprocess
import time
import xml.etree.ElementTree as ET
from pathlib import Path

HERE = Path(__file__).resolve().parent
SUPERCLOCK = 282240000  # Ardour 7's time base, ticks per second
ARDOUR_LIB = Path("/usr/lib/ardour7")


class Failure(Exception):
    pass


def read_wav(path):
    """(rate, channels): a WAV's samples as one float array per channel (PCM 16/24/32, float 32)."""
    data = Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure(f"{path} is not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
            if fmt[0] == 0xFFFE:
                fmt = (struct.unpack("<H", data[pos + 32:pos + 34])[0],) + fmt[1:]
        elif cid == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise Failure(f"{path} has no fmt or data chunk")
    tag, count, rate, _, _, bits = fmt
    width = bits // 8
    frames = len(body) // (width * count)
    if tag == 3 and bits == 32:
        flat = array.array("f")
        flat.frombytes(body[:frames * 4 * count])
    elif tag == 1 and bits in (16, 24, 32):
        scale = 1.0 / (1 << (bits - 1))
        flat = array.array("f", (int.from_bytes(body[i:i + width], "little", signed=True) * scale
                                 for i in range(0, frames * width * count, width)))
    else:
        raise Failure(f"{path}: format {tag} with {bits} bits is not read here")
    return rate, [flat[c::count] for c in range(count)]


def write_float_wav(path, rate, channels):
    count, frames = len(channels), len(channels[0])
    flat = array.array("f", bytes(4 * count * frames))
    for c, samples in enumerate(channels):
        flat[c::count] = samples
    body = flat.tobytes()
    riff = (b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 3, count, rate, rate * 4 * count, 4 * count, 32)
            + struct.pack("<4sII", b"fact", 4, frames) + b"data" + struct.pack("<I", len(body)) + body)
    Path(path).write_bytes(b"RIFF" + struct.pack("<I", len(riff)) + riff)


def juce_base64(text):
    """Bytes of the framework's own base-64 form, "SIZE.CHARS" (LSB-first, its own alphabet)."""
    size, chars = text.split(".", 1)
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    value = 0
    for i, c in enumerate(chars):
        value |= alphabet.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def processor_state(blob):
    """The processor's own saved state (the framework's binary-wrapped XML) inside a host's blob."""
    i = blob.find(b"VC2!")
    if i < 0:
        return None
    size = struct.unpack("<I", blob[i + 4:i + 8])[0]
    return blob[i:i + 8 + size]


class Ardour:
    """One session in WORK for one bundle; every command's output goes to WORK/log.txt. All
    commands together get BUDGET seconds, each its own share at most."""

    def __init__(self, bundle, work, rate, channels, budget=100):
        self.deadline = time.monotonic() + budget
        self.bundle, self.work, self.rate, self.channels = Path(bundle).resolve(), Path(work), rate, channels
        self.kind = {".vst3": "VST3", ".lv2": "LV2"}.get(self.bundle.suffix)
        if self.kind is None or not self.bundle.is_dir():
            raise Failure(f"{bundle} is not a .vst3 or .lv2 bundle")
        self.log = self.work / "log.txt"
        plugins, home = self.work / "plugins", self.work / "home"
        plugins.mkdir(parents=True)
        home.mkdir()
        (plugins / self.bundle.name).symlink_to(self.bundle)
        self.linked = plugins / self.bundle.name
        # Only this bundle is visible, and nothing of the user's own set-up.
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "JACK_DEFAULT_SERVER")}
        self.env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
                        VST3_PATH=str(plugins if self.kind == "VST3" else self.work / "none"),
                        LV2_PATH=str(plugins if self.kind == "LV2" else self.work / "none"))
        self.session = self.work / "session"
        self.name = "check"

    def run(self, command, timeout, env=None):
        started = time.monotonic()
        timeout = max(1, min(timeout, int(self.deadline - started)))
        try:
            done = subprocess.run([str(c) for c in command], env=env or self.env, capture_output=True, text=True,
                                  timeout=timeout, cwd=self.work)
        except subprocess.TimeoutExpired as e:
            self._note(command, (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or ""),
                       f"timed out after {timeout} s")
            raise Failure(f"{Path(command[0]).name} did not finish within {timeout} s (log: {self.log})")
        self._note(command, done.stdout + done.stderr, f"exit {done.returncode}, {time.monotonic() - started:.1f} s")
        errors = [line for line in done.stdout.splitlines() if line.startswith("ERROR")]
        if done.returncode != 0 or errors:
            raise Failure(f"{Path(command[0]).name} failed: {'; '.join(errors) or 'exit %d' % done.returncode} (log: {self.log})")
        return done.stdout

    def _note(self, command, output, outcome):
        with open(self.log, "a") as f:
            f.write("$ " + " ".join(map(str, command)) + "\n" + output + f"\n[{outcome}]\n")

    def plugin_id(self):
        if self.kind == "LV2":
            found = re.search(r"<([^>]+)>\s*a\s+lv2:Plugin", (self.bundle / "manifest.ttl").read_text())
            if not found:
                raise Failure(f"no lv2:Plugin in {self.bundle}/manifest.ttl")
            return found.group(1)
        scanner = ARDOUR_LIB / "ardour-vst3-scanner"
        self.run([scanner, "-f", self.linked], 60,
                 dict(self.env, LD_LIBRARY_PATH=":".join(filter(None, [str(ARDOUR_LIB), self.env.get("LD_LIBRARY_PATH")]))))
        caches = list((self.work / "home/.cache/ardour7/vst").glob("*.v3i"))
        # Ardour trusts a scan only when it is newer than the module, to the second.
        newest = max(f.stat().st_mtime for f in self.linked.rglob("*") if f.is_file())
        for cache in caches:
            os.utime(cache, (max(newest + 2, time.time()),) * 2)
        found = re.search(r'uid="([0-9A-Fa-f]+)"', caches[0].read_text()) if caches else None
        if not found:
            raise Failure(f"Ardour's VST3 scanner found no plug-in in {self.bundle} (log: {self.log})")
        return found.group(1)

    def make_session(self, clip, knob):
        """A session at KNOB with CLIP (a float WAV at the session's rate) placed on the track."""
        said = self.run(["ardour7-lua", "--", HERE / "make-session.lua", self.session, self.name, self.rate, self.channels,
                         self.kind, self.plugin_id(), knob], 120)
        engine, plugin = re.search(r"^ENGINE .* block (\d+)$", said, re.M), re.search(r"^PLUGIN .* latency (\d+)$", said, re.M)
        if not (engine and plugin):
            raise Failure(f"make-session.lua did not report the engine's block size and the plug-in's latency (log: {self.log})")
        self.block, self.latency = int(engine.group(1)), int(plugin.group(1))
        self._place(clip)

    def _place(self, clip):
        # What an import with "copy files" leaves: one mono float WAV per channel in the session's
        # audio folder, a whole-file region, the same region on the track's playlist at 0 with no
        # fades, and the session range over the clip.
        rate, channels = read_wav(clip)
        if rate != self.rate or len(channels) != self.channels:
            raise Failure(f"{clip}: {rate} Hz, {len(channels)} channels; the session is {self.rate} Hz, {self.channels}")
        frames = len(channels[0])
        session = self.session / f"{self.name}.ardour"
        tree = ET.parse(session)
        root = tree.getroot()
        # Sources are looked for under the interchange folder named after the session folder.
        folders = [p for p in (self.session / "interchange").iterdir() if p.is_dir()]
        if len(folders) != 1:
            raise Failure(f"{self.session}/interchange holds {len(folders)} folders, not one")
        audio = folders[0] / "audiofiles"
        audio.mkdir(parents=True, exist_ok=True)
        ids = [int(root.get("id-counter"))]

        def new_id():
            ids[0] += 1
            return str(ids[0])

        names = [f"clip%{'LR'[c]}.wav" for c in range(self.channels)] if self.channels == 2 else ["clip.wav"]
        sources = []
        stamp = str(int(time.time()))
        for name, samples in zip(names, channels):
            write_float_wav(audio / name, rate, [samples])
            sources.append(new_id())
            ET.SubElement(root.find("Sources"), "Source", {
                "name": name, "type": "audio", "flags": "", "id": sources[-1], "timestamp": stamp,
                "natural-position": "a0", "channel": "0", "gain": "1"})
        if SUPERCLOCK % rate:
            raise Failure(f"{rate} Hz does not divide Ardour's time base")
        span = f"a{frames * (SUPERCLOCK // rate)}"

        def region(whole):
            attributes = {
                "name": "clip" if whole else "clip.1", "id": new_id(), "type": "audio", "channels": str(self.channels),
                "whole-file": "1" if whole else "0", "import": "1", "external": "0", "muted": "0", "opaque": "1",
                "locked": "0", "video-locked": "0", "automatic": "0", "hidden": "0", "position-locked": "0",
                "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "valid-transients": "0",
                "start": "a0", "length": f"{span}@a0", "sync-position": "a0", "ancestral-start": "a0",
                "ancestral-length": "a0@a0", "stretch": "1", "shift": "1", "layering-index": "0", "tags": "",
                "contents": "0", "envelope-active": "0", "default-fade-in": "0", "default-fade-out": "0",
                "fade-in-active": "0", "fade-out-active": "0", "scale-amplitude": "1", "first-edit": "nothing"}
            for i, source in enumerate(sources):
                attributes[f"source-{i}"] = attributes[f"master-source-{i}"] = source
            return attributes

        ET.SubElement(root.find("Regions"), "Region", region(True))
        track = next(r for r in root.iter("Route") if r.get("audio-playlist"))
        playlist = next(p for p in root.find("Playlists") if p.get("id") == track.get("audio-playlist"))
        ET.SubElement(ET.SubElement(playlist, "Region", region(False)), "Envelope", {"default": "yes"})
        locations = root.find("Locations")
        for location in list(locations):
            if "IsSessionRange" in location.get("flags", ""):
                locations.remove(location)
        ET.SubElement(locations, "Location", {"id": new_id(), "name": "session", "start": "a0", "end": span,
                                              "flags": "IsSessionRange", "locked": "0", "timestamp": stamp, "cue": "0"})
        root.set("id-counter", str(ids[0] + 1))
        tree.write(session, encoding="UTF-8", xml_declaration=True)
        self.frames = frames

    # Before an export plays the session, Ardour runs the plug-in through silence: whole engine
    # cycles while the export is set up (7 for the VST3 and 9 for the LV2 here, run after run,
    # though nothing promises that), then its export pre-roll of 2 s, and the track feeds the
    # session's first sample the plug-in's latency early. These are the lengths of silence that
    # can come before the session's first sample, shortest first.
    EXPORT_PREROLL_SECONDS = 2.0
    SETUP_CYCLES = 32

    def roll_ins(self):
        first = round(self.EXPORT_PREROLL_SECONDS * self.rate) - self.latency
        return [first + n * self.block for n in range(self.SETUP_CYCLES)]

    def export(self, out):
        """The session range of the master bus, offline, as a float WAV with the track's channels."""
        raw = self.work / "export.wav"
        raw.unlink(missing_ok=True)
        self.run(["ardour7-export", "-b", "float", "-o", raw, self.session, self.name], 60 + 4 * self.frames // self.rate)
        if not raw.exists():
            raise Failure(f"ardour7-export wrote nothing (log: {self.log})")
        rate, channels = read_wav(raw)
        # The master is stereo; a mono track's unpanned channel arrives on the left.
        write_float_wav(out, rate, channels[:self.channels])

    def roll_and_save(self):
        """Plays the session through in real time, then saves it with what the plug-in learned."""
        seconds = self.frames / self.rate
        self.run(["ardour7-lua", "--", HERE / "roll-and-save.lua", self.session, self.name, self.frames, int(seconds * 2 + 10)],
                 int(seconds * 3 + 60))

    def saved_state(self):
        """The processor's state as the saved session holds it."""
        text = (self.session / f"{self.name}.ardour").read_text()
        if self.kind == "VST3":
            blobs = [base64.b64decode(c.strip()) for c in re.findall(r"<chunk>([^<]+)</chunk>", text)]
        else:
            # The session names the folder of the LV2 state it saved last; the framework stores its
            # state there as a string in its own base 64.
            blobs = [juce_base64(m) for folder in re.findall(r'<lv2 [^>]*state-dir="([^"]+)"', text)
                     for f in (self.session / "plugins").glob(f"*/{folder}/state.ttl")
                     for m in re.findall(r'"(\d+\.[.A-Za-z0-9+]+)"', f.read_text())]
        states = [s for s in map(processor_state, blobs) if s]
        if not states:
            raise Failure(f"the saved session holds no {self.kind} state of the plug-in (session: {self.session})")
        return states[-1]
