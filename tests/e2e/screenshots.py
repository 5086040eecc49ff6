"""Screenshots of a demo's picture: the layer that stamps each frame's time into it
(add_clock), a screenshot read as the demo's letterboxed picture (Screenshot), screenshots
taken through a whole run (Shooter, play) and the frames they show in time order
(stamped_frames)."""

import os
import subprocess
import threading
import time
import xml.etree.ElementTree as ElementTree


CLOCK_BITS = 18  # milliseconds, up to 262 s
CLOCK_BLOCKS = 2 * CLOCK_BITS  # the time, then its complement, most significant bit first
CLOCK_BAND = 1.0 / 80.0  # each band's share of the picture's height
CLOCK_FILE = "e2e-clock.fx"
CLOCK_SHADER = """/*
The picture as it is, with the frame's time in milliseconds as blocks of black (0) and
white (1) in a band at its top and one at its bottom: %(bits)d bits of the time, then
the same bits inverted, most significant first, across the width. Plain arithmetic, no
branch and no integer operation, so that Wine's own HLSL compiler takes it too.
<metadata>
  <input>texPicture</input>
  <input>fStamp</input>
  <passes>
    <pass name="stamp" vs="vs_main" ps="ps_main">
      <depth read="false" write="false"/>
      <rasterizer cullMode="none"/>
      <blend renderTarget="0" enabled="false"/>
    </pass>
  </passes>
</metadata>
*/

Texture2D texPicture;

cbuffer constants
{
    float fRenderTime;
    float fStamp;
};

struct VS_INPUT { float3 Pos : POSITION; float2 Tex : TEXCOORD; };
struct VS_OUTPUT { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };

VS_OUTPUT vs_main(VS_INPUT In)
{
    VS_OUTPUT Out;
    Out.Pos = float4(In.Pos, 1);
    Out.Tex = In.Tex;
    return Out;
}

float4 ps_main(VS_OUTPUT In) : SV_TARGET
{
    float4 picture = texPicture.Load(int3(In.Pos.xy, 0));
    float band = saturate(floor(In.Tex.y + %(band)r) + floor(1.0 + %(band)r - In.Tex.y));
    float block = min(floor(In.Tex.x * %(blocks)d.0), %(last)d.0);
    float second = floor((block + 0.5) / %(bits)d.0);
    float ms = floor(max(fRenderTime, 0.0) * 1000.0 + 0.5);
    float code = ms + second * (%(mask)d.0 - 2.0 * ms);
    float above = floor((code + 0.5) / pow(2.0, %(bits)d.0 - 1.0 - (block - %(bits)d.0 * second)));
    float bit = (above - 2.0 * floor(above * 0.5)) * fStamp;
    return lerp(picture, float4(bit, bit, bit, 1), band);
}
""" % {"bits": CLOCK_BITS, "blocks": CLOCK_BLOCKS, "last": CLOCK_BLOCKS - 1, "mask": (1 << CLOCK_BITS) - 1,
       "band": CLOCK_BAND}


def add_clock(description):
    """Rewrites the staged description so that its graph's output node shows the picture
    through one more Layer2D that stamps each frame's time into it (CLOCK_SHADER, written
    beside the description). The stamp's "fStamp" is animated over any demo's length, so
    the layer renders, and its input is lent by the render-target pool, every frame."""
    tree = ElementTree.parse(description)
    graph = tree.getroot().find("compositing").find("graph")
    nodes = graph.findall("node")
    output = next(node for node in nodes if node.get("type") == "output")
    feeding = [c for c in graph.findall("connection") if c.get("target") == output.get("id")]
    assert len(feeding) == 1, f"{description}: the output node is fed {len(feeding)} times"
    free = max(int(node.get("id")) for node in nodes) + 1
    shader_id, clock_id = str(free), str(free + 1)

    shader = ElementTree.Element("node", id=shader_id, type="resource", name="e2e clock shader")
    ElementTree.SubElement(shader, "file", type="effect", path=CLOCK_FILE)
    clock = ElementTree.Element("node", id=clock_id, type="effect", name="e2e clock")
    effect = ElementTree.SubElement(clock, "effect", type="Layer2D")
    parameter = ElementTree.SubElement(effect, "parameter", name="fStamp")
    clip = ElementTree.SubElement(ElementTree.SubElement(parameter, "value", type="spline"), "clip",
                                  start="0", length="3600")
    ElementTree.SubElement(clip, "key", time="0", interpolation="hold", value="1")
    ElementTree.SubElement(clip, "key", time="3600", interpolation="hold", value="1")
    at = list(graph).index(output)
    graph.insert(at, clock)
    graph.insert(at, shader)

    source = feeding[0].get("source")
    feeding[0].set("source", clock_id)
    ElementTree.SubElement(graph, "connection", source=shader_id, target=clock_id, slot="Shader")
    ElementTree.SubElement(graph, "connection", source=source, target=clock_id, slot="texPicture")
    tree.write(description, encoding="utf-8", xml_declaration=True)
    with open(os.path.join(os.path.dirname(description), CLOCK_FILE), "w") as f:
        f.write(CLOCK_SHADER)


class Screenshot:
    """The demo's 16:9 picture in a full-screen screenshot (binary PPM), letterboxed. A
    stamped one (a demo staged with add_clock) gives the time of the frame it shows in
    `time` (None when the bands do not read as one time: no demo frame, or a torn one),
    and its checks stay off the bands."""

    def __init__(self, path, stamped=False):
        with open(path, "rb") as f:
            data = f.read()
        fields = data.split(maxsplit=4)
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError(f"{path} is not an 8-bit PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.rgb = fields[4]
        self.picture_height = self.width * 9 // 16
        self.top = (self.height - self.picture_height) // 2
        # Rows of each band and a few more, where scaling may blur its edge.
        self.band = int(self.picture_height * CLOCK_BAND) + 3 if stamped else 0
        self.time = self.read_clock() if stamped else None

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return self.rgb[offset:offset + 3]

    def rows(self, step=1):
        """Rows of the picture (0 at its top) that show the demo, not its clock."""
        return range(self.band, self.picture_height - self.band, step)

    def at(self, u, v):
        """Pixel at picture coordinates: u from the left, v from the bottom, both 0 to 1."""
        x = min(self.width - 1, int(u * self.width))
        row = int((1.0 - v) * self.picture_height)
        if 0 <= row < self.picture_height and row not in self.rows():
            raise AssertionError(f"({u}, {v}) lies on the clock's band")
        y = min(self.height - 1, self.top + row)
        return self.pixel(x, y)

    def read_clock(self):
        """Seconds stamped by the clock layer, or None. Both bands must read the same
        time and its complement, each block clearly black or white at three points."""
        half = int(self.picture_height * CLOCK_BAND) // 2
        times = []
        for row in (half, self.picture_height - 1 - half):
            bits = []
            for block in range(CLOCK_BLOCKS):
                x = int((block + 0.5) * self.width / CLOCK_BLOCKS)
                levels = [level for dx in (-2, 0, 2) for level in self.pixel(x + dx, self.top + row)]
                if all(level >= 200 for level in levels):
                    bits.append(1)
                elif all(level <= 55 for level in levels):
                    bits.append(0)
                else:
                    return None
            code = int("".join(map(str, bits[:CLOCK_BITS])), 2)
            check = int("".join(map(str, bits[CLOCK_BITS:])), 2)
            if code ^ check != (1 << CLOCK_BITS) - 1:
                return None
            times.append(code / 1000.0)
        return times[0] if times[0] == times[1] else None

    def bars_black(self):
        rows = [self.top // 2, self.top + self.picture_height + self.top // 2]
        return all(max(self.pixel(x, y)) <= 8 for y in rows for x in range(0, self.width, 37))

    def mean_brightness(self):
        values = [sum(self.at(u / 40.0, v / 40.0)) / 3.0 for u in range(40) for v in range(40)]
        return sum(values) / len(values)


def stamped_frames(shots):
    """[(demo seconds, path)] of the screenshots (Shooter.shots) that show a stamped
    frame, the first screenshot of each frame, in time order. The demo's clock never runs
    back, so a screenshot taken after another one ended never shows an earlier time."""
    stamped = []
    for when, length, path in shots:
        shown = Screenshot(path, stamped=True).time
        if shown is not None:
            stamped.append((when - length / 2, when + length / 2, shown, path))
    for began, _, shown, path in stamped:
        for _, ended, earlier_shown, earlier in stamped:
            if ended < began and earlier_shown > shown:
                raise AssertionError(f"{path} shows {shown} s after {earlier} showed {earlier_shown} s")
    found = {}
    for _, _, shown, path in sorted(stamped):
        found.setdefault(shown, path)
    return sorted(found.items())


class Shooter(threading.Thread):
    """Screenshots of the display every half second of the run, each with the moment it
    was grabbed (the middle of the capture), uncompressed so that a busy machine takes
    them quickly. Captures start on time while up to three run at once, so that one a
    busy machine holds up for seconds leaves no gap; when all three are busy the next
    waits for one of them. `shots` is in time order once the thread has ended."""

    AT_ONCE = 3

    def __init__(self, folder, seconds, every=0.5):
        super().__init__(daemon=True)
        self.folder, self.seconds, self.every = folder, seconds, every
        self.shots = []  # (run seconds, capture seconds, path)
        self.stop = threading.Event()
        self.start_time = time.monotonic()
        self.lock = threading.Lock()

    def run(self):
        slots = threading.Semaphore(self.AT_ONCE)
        captures = []
        due = 0.3
        while not self.stop.is_set() and due < self.seconds:
            wait = self.start_time + due - time.monotonic()
            if wait > 0 and self.stop.wait(wait):
                break
            while not self.stop.is_set() and not slots.acquire(timeout=0.1):
                pass
            if self.stop.is_set():
                break
            path = os.path.join(self.folder, f"shot-{len(captures):03d}.ppm")
            capture = threading.Thread(target=self.capture, args=(path, slots), daemon=True)
            capture.start()
            captures.append(capture)
            due = max(due + self.every, time.monotonic() - self.start_time)
        for capture in captures:
            capture.join()
        self.shots.sort()

    def capture(self, path, slots):
        try:
            before = time.monotonic()
            done = subprocess.run(["import", "-window", "root", "-depth", "8", f"ppm:{path}"],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
            after = time.monotonic()
            if done.returncode == 0 and os.path.exists(path):
                with self.lock:
                    self.shots.append(((before + after) / 2 - self.start_time, after - before, path))
        except subprocess.TimeoutExpired:
            pass
        finally:
            slots.release()


def play(test, timeout, record_audio=False):
    """Runs the test's demo with its dialog answered and a Shooter over the whole run, so
    that a slow start-up cannot leave the demo's frames between two screenshot times;
    checks that it ended with 0 and no box. Returns the result and Shooter.shots."""
    shooter = Shooter(test.out_dir, timeout)
    shooter.start()
    try:
        result = test.run_brivet(timeout=timeout, answer_dialog="Return", record_audio=record_audio)
    finally:
        shooter.stop.set()
        shooter.join()
    test.assertEqual(result.exit_code, 0, result)
    test.assertEqual(result.boxes, [], result)
    return result, shooter.shots
