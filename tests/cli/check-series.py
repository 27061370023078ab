#!/usr/bin/env python3
"""Runs the series commands (--ptc, --uniformity, --report) of the real
program on simulated frames and reads their output back with Python's own
csv and json modules: the uniformity against its definition worked out here
from the files' bytes, the report's data block against --stats --json, and
a series split across processes by GNU parallel against one process.

    check-series.py PROGRAM WORK_DIR
"""
import array
import csv
import io
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys

program, work = sys.argv[1:3]
ROWS = 1504
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args, env=None):
    return subprocess.run([program, *args], capture_output=True, env=env)


def write_levels(path, levels):
    a = array.array("H", levels)
    if sys.byteorder != "little":
        a.byteswap()
    with open(path, "wb") as f:
        f.write(a.tobytes())


def read_levels(path):
    a = array.array("H")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return a


# A small sensor: an offset per pixel (DSNU 2 DN), a gain per pixel (PRNU
# 1 %), K = 0.25 DN per electron, read noise 3 DN, clipped to 12 bits; the
# shot noise as its normal approximation, which is all these checks need.
WIDTH = 32
rng = random.Random(25)
offsets = [rng.gauss(100, 2) for _ in range(WIDTH * ROWS)]
gains = [rng.gauss(1, 0.01) for _ in range(WIDTH * ROWS)]


def frame(electrons):
    out = []
    for o, g in zip(offsets, gains):
        e = electrons * g
        e = e + math.sqrt(e) * rng.gauss(0, 1) if e > 0 else 0
        out.append(min(4095, max(0, round(o + 0.25 * e + rng.gauss(0, 3)))))
    return out


if os.path.isdir(work):
    shutil.rmtree(work)
os.makedirs(work)
series = []
for i in range(10):
    for side in "ab":
        path = os.path.join(work, "f%02d%s.raw" % (i, side))
        write_levels(path, frame(16000 * i / 9))
        series.append(path)
env = dict(os.environ)
env.pop("DISPLAY", None)

# --ptc: the figures of the sensor, the rows and the summary.
p = run("--ptc", os.path.join(work, "pairs.csv"), "--max-level", "4095", *series, env=env)
check(p.returncode == 0, "--ptc failed: %r" % p.stderr)
summary = list(csv.DictReader(io.StringIO(p.stdout.decode())))
check(len(summary) == 1, "--ptc prints one summary record")
if summary:
    s = summary[0]
    header = p.stdout.decode().split("\n")[0]
    check(header.startswith("pairs,gain_dn_per_electron,read_noise_dn,read_noise_electrons,"
                            "dsnu_dn,prnu_percent,full_well_electrons,dynamic_range_db"),
          "--ptc summary header: " + header)
    check(abs(float(s["gain_dn_per_electron"]) - 0.25) < 0.02 * 0.25, "gain %s" % s)
    check(abs(float(s["read_noise_electrons"]) - 12) < 0.03 * 12, "read noise %s" % s)
    check(abs(float(s["dsnu_dn"]) - 2) < 0.05 * 2, "DSNU %s" % s)
    check(s["linearity_error_percent"] == "", "no linearity without exposures")
with open(os.path.join(work, "pairs.csv"), newline="") as f:
    rows = list(csv.DictReader(f))
check(len(rows) == 10 and rows[0]["pair"] == "0", "--ptc writes one row per pair")
# The formulas of the pair, worked here from the bytes of pair 3.
a, b = read_levels(series[6]), read_levels(series[7])
n = len(a)
mu = (sum(a) + sum(b)) / (2 * n)
var = sum((x - y) ** 2 for x, y in zip(a, b)) / (2 * n) - ((sum(a) - sum(b)) / n) ** 2 / 2
check(abs(float(rows[3]["mean"]) - mu) < 1e-9 * mu, "pair 3 mean %s vs %r" % (rows[3]["mean"], mu))
check(abs(float(rows[3]["variance"]) - var) < 1e-9 * var,
      "pair 3 variance %s vs %r" % (rows[3]["variance"], var))

for args, status, reason in [
    (series[:5], 2, "pairs of frames"),
    (series[:3], 2, "at least four"),
    (series[:2] + [series[2], os.path.join(work, "narrow.raw")], 1, "differ in size"),
    (series[:2] + series[:2], 1, "no pair above dark"),
]:
    write_levels(os.path.join(work, "narrow.raw"), [100] * (31 * ROWS))
    p = run("--ptc", os.path.join(work, "bad.csv"), *args, env=env)
    check(p.returncode == status and reason in p.stderr.decode(),
          "--ptc error %r: status %d, %r" % (reason, p.returncode, p.stderr))
    check(not os.path.exists(os.path.join(work, "bad.csv")), "a failed --ptc writes nothing")


# --uniformity against the definition: tiles from the top-left inside the
# border, partial ones left out, the SD with n - 1, the characteristic value
# the mean over the tiles; the doubles formed in the program's order, so
# the figures must agree exactly.
def uniformity(levels, width, tile, border):
    x0, y0 = border, border
    tx, ty = (width - 2 * border) // tile, (ROWS - 2 * border) // tile
    tiles = []
    for j in range(ty):
        for i in range(tx):
            v = [levels[(y0 + j * tile + y) * width + x0 + i * tile + x]
                 for y in range(tile) for x in range(tile)]
            count = len(v)
            s, q = sum(v), sum(x * x for x in v)
            sd = math.sqrt(float(q * count - s * s) / (float(count) * float(count - 1)))
            tiles.append((s / count, sd, s / count / sd if sd > 0 else None))
    figures = {}
    for k, name in enumerate(["signal", "noise", "snr"]):
        values = [t[k] for t in tiles]
        total = 0.0
        for v in values:
            total += v
        mean = total / len(values)
        largest = 0.0
        for j in range(ty):
            for i in range(tx):
                around = [values[jj * tx + ii] for ii, jj in
                          [(i - 1, j), (i + 1, j), (i, j - 1), (i, j + 1)]
                          if 0 <= ii < tx and 0 <= jj < ty]
                largest = max(largest, abs(values[j * tx + i] - sum(around) / len(around)))
        figures[name] = (mean, (max(values) - min(values)) / mean, largest / mean)
    return tx, ty, figures


# A flat field of 64 columns with a slope and noise: three tiles across
# (a part tile of 6 columns left out) and 93 down.
FLAT_WIDTH = 64
flat = os.path.join(work, "flat.raw")
flat_levels = [1000 + x + y // 100 + rng.randint(0, 40) for y in range(ROWS)
               for x in range(FLAT_WIDTH)]
write_levels(flat, flat_levels)
tx, ty, figures = uniformity(flat_levels, FLAT_WIDTH, 16, 5)
p = run("--uniformity", "--tile", "16", "--border", "5", "--json", flat, env=env)
check(p.returncode == 0, "--uniformity failed: %r" % p.stderr)
record = json.loads(p.stdout.decode())
check((record["tiles_x"], record["tiles_y"]) == (tx, ty) == (3, 93), "tiles %r" % record)
for name, (mean, glob, local) in figures.items():
    check(record[name + "_mean"] == mean and record[name + "_global"] == glob and
          record[name + "_local"] == local,
          "%s: %r vs %r" % (name, [record[name + s] for s in ("_mean", "_global", "_local")],
                            (mean, glob, local)))

# --report: self-contained, plots, the data block equal to --stats --json.
report = os.path.join(work, "one.html")
p = run("--report", report, "--max-level", "4095", *series, env=env)
check(p.returncode == 0, "--report failed: %r" % p.stderr)
check(p.stderr == b"", "no progress line when stderr is not a terminal: %r" % p.stderr)
with open(report, encoding="utf-8") as f:
    html = f.read()


def data_block(text):
    m = re.search(r'<script type="application/json" id="report-data">(.*?)</script>', text, re.S)
    return json.loads(m.group(1)) if m else None


one = data_block(html)
stats = [json.loads(line) for line in run("--stats", "--json", *series, env=env).stdout.splitlines()]
check(one is not None and one["frames"] == stats, "the data block's frames are --stats --json")
check(len(re.findall(r"<svg\b", html)) >= 3, "at least three inline SVG plots")
check(not re.search(r"(src|href)\s*=\s*[\"'](?!data:)", html) and "http" not in html and
      "<link" not in html, "no outside reference")
check(one is not None and one["photon_transfer"] is not None, "the series' photon transfer")

# The same series split across four processes by GNU parallel, as across
# machines: --stats records of chunks of frames, --ptc rows of alternate
# pairs beside the dark pair, read back by --report --records.
stats_records = os.path.join(work, "stats.jsonl")
with open(stats_records, "wb") as out:
    subprocess.run(["parallel", "-j4", "-N5", program, "--stats", "--json", ":::"] + series,
                   stdout=out, check=True, env=env)
pairs_of = [series[2 * i: 2 * i + 2] for i in range(1, 10)]
groups = sum((sum(pairs_of[k::3], []) for k in range(3)), [])
subprocess.run(["parallel", "-j3", "-N6", program, "--ptc", work + "/part{#}.jsonl", "--json",
                "--max-level", "4095", *series[:2], "{}", ":::"] + groups,
               stdout=subprocess.DEVNULL, check=True, env=env)
parts = sorted(os.path.join(work, f) for f in os.listdir(work) if f.startswith("part"))
check(len(parts) == 3, "three --ptc parts")
records = sum((["--records", part] for part in parts), ["--records", stats_records])
split = os.path.join(work, "split.html")
# The frames are gone: the page is made of the records alone.
for path in series:
    os.rename(path, path + ".away")
p = run("--report", split, "--max-level", "4095", *records, *series, env=env)
check(p.returncode == 0, "--report --records failed: %r" % p.stderr)
with open(split, encoding="utf-8") as f:
    two = data_block(f.read())
check(two is not None and two["frames"] == one["frames"], "split frames equal one process's")
check(two is not None and two["photon_transfer"] == one["photon_transfer"],
      "split photon transfer equals one process's")

for f in failures:
    print("FAIL:", f)
print("%d checks failed" % len(failures))
sys.exit(1 if failures else 0)
