#!/usr/bin/env python3
"""Runs the program's --stats over a table of files and reads the records
back with Python's own csv and json modules; every expected value is worked
out here from the file's bytes, independently of the program.

    check-records.py PROGRAM MAKE_RAW WORK_DIR
"""
import array
import csv
import decimal
import fractions
import io
import json
import math
import os
import shutil
import stat
import subprocess
import sys
import time

program, make_raw, work = sys.argv[1:4]
FIELDS = ["path", "pixels", "width", "height", "min", "mid", "max", "threshold_min",
          "threshold_max", "threshold_wide", "zero_pixels", "saturated_pixels", "error",
          "mean", "sd"]
REGION_FIELDS = ["region_x", "region_y", "region_width", "region_height", "region_n",
                 "region_mean", "region_sd", "region_min", "region_max", "region_median",
                 "region_snr"]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def levels_of(data):
    a = array.array("H")
    a.frombytes(data[: len(data) // 2 * 2])
    if sys.byteorder != "little":
        a.byteswap()
    return a


def write_levels(name, levels, extra=b""):
    a = array.array("H", levels)
    if sys.byteorder != "little":
        a.byteswap()
    with open(name, "wb") as f:
        f.write(a.tobytes() + extra)


# The threshold window as the statistics box gives it: the peak above the
# darkest tenth, and two walks that stop at the first count not above it.
def detect(hist, top):
    start = top // 10
    best, peak = 0, 0
    for level in range(start, top):
        if hist[level] > best:
            best, peak = hist[level], level
    if peak <= 1:
        return None
    low = peak
    while True:
        low -= 1
        if hist[low] <= start or low == start or low == 0:
            break
    high = peak
    while True:
        high += 1
        if high > 65534 or hist[high] <= start or high == 65534:
            break
    return low, high, high - low


def expected(path):
    """The record's fields as text, as the CSV holds them."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except IsADirectoryError:
        return None, "not a regular file"
    except FileNotFoundError:
        return None, "cannot open: No such file or directory"
    levels = levels_of(data)
    n = len(levels)
    if n == 0:
        return {"pixels": 0, "width": 0, "height": 1504, "min": 0, "mid": 0, "max": 0,
                "window": None, "zero": 0, "saturated": 0, "levels": levels}, ""
    hist = [0] * 65536
    for v in levels:
        hist[v] += 1
    lo, hi = min(levels), max(levels)
    return {"pixels": n, "width": n // 1504, "height": 1504, "min": lo, "mid": (lo + hi) // 2,
            "max": hi, "window": detect(hist, hi), "zero": hist[0], "saturated": hist[65535],
            "levels": levels}, ""


decimal.getcontext().prec = 60


def measure(levels, width, x, y, w, h):
    """n, mean, SD, min, max, median of the region as exact as Python can:
    mean and SD from the exact sums, correctly rounded; the median the
    smallest level whose cumulative count exceeds n / 2."""
    values = sorted(levels[row * width + col] for row in range(y, y + h)
                    for col in range(x, x + w))
    n = len(values)
    if n == 0:
        return None
    s, ss = sum(values), sum(v * v for v in values)
    var = fractions.Fraction(ss * n - s * s, n * (n - 1)) if n > 1 else fractions.Fraction(0)
    sd = float((decimal.Decimal(var.numerator) / decimal.Decimal(var.denominator)).sqrt())
    return {"n": n, "mean": float(fractions.Fraction(s, n)), "sd": sd, "min": values[0],
            "max": values[-1], "median": values[n // 2]}


def whole(facts):
    width = facts["width"]
    return measure(facts["levels"], width, 0, 0, width, 1504) if width else None


def shortest(x):
    """The shortest fixed-notation text that reads back to x, as the records
    write every figure (900.0 is 900)."""
    text = format(decimal.Decimal(repr(x)), "f")
    return text[:-2] if text.endswith(".0") else text


def check_figure(text, want, what, ulps=0):
    """The field must be the shortest text of a double within `ulps` units in
    the last place of the exact figure (SD and SNR pass through a square root
    and a division of doubles; the mean is exact)."""
    try:
        got = float(text)
    except (TypeError, ValueError):
        check(False, f"{what}: {text!r} is no number, want {want!r}")
        return
    check(abs(got - want) <= ulps * math.ulp(want) and str(text) == shortest(got),
          f"{what}: {text!r}, want {shortest(want)!r}")


def as_fields(path):
    facts, error = expected(path)
    if facts is None:
        return [path] + [""] * 11 + [error, "", ""]
    window = facts["window"]
    w = [str(x) for x in window] if window else ["", "", ""]
    return ([path] + [str(facts[k]) for k in ("pixels", "width", "height", "min", "mid", "max")]
            + w + [str(facts["zero"]), str(facts["saturated"]), ""] + ["", ""])


def check_whole(got, path, what):
    facts, _ = expected(path)
    stats = whole(facts) if facts else None
    if stats is None:
        check(got == ["", ""] or got == [None, None], f"{what}: mean and sd {got}, want none")
        return
    check_figure(got[0], stats["mean"], f"{what} mean")
    check_figure(got[1], stats["sd"], f"{what} sd", ulps=2)


def run(*args, extra_env=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)  # the command line must not need a display
    env.update(extra_env or {})
    return subprocess.run([program, *args], capture_output=True, env=env, cwd=work)


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
subprocess.run([make_raw, "--width", "120", "--seed", "3", "good.raw"], check=True)
subprocess.run([make_raw, "--width", "64", "--bits", "16", "--seed", "9", "wide-range.raw"],
               check=True)
open("empty.raw", "wb").close()
# Ten rows and seven pixels more, an odd trailing byte, and pixels at 0 and
# at 65535 (which has no histogram bin) inside and beyond the last row.
odd = [(i * 37) % 5000 + 600 for i in range(1504 * 10 + 7)]
odd[3], odd[4], odd[-1], odd[-2] = 0, 65535, 65535, 0
write_levels("odd.raw", odd, extra=b"\x7f")
write_levels("flat.raw", [700] * (1504 * 3))  # no usable peak: no window
os.mkdir("folder.raw")
names = ["comma,name.raw", 'quote"name.raw', "new\nline.raw", "zähne ü.raw"]
for i, name in enumerate(names):
    write_levels(name, [(k * (i + 3)) % 3000 + 100 for k in range(1504 * 4)])
files = (["good.raw", "empty.raw", "odd.raw", "missing.raw", "flat.raw", "folder.raw",
          "wide-range.raw"] + names + ["good.raw"])
want = [as_fields(p) for p in files]
check(any(row[7] for row in want) and any(not row[7] and not row[12] for row in want),
      "the table should hold files with and without a threshold window")

csv_runs = {}
for jobs in ("1", "8"):
    r = run("--stats", "-j", jobs, *files)
    check(r.returncode == 1, f"-j {jobs}: exit status {r.returncode}, not 1 with failed files")
    csv_runs[jobs] = r.stdout
    rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8"), newline="")))
    check(rows[0] == FIELDS, f"header row: {rows[0]}")
    check(len(rows) == len(files) + 1, f"{len(rows) - 1} records for {len(files)} files")
    for got, exp, path in zip(rows[1:], want, files):
        check(got[:13] == exp[:13] and len(got) == 15,
              f"-j {jobs} CSV record\n  got  {got}\n  want {exp}")
        check_whole(got[13:15], path, f"-j {jobs} CSV {path!r}")
check(csv_runs["1"] == csv_runs["8"], "-j 1 and -j 8 give different output")

r = run("--stats", "--json", "-j", "3", *files)
check(r.returncode == 1, f"--json: exit status {r.returncode}")
lines = r.stdout.decode("utf-8").splitlines()
check(len(lines) == len(files), f"{len(lines)} JSON lines for {len(files)} files")
for line, exp in zip(lines, want):
    record = json.loads(line)
    check(list(record) == FIELDS, f"JSON keys {list(record)}")
    # The figures as the text gave them, to check they are the shortest.
    as_text = json.loads(line, parse_float=str, parse_int=str)
    check_whole([as_text.get("mean"), as_text.get("sd")], exp[0], f"JSON {exp[0]!r}")
    for key, text in zip(FIELDS[:13], exp):
        value = record.get(key)
        if key in ("path", "error"):
            ok = value == (text if text or key == "path" else None)
        else:
            ok = value == (int(text) if text else None) and not isinstance(value, bool)
        check(ok, f"JSON {key} of {exp[0]!r}: {value!r}, want {text!r}")

r = run("--stats", "good.raw", "odd.raw")
check(r.returncode == 0 and r.stderr == b"", f"good files: exit {r.returncode}, {r.stderr!r}")

r = run("--version")
check(r.returncode == 0 and r.stdout == b"dental-raw-viewer 0.1.2.42\n",
      f"--version: {r.returncode} {r.stdout!r}")
r = run("--help")
check(r.returncode == 0 and r.stdout.startswith(b"Usage: ") and r.stderr == b"",
      f"--help: {r.returncode} {r.stdout[:40]!r} {r.stderr!r}")
# A usage error gives its reason and this line, not the whole help.
TRY_HELP = b"\nTry 'dental-raw-viewer --help' for more information.\n"
for bad in (["--frobnicate", "good.raw"], ["--stats"], ["--stats", "-j", "0", "good.raw"],
            ["--export", "x.png", "good.raw", "odd.raw"], ["--json", "good.raw"]):
    r = run(*bad)
    check(r.returncode == 2 and r.stdout == b"" and r.stderr.endswith(TRY_HELP),
          f"{bad}: exit {r.returncode}, stdout {r.stdout[:40]!r}")
check(not os.path.exists("x.png"), "a usage error wrote a file")

for bad in (["--export", "--threshold", "good.raw"],
            ["--export", "a.png", "--export", "b.png", "good.raw"]):
    r = run(*bad)
    check(r.returncode == 2 and r.stderr.endswith(TRY_HELP), f"{bad}: exit {r.returncode}")
check(not os.path.exists("--threshold") and not os.path.exists("a.png"),
      "a usage error wrote a file")

# Help and version to a closed stdout fail, and say so.
for option in ("--help", "--version"):
    r = subprocess.run([program, option], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                       preexec_fn=lambda: os.close(1))
    check(r.returncode == 1 and r.stderr.startswith(b"dental-raw-viewer: cannot write the "),
          f"{option} to a closed stdout: exit {r.returncode}, {r.stderr!r}")

# A FIFO in the export's place is refused and stays a FIFO.
os.mkfifo("fifo.png")
r = run("--export", "fifo.png", "good.raw")
check(r.returncode == 1 and b"not a regular file (a FIFO)" in r.stderr
      and stat.S_ISFIFO(os.lstat("fifo.png").st_mode),
      f"export over a FIFO: exit {r.returncode}, {r.stderr!r}")

# A region, clipped to each file: good.raw is 120 wide, wide-range.raw 64;
# it misses odd.raw (10 wide), and empty.raw has no row at all.
REGION = (30, 700, 100, 200)
region_files = ["good.raw", "wide-range.raw", "odd.raw", "empty.raw", "missing.raw", "flat.raw"]
for fmt in ("csv", "json"):
    r = run("--stats", "--region", ",".join(map(str, REGION)), *(["--json"] if fmt == "json" else []),
            *region_files)
    check(r.returncode == 1, f"--region {fmt}: exit status {r.returncode}, not 1")
    text = r.stdout.decode("utf-8")
    if fmt == "csv":
        rows = list(csv.reader(io.StringIO(text, newline="")))
        check(rows[0] == FIELDS + REGION_FIELDS, f"--region header row: {rows[0]}")
        records = [dict(zip(rows[0], row)) for row in rows[1:]]
    else:
        records = [json.loads(line, parse_float=str, parse_int=str) for line in text.splitlines()]
        check(all(list(rec) == FIELDS + REGION_FIELDS for rec in records),
              f"--region JSON keys {[list(rec) for rec in records][:1]}")
    check(len(records) == len(region_files), f"--region: {len(records)} records")
    for path, rec in zip(region_files, records):
        what = f"--region {fmt} {path}"
        facts, error = expected(path)
        empty = "" if fmt == "csv" else None
        got = [rec.get(k) for k in REGION_FIELDS]
        if facts is None:
            check(rec.get("error") == error and got == [empty] * 11, f"{what}: {rec}")
            continue
        width = facts["width"]
        x0, y0 = max(REGION[0], 0), max(REGION[1], 0)
        x1, y1 = min(REGION[0] + REGION[2], width), min(REGION[1] + REGION[3], 1504)
        if x0 >= x1 or y0 >= y1:
            check(rec.get("error") in ("the region lies outside the image", "no image")
                  and got == [empty] * 11 and rec.get("pixels") == str(facts["pixels"]),
                  f"{what}: a region outside is the file's error, its facts stay: {rec}")
            continue
        stats = measure(facts["levels"], width, x0, y0, x1 - x0, y1 - y0)
        check(rec.get("error") == empty, f"{what}: error {rec.get('error')!r}")
        check(got[:5] == [str(v) for v in (x0, y0, x1 - x0, y1 - y0, stats["n"])]
              and got[7:10] == [str(stats[k]) for k in ("min", "max", "median")],
              f"{what}: {got}, want {x0, y0, x1 - x0, y1 - y0} {stats}")
        check_figure(got[5], stats["mean"], f"{what} region_mean")
        check_figure(got[6], stats["sd"], f"{what} region_sd", ulps=2)
        if stats["sd"] == 0:
            check(got[10] == empty, f"{what}: region_snr {got[10]!r} with an SD of 0")
        else:
            check_figure(got[10], stats["mean"] / stats["sd"], f"{what} region_snr", ulps=4)

# Names that are not UTF-8 come back byte for byte: from "path_bytes" in
# JSON, from the field itself in CSV.
odd_names = [b"\xff.raw", b"\xfe.raw", b"caf\xe9 \xc3.raw"]
for name in odd_names:
    write_levels(os.fsdecode(name), [900] * (1504 * 2))
r = run("--stats", "--json", "--", *[os.fsdecode(n) for n in odd_names])
records = [json.loads(line) for line in r.stdout.splitlines()]
check([bytes(rec.get("path_bytes", [])) for rec in records] == odd_names,
      f"JSON path_bytes: {[rec.get('path_bytes') for rec in records]}")
check(all(list(rec)[:-1] == FIELDS and rec["pixels"] == 3008 for rec in records),
      "JSON keys of a name that is not UTF-8: the usual ones, then path_bytes")
r = run("--stats", "--", *[os.fsdecode(n) for n in odd_names])
check([line.split(b",")[0] for line in r.stdout.splitlines()[1:]] == odd_names,
      "CSV keeps the bytes of the names")

# The summaries of --noise and --defects keep such names apart the same way,
# each name in a *_bytes key of its own after every other key.
noise_names = [os.fsdecode(n) for n in odd_names[:2]]
r = run("--noise", "--json", "--", *noise_names)
record = json.loads(r.stdout) if r.returncode == 0 else {}
check(list(record)[-2:] == ["path_a_bytes", "path_b_bytes"]
      and [bytes(record[k]) for k in ("path_a_bytes", "path_b_bytes")] == odd_names[:2]
      and record["path_a"] == record["path_b"] == "\ufffd.raw",
      f"--noise --json of two odd names: {r.returncode} {record}")
r = run("--defects", "odd-defects.csv", "--json", "--", noise_names[0])
record = json.loads(r.stdout) if r.returncode == 0 else {}
check(list(record)[-1] == "path_bytes" and bytes(record["path_bytes"]) == odd_names[0],
      f"--defects --json of an odd name: {r.returncode} {record}")
# One pixel has no sample SD: null, not 0.
r = run("--noise", "--json", "--region", "0,0,1,1", *noise_names)
record = json.loads(r.stdout) if r.returncode == 0 else {}
check("sigma_temporal" in record and record["sigma_temporal"] is None and record["n"] == 1,
      f"--noise of one pixel: {r.returncode} {record}")

# Calibration records, worked out here from the definitions: a ramp dark and
# flat of two frames each, a raw frame with a pixel below the dark.
W = 16
def frame(level):
    return [level(i % W, i // W) for i in range(W * 1504)]
write_levels("dark1.raw", frame(lambda x, y: 99 + x))
write_levels("dark2.raw", frame(lambda x, y: 101 + x))
write_levels("flat1.raw", frame(lambda x, y: 1100 + 9 * x))
write_levels("flat2.raw", frame(lambda x, y: 1100 + 9 * x))
raw = frame(lambda x, y: 400 + x + (13 * x + 7 * y) % 500)
raw[5] = 3
write_levels("raw.raw", raw)
m = sum(1000 + 8 * (i % W) for i in range(W * 1504)) / (W * 1504)
corrected = [min(65535, max(0, int((r - (100 + i % W)) * m / (1000 + 8 * (i % W)) + 0.5)))
             for i, r in enumerate(raw)]
cal = ["--dark", "dark1.raw", "--dark", "dark2.raw", "--flat", "flat1.raw", "--flat", "flat2.raw"]
r = run("--stats", *cal, "--kernel", "5", "raw.raw")
rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8"), newline="")))
extra = ["dark_frames", "flat_frames", "clamped_low", "clamped_high", "defect_pixels", "clusters"]
check(r.returncode == 0 and rows[0] == FIELDS + extra, f"corrected --stats header {rows[0]}")
got = dict(zip(rows[0], rows[1]))
check((int(got["min"]), int(got["max"]), int(got["zero_pixels"])) ==
      (min(corrected), max(corrected), corrected.count(0)),
      f"corrected --stats {got}, want min {min(corrected)} max {max(corrected)}")
check([got[k] for k in extra[:4]] == ["2", "2", "1", "0"], f"correction fields {got}")
r = run("--stats", "--json", *cal, "raw.raw", "good.raw")
records = [json.loads(line) for line in r.stdout.splitlines()]
check(r.returncode == 1 and list(records[0]) == FIELDS + extra[:4]
      and records[0]["clamped_low"] == 1 and records[1]["pixels"] is None
      and "wide" in records[1]["error"] and records[1]["clamped_low"] is None,
      f"corrected --stats --json: {r.returncode} {records}")

# Noise of two frames: the sample SD of the difference over sqrt(2).
other = frame(lambda x, y: 430 + x + (31 * x + 17 * y) % 500)
write_levels("other.raw", other)
diff = [a - b for a, b in zip(raw, other)]
n = len(diff)
mean_diff = sum(diff) / n
sigma = (sum((d - mean_diff) ** 2 for d in diff) / (n - 1)) ** 0.5 / 2 ** 0.5
for fmt in ([], ["--json"]):
    r = run("--noise", *fmt, "raw.raw", "other.raw")
    if fmt:
        record = json.loads(r.stdout)
    else:
        rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8"), newline="")))
        record = {k: (v if k.startswith("path") else float(v)) for k, v in zip(*rows)}
    check(r.returncode == 0 and record["n"] == n
          and abs(record["mean"] - (sum(raw) + sum(other)) / (2 * n)) < 1e-9
          and abs(record["sigma_temporal"] - sigma) < 1e-9
          and abs(record["mean_difference"] - mean_diff) < 1e-9,
          f"--noise {fmt}: {r.returncode} {record}, want sigma {sigma}")

# Defects: planted in a flat frame, read back with the csv module.
flatish = frame(lambda x, y: 1000)
flatish[3 * W + 4], flatish[7 * W + 9], flatish[8 * W + 9] = 0, 5000, 5000
write_levels("planted.raw", flatish)
r = run("--defects", "defects.csv", "--json", "planted.raw")
summary = json.loads(r.stdout) if r.returncode == 0 else {}
with open("defects.csv", newline="") as f:
    pixels = list(csv.DictReader(f))
check([(p["x"], p["y"], p["class"], p["cluster"]) for p in pixels] ==
      [("4", "3", "dead", "1"), ("9", "7", "over_responding", "2"),
       ("9", "8", "over_responding", "2")]
      and all(p["reference"] == "1000" for p in pixels), f"--defects rows {pixels}")
check(summary.get("defect_pixels") == 3 and summary.get("clusters") == 2
      and summary.get("largest_cluster") == 2 and summary.get("dead") == 1,
      f"--defects summary {summary}")

# Saturation is judged on the frame as read: a block of 65535 under a dark
# keeps its count in --stats and in the --defects summary, and --defects does
# not write over the dark it reads.
blocked = frame(lambda x, y: 1000)
for i in range(W * 100 + 4, W * 100 + 8):
    blocked[i] = 65535
write_levels("blocked.raw", blocked)
r = run("--stats", "--json", "--dark", "dark1.raw", "blocked.raw")
record = json.loads(r.stdout) if r.returncode == 0 else {}
check(record.get("saturated_pixels") == blocked.count(65535) and record.get("max", 65535) < 65535,
      f"--stats --dark of a saturated block: {r.returncode} {record}")
r = run("--defects", "blocked.csv", "--json", "--dark", "dark1.raw", "blocked.raw")
record = json.loads(r.stdout) if r.returncode == 0 else {}
check(record.get("saturated") == blocked.count(65535),
      f"--defects --dark of a saturated block: {r.returncode} {record}")
with open("dark1.raw", "rb") as f:
    dark_bytes = f.read()
r = run("--defects", "dark1.raw", "--dark", "dark1.raw", "blocked.raw")
with open("dark1.raw", "rb") as f:
    check(r.returncode == 1 and f.read() == dark_bytes and b"refusing to replace" in r.stderr,
          f"--defects over its own dark: {r.returncode} {r.stderr!r}")

# Memory stays bounded by the threads, not the files: 40 names of one
# 2000 x 1504 capture (hard links, so no disk space) are 240 MB of images.
# Every bound is against a floor measured here, in the same build (a
# sanitizer's shadow memory is in the floor too): the peak of one file read
# alone. Each run's own peak comes from wait4 on that child.
subprocess.run([make_raw, "--width", "2000", "--seed", "5", "big.raw"], check=True)
IMAGE_MB = os.path.getsize("big.raw") / 2**20
os.mkdir("many")
for i in range(40):
    os.link("big.raw", f"many/{i:02}.raw")
many = sorted(f"many/{n}" for n in os.listdir("many"))
# The program sees the CPUs it is pinned to and starts no more readers than
# that; two (or the one there is) keep a thread's share measurable.
cpus = sorted(os.sched_getaffinity(0))[:2]
# AddressSanitizer's quarantine of freed blocks is kept small for these runs
# and counted in the slack: it may hold freed images up to its size.
QUARANTINE_MB = 16
asan = os.environ.get("ASAN_OPTIONS", "")
asan_env = {"ASAN_OPTIONS": (asan + ":" if asan else "") + f"quarantine_size_mb={QUARANTINE_MB}"}
slack_mb = IMAGE_MB + QUARANTINE_MB


def peak_of(*args):
    """Runs the program pinned to `cpus`; its exit status, stdout lines, peak
    resident size in MB and the most threads it had at once (sampled from
    /proc while it runs: the workers live for the whole batch)."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.update(asan_env)
    threads = 0
    with open("peak.out", "wb") as out:
        child = subprocess.Popen([program, *args], stdout=out, stderr=subprocess.DEVNULL,
                                 env=env, preexec_fn=lambda: os.sched_setaffinity(0, cpus))
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid != 0:
                break
            try:
                with open(f"/proc/{child.pid}/status") as proc:
                    for line in proc:
                        if line.startswith("Threads:"):
                            threads = max(threads, int(line.split()[1]))
            except OSError:
                pass
            time.sleep(0.002)
    with open("peak.out", "rb") as out:
        lines = out.read().splitlines()
    return os.waitstatus_to_exitcode(status), lines, usage.ru_maxrss / 1024, threads


status, _, one_mb, _ = peak_of("--stats", "-j", "1", many[0])
check(status == 0, f"one big file: exit {status}")
status, lines, serial_mb, serial_threads = peak_of("--stats", "-j", "1", *many)
check(status == 0 and len(lines) == 41, f"40 big files on one thread: exit {status}")
check(serial_mb <= one_mb + slack_mb,
      f"--stats -j 1 of 240 MB of images peaked at {serial_mb:.0f} MB, "
      f"one of them alone at {one_mb:.0f} MB")
# However many threads are asked for, no more workers start than the CPUs
# it may run on, counted against the -j 1 run (one worker, the main thread
# and whatever the runtime adds), and each costs no more than that run.
k = len(cpus)
status, lines, asked_mb, asked_threads = peak_of("--stats", "-j", "1000", *many)
check(status == 0 and len(lines) == 41, f"40 big files, -j 1000: exit {status}")
workers = 1 + asked_threads - serial_threads
print(f"on {k} CPUs: one file {one_mb:.0f} MB; -j 1 {serial_mb:.0f} MB, {serial_threads} threads; "
      f"-j 1000 {asked_mb:.0f} MB, {asked_threads} threads")
check(workers <= k, f"--stats -j 1000 on {k} CPUs started {workers} workers")
check(asked_mb <= max(workers, 1) * serial_mb + slack_mb,
      f"--stats -j 1000 on {k} CPUs of 240 MB of images peaked at {asked_mb:.0f} MB, "
      f"-j 1 at {serial_mb:.0f} MB")

for message in failures:
    print("FAIL:", message)
print(f"{len(files)} files, {len(failures)} failures")
sys.exit(1 if failures else 0)
