#!/usr/bin/env python3
"""What a program under heaptrack kept while it ran.

    bench/heapkept.py PROFILE [--window S] [--from S --to S] [--sites N]

Reads a profile that heaptrack (or bench/heaptracked) wrote and prints the
live heap per window of S seconds (default 180): its lowest and its median
value, leaving out the last 5 s, when the program frees what it held. With
--from and --to, the allocation sites whose live bytes grew most between
those two moments (seconds since the start), with their call stacks: what is
made and kept there. heaptrack_print's reports count what was freed by the
end; something kept until the end shows only as a site that grows.
"""
import argparse
import collections
import statistics
import subprocess

parser = argparse.ArgumentParser()
parser.add_argument("profile")
parser.add_argument("--window", type=float, default=180)
parser.add_argument("--from", dest="start", type=float)
parser.add_argument("--to", dest="end", type=float)
parser.add_argument("--sites", type=int, default=8)
parser.add_argument("--depth", type=int, default=10)
args = parser.parse_args()

strings, ips, traces, allocations = [None], [None], [(0, 0)], []
live = collections.Counter()
heap, series, moments = 0, [], {}
wanted = sorted(t for t in (args.start, args.end) if t is not None)
reader = subprocess.Popen(["zstd", "-dc", args.profile], stdout=subprocess.PIPE, text=True, errors="replace")
for line in reader.stdout:
    if not line.endswith("\n"):
        break
    kind, rest = line[0], line[2:-1]
    if kind == "+":
        i = int(rest, 16); live[i] += 1; heap += allocations[i][0]
    elif kind == "-":
        i = int(rest, 16); live[i] -= 1; heap -= allocations[i][0]
    elif kind == "a":
        size, trace = rest.split(); allocations.append((int(size, 16), int(trace, 16)))
    elif kind == "c":
        now = int(rest, 16) / 1000.0
        series.append((now, heap))
        while wanted and now >= wanted[0]:
            moments[wanted.pop(0)] = (now, heap, collections.Counter(live))
    elif kind == "t":
        ip, parent = rest.split(); traces.append((int(ip, 16), int(parent, 16)))
    elif kind == "i":
        ips.append(rest.split()[1:])
    elif kind == "s":
        strings.append(rest.split(" ", 1)[1] if " " in rest else "")

last = series[-1][0] - 5
window = 0
while window * args.window < last:
    values = [b for t, b in series if window * args.window <= t < min((window + 1) * args.window, last)]
    if values:
        print(f"{window * args.window:7.0f} s  lowest {min(values) / 1024:9.1f} kB"
              f"  median {statistics.median(values) / 1024:9.1f} kB")
    window += 1

if args.start is None or args.end is None:
    raise SystemExit(0)
if len(moments) < 2:
    raise SystemExit("the profile ends before --to")
(t0, h0, before), (t1, h1, after) = moments[args.start], moments[args.end]
print(f"\nfrom {t0:.0f} s ({h0 / 1024:.1f} kB) to {t1:.0f} s ({h1 / 1024:.1f} kB)")
grown, blocks = collections.Counter(), collections.Counter()
for i in set(before) | set(after):
    change = after[i] - before[i]
    if change:
        size, trace = allocations[i]
        grown[trace] += change * size
        blocks[trace] += change
for trace, size in grown.most_common(args.sites):
    if size <= 0:
        break
    print(f"\n{size:+d} bytes in {blocks[trace]:+d} blocks")
    for _ in range(args.depth):
        if not trace:
            break
        ip, trace = traces[trace]
        frame = ips[ip]
        module = strings[int(frame[0], 16)].rsplit("/", 1)[-1]
        function = strings[int(frame[1], 16)] if len(frame) > 1 and int(frame[1], 16) else "??"
        print(f"    {function}  [{module}]")
