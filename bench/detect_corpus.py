#!/usr/bin/env python3
"""Makes a corpus of striped arrays of real filesystems for raid-detect, and measures it.

  detect_corpus.py make  --seed S --count K --out DIR [--bin BUILD/bin] [--small]
                         [--filesystem F] [--level L] [--members N] [--chunk C] [--start S]
                         [--delay D] [--absent A]
  detect_corpus.py score --out DIR [--bin BUILD/bin]

make: each case is an independent random draw: a filesystem (ext4, FAT32, NTFS, exFAT, XFS,
Btrfs) made with its own mkfs on an image file, loop-mounted (root) and filled 15-85 % with
copies of files from /usr (varied sizes, some deleted again), then striped by this script's own
striper (written from the layouts' public descriptions, not from the engine) as RAID 0 of 2-6,
RAID 5 of 3-8 members in one of the four layouts, RAID 6 of 4-8 members, or RAID 5/6 with
delayed parity; chunks of 8-2048 sectors, data start 0, 63, 2048, 262144, 264192 or another.
The area before the data start holds a filler pattern, zeros or random bytes. Members get
random names; one RAID 5 member is left out in about 40 % of cases, one or two RAID 6
members in about half. truth.json beside each case holds the geometry and the volume's
SHA-256.

score: runs raid-detect --json on each case with the members in random order, and reports
first-place and top-3 rates (a candidate is right when raid-linearize writes the volume
byte for byte), the wrong-"found" rate, bytes read per member and time.
"""
import argparse, hashlib, json, os, random, shutil, subprocess, sys, tempfile, time

FILESYSTEMS = ["ext4", "fat32", "ntfs", "exfat", "xfs", "btrfs"]
LAYOUTS = ["left-symmetric", "left-asymmetric", "right-symmetric", "right-asymmetric"]
MIB = 1 << 20


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def mkfs(fs, image):
    if fs == "ext4":
        run(["mkfs.ext4", "-q", "-F", image])
    elif fs == "fat32":
        run(["mkfs.vfat", "-F", "32", image])
    elif fs == "ntfs":
        run(["mkntfs", "-q", "-F", "-f", image])
    elif fs == "exfat":
        run(["mkfs.exfat", image])
    elif fs == "xfs":
        run(["mkfs.xfs", "-q", "-f", image])
    elif fs == "btrfs":
        run(["mkfs.btrfs", "-q", "-f", image])


# The striper: every layout from its description. Blocks are Python integers (little-endian
# bytes as lanes), so XOR and the GF(2^8) doubling run over a whole block at once.
LANE_7F = None
LANE_01 = None


def gf_double(x, lanes):
    return ((x & lanes[0]) << 1) ^ (((x >> 7) & lanes[1]) * 0x1D)


def parity_stripe(level, layout, n, s):
    """P member, Q member (None) and the data members in logical order, stripe s."""
    step = s % n
    p = n - 1 - step if layout.startswith("left") else step
    if level == 5:
        if layout.endswith("-symmetric"):
            data = [(p + 1 + d) % n for d in range(n - 1)]
        else:
            data = [m for m in range(n) if m != p]
        return p, None, data
    q = (p + 1) % n
    if layout.endswith("-symmetric"):
        data = [(p + 2 + d) % n for d in range(n - 2)]
    else:
        data = [m for m in range(n) if m not in (p, q)]
    return p, q, data


def q_index(p, q, n):
    """Exponent of each data member's coefficient: counted from the member after Q."""
    index = {}
    for i in range(1, n):
        m = (q + i) % n
        if m != p:
            index[m] = len(index)
    return index


def stripe_volume(volume, paths, level, layout, chunk, data_start, delay, prefix):
    n = len(paths)
    block = chunk * 512
    data_per_row = n - {0: 0, 5: 1, 6: 2}[level]
    size = os.path.getsize(volume)
    rows = -(-size // (block * data_per_row))
    lanes = (int.from_bytes(b"\x7f" * block, "little"), int.from_bytes(b"\x01" * block, "little"))
    outs = [open(p, "wb") for p in paths]
    try:
        for m, f in enumerate(outs):
            if prefix == "zeros" or data_start == 0:
                f.truncate(data_start * 512)
            elif prefix == "random":
                f.write(os.urandom(data_start * 512))
            else:  # a recognisable filler: the member number and sector in every sector
                f.write(b"".join(b"FILL%04d%012d" % (m, i) + bytes(492) for i in range(data_start)))
            f.seek(data_start * 512)
        batch = max(1, (8 * MIB) // (block * data_per_row))
        with open(volume, "rb") as src:
            for first in range(0, rows, batch):
                pieces = [[] for _ in range(n)]
                for row in range(first, min(rows, first + batch)):
                    raw = src.read(block * data_per_row)
                    raw += bytes(block * data_per_row - len(raw))
                    blocks = [raw[i * block:(i + 1) * block] for i in range(data_per_row)]
                    if level == 0:
                        for m in range(n):
                            pieces[m].append(blocks[m])
                        continue
                    p, q, data = parity_stripe(level, layout, n, row // delay)
                    out = [None] * n
                    pv = 0
                    for d, m in enumerate(data):
                        out[m] = blocks[d]
                        pv ^= int.from_bytes(blocks[d], "little")
                    out[p] = pv.to_bytes(block, "little")
                    if q is not None:
                        index = q_index(p, q, n)
                        by_exp = sorted(data, key=lambda m: index[m])
                        qv = 0
                        for m in reversed(by_exp):
                            qv = gf_double(qv, lanes) ^ int.from_bytes(out[m], "little")
                        out[q] = qv.to_bytes(block, "little")
                    for m in range(n):
                        pieces[m].append(out[m])
                for m in range(n):
                    outs[m].write(b"".join(pieces[m]))
    finally:
        for f in outs:
            f.close()


def source_files(rng):
    files = []
    for root in ["/usr/share", "/usr/lib"]:
        for folder, dirs, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    files.append(path)
    rng.shuffle(files)
    return files


def fill(mount, target_bytes, rng, files):
    used = 0
    written = []
    i = 0
    while used < target_bytes and i < len(files):
        src = files[i]
        i += 1
        try:
            size = os.path.getsize(src)
        except OSError:
            continue
        if size == 0 or used + size > target_bytes * 1.05:
            continue
        rel = os.path.relpath(src, "/usr").replace(":", "_")
        dst = os.path.join(mount, rel)
        try:
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copyfile(src, dst)
        except OSError:
            break
        used += size
        written.append(dst)
    # Some files are deleted again: their sectors keep stale data the metadata no longer names.
    for dst in rng.sample(written, len(written) // 10):
        try:
            os.remove(dst)
        except OSError:
            pass


def fill_fat(volume, target_bytes, rng, files):
    # No FAT driver needed: mtools writes into the image.
    stage = tempfile.mkdtemp(prefix="detect-corpus-stage-")
    try:
        fill(stage, target_bytes, rng, files)
        for entry in sorted(os.listdir(stage)):
            try:
                run(["mcopy", "-s", "-Q", "-i", volume, os.path.join(stage, entry), "::"])
            except subprocess.CalledProcessError as e:
                # A full volume (cluster slack) or a name FAT cannot hold: what was copied
                # stays, and the volume is whole.
                print("mcopy %s: %s" % (entry, e.stderr.decode(errors="replace").strip()),
                      file=sys.stderr)
    finally:
        shutil.rmtree(stage)


def make_case(rng, case_dir, binary, small, files, fixed):
    # Every draw is made whatever is fixed, so a fixed choice leaves the others as they were.
    fs = rng.choice(FILESYSTEMS)
    kind = rng.random()
    level = 0 if kind < 0.38 else 5 if kind < 0.84 else 6
    fs = fixed.filesystem or fs
    level = level if fixed.level is None else fixed.level
    members = {0: rng.randint(2, 6), 5: rng.randint(3, 8), 6: rng.randint(4, 8)}[level]
    layout = rng.choice(LAYOUTS) if level else None
    delay = rng.choice([2, 4, 8, 16]) if level and rng.random() < 0.15 else 1
    chunk = 8 << rng.randint(0, 8)
    data_start = rng.choice([0, 63, 2048, 262144, 264192, rng.randint(1, 300000)])
    members = fixed.members or members
    delay = fixed.delay or delay
    chunk = fixed.chunk or chunk
    data_start = data_start if fixed.start is None else fixed.start
    size_mib = rng.randint(64, 160) if small else rng.randint(256, 640)
    if fs in ("xfs",):
        size_mib = max(size_mib, 320)
    if fs == "btrfs":
        size_mib = max(size_mib, 128)
    fill_fraction = rng.uniform(0.15, 0.85)
    prefix = rng.choice(["filler", "zeros", "random"])
    absent = (1 if rng.random() < 0.4 else 0) if level == 5 else \
        (rng.choice([0, 0, 1, 2]) if level == 6 else 0)
    absent = absent if fixed.absent is None or level == 0 else fixed.absent

    os.makedirs(case_dir, exist_ok=True)
    volume = os.path.join(case_dir, "volume.img")
    with open(volume, "wb") as f:
        f.truncate(size_mib * MIB)
    mkfs(fs, volume)
    if fs == "fat32":
        fill_fat(volume, int(size_mib * MIB * 0.97 * fill_fraction), rng, files)
    else:
        mount = tempfile.mkdtemp(prefix="detect-corpus-")
        try:
            # This kernel may lack NTFS and exFAT drivers: their FUSE drivers open the image.
            if fs == "ntfs":
                run(["ntfs-3g", volume, mount])
            elif fs == "exfat":
                loop = subprocess.run(["losetup", "-f", "--show", volume], check=True,
                                      stdout=subprocess.PIPE, text=True).stdout.strip()
                try:
                    run(["mount.exfat-fuse", loop, mount])
                finally:
                    # Detaches once the mount lets go of it.
                    run(["losetup", "-d", loop])
            else:
                run(["mount", "-o", "loop", volume, mount])
            try:
                free = shutil.disk_usage(mount)
                fill(mount, int(free.total * fill_fraction), rng, files)
            finally:
                run(["umount", mount])
                # A FUSE driver may still be writing when umount returns: the image is whole
                # once it lets go of its loop device, which then detaches itself.
                for _ in range(300):
                    held = subprocess.run(["losetup", "-j", volume], stdout=subprocess.PIPE, text=True).stdout
                    if not held.strip():
                        break
                    time.sleep(0.1)
        finally:
            os.rmdir(mount)

    names = ["%08x.img" % rng.getrandbits(32) for _ in range(members)]
    paths = [os.path.join(case_dir, n) for n in names]
    stripe_volume(volume, paths, level, layout, chunk, data_start, delay, prefix)
    digest = hashlib.sha256()
    with open(volume, "rb") as f:
        for block in iter(lambda: f.read(8 * MIB), b""):
            digest.update(block)
    missing = set(rng.sample(range(members), absent))
    for i in missing:
        os.remove(paths[i])
    os.remove(volume)
    truth = {"filesystem": fs, "level": level, "layout": layout, "blockSectors": chunk,
             "dataStart": data_start, "parityDelay": delay,
             "order": [None if i in missing else names[i] for i in range(members)],
             "volumeBytes": size_mib * MIB, "sha256": digest.hexdigest(), "fill": round(fill_fraction, 2),
             "prefix": prefix}
    with open(os.path.join(case_dir, "truth.json"), "w") as f:
        json.dump(truth, f, indent=1)
    return truth


def cmd_make(args):
    files = source_files(random.Random(args.seed))
    for i in range(args.first, args.count):
        rng = random.Random("%d/%d" % (args.seed, i))
        case_dir = os.path.join(args.out, "s%d-c%03d" % (args.seed, i))
        if os.path.exists(os.path.join(case_dir, "truth.json")):
            continue
        t0 = time.time()
        truth = make_case(rng, case_dir, args.bin, args.small, files, args)
        print("%s %s level %d %s delay %d chunk %d start %d members %d, %d absent (%.0f s)" % (
            case_dir, truth["filesystem"], truth["level"], truth["layout"] or "", truth["parityDelay"],
            truth["blockSectors"], truth["dataStart"], len(truth["order"]), truth["order"].count(None),
            time.time() - t0), flush=True)


def same_geometry(candidate, truth):
    order = [None if m == "missing" else os.path.basename(m) for m in candidate["order"]]
    if candidate["level"] != truth["level"] or candidate["blockSectors"] != truth["blockSectors"]:
        return False
    if candidate["dataStart"] != truth["dataStart"]:
        return False
    if truth["level"] == 1:
        return sorted(order, key=str) == sorted(truth["order"], key=str)
    if truth["level"] == 10:  # near copies: the members of a pair may come in either order
        pairs = lambda o: [sorted(o[i:i + 2], key=str) for i in range(0, len(o), 2)]
        return len(order) == len(truth["order"]) and pairs(order) == pairs(truth["order"])
    if order != truth["order"]:
        return False
    if candidate.get("parityDelay", 1) != truth.get("parityDelay", 1) and truth["level"]:
        return False
    return truth["level"] == 0 or candidate["layout"] == truth["layout"]


def volume_matches(candidate, truth, case_dir, bin_dir):
    command = candidate["command"].split()
    # The command names the members as given (plain file names here, never quoted).
    command = [os.path.join(bin_dir, "raid-linearize")] + command[1:]
    out = command.index("OUTPUT")
    command[out] = "-"
    command.insert(1, "--quiet")
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=case_dir)
    digest = hashlib.sha256()
    remaining = truth["volumeBytes"]
    while remaining > 0:
        block = proc.stdout.read(min(8 * MIB, remaining))
        if not block:
            break
        digest.update(block)
        remaining -= len(block)
    proc.kill()
    proc.wait()
    return remaining == 0 and digest.hexdigest() == truth["sha256"]


def cmd_score(args):
    cases = sorted(d for d in os.listdir(args.out) if os.path.exists(os.path.join(args.out, d, "truth.json")))
    rows = []
    for name in cases:
        case_dir = os.path.join(args.out, name)
        truth = json.load(open(os.path.join(case_dir, "truth.json")))
        members = [m for m in truth["order"] if m]
        random.Random(name).shuffle(members)
        t0 = time.time()
        proc = subprocess.run([os.path.join(args.bin, "raid-detect"), "--json"] + members, cwd=case_dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        seconds = time.time() - t0
        try:
            result = json.loads(proc.stdout)
        except ValueError:
            result = {"verdict": "error", "candidates": [], "bytesRead": 0}
        rank = None
        for i, c in enumerate(result["candidates"][:3]):
            if same_geometry(c, truth):
                rank = i
                break
        first_exact = rank == 0
        if not first_exact and result["candidates"] and args.linearize:
            first_exact = volume_matches(result["candidates"][0], truth, case_dir, args.bin)
            if first_exact:
                rank = 0
        wrong_found = result["verdict"] == "found" and rank != 0
        per_member = result.get("bytesRead", 0) / max(1, len(members))
        rows.append((name, truth, rank, result["verdict"], wrong_found, per_member, seconds, proc.returncode))
        print("%s %-6s L%d %-16s chunk %4d start %6d n %d%s -> %s rank %s %.1f MiB/member %.1f s" % (
            name, truth["filesystem"], truth["level"], truth["layout"] or "-", truth["blockSectors"],
            truth["dataStart"], len(truth["order"]), " absent" if None in truth["order"] else "",
            result["verdict"], "-" if rank is None else rank + 1, per_member / MIB, seconds), flush=True)
    n = len(rows)
    if n == 0:
        return
    first = sum(1 for r in rows if r[2] == 0)
    top3 = sum(1 for r in rows if r[2] is not None)
    found = sum(1 for r in rows if r[3] == "found")
    wrong = sum(1 for r in rows if r[4])
    print("cases %d: first %d (%.1f %%), top-3 %d (%.1f %%), found %d, wrong found %d (%.1f %%), "
          "max %.1f MiB read per member, max %.1f s, mean %.1f s" % (
              n, first, 100.0 * first / n, top3, 100.0 * top3 / n, found, wrong, 100.0 * wrong / n,
              max(r[5] for r in rows) / MIB, max(r[6] for r in rows), sum(r[6] for r in rows) / n))
    def kind(truth):
        level = truth["level"]
        if level in (5, 6) and truth.get("parityDelay", 1) > 1:
            return "RAID %d delayed" % level
        absent = truth["order"].count(None)
        return "RAID %d" % level + (" %d absent" % absent if absent else "")

    groups = [("filesystem " + fs, [r for r in rows if r[1]["filesystem"] == fs]) for fs in FILESYSTEMS]
    groups += [(k, [r for r in rows if kind(r[1]) == k]) for k in sorted(set(kind(r[1]) for r in rows))]
    for label, sub in groups:
        if sub:
            print("  %-18s %2d cases: first %d, top-3 %d, wrong found %d" % (
                label, len(sub), sum(1 for r in sub if r[2] == 0), sum(1 for r in sub if r[2] is not None),
                sum(1 for r in sub if r[4])))
    eight = [r for r in rows if len(r[1]["order"]) - r[1]["order"].count(None) >= 7]
    if eight:
        print("  7-8 members given: %d cases, time max %.1f s, mean %.1f s" % (
            len(eight), max(r[6] for r in eight), sum(r[6] for r in eight) / len(eight)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("action", choices=["make", "score"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=10)
    parser.add_argument("--first", type=int, default=0, help="make cases first .. count-1")
    parser.add_argument("--out", required=True)
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "bin"))
    parser.add_argument("--small", action="store_true", help="volumes of 64-160 MiB")
    # Cases of one kind, to look into a kind of miss; the rest is drawn as always.
    parser.add_argument("--filesystem", choices=FILESYSTEMS)
    parser.add_argument("--level", type=int, choices=[0, 5, 6])
    parser.add_argument("--members", type=int)
    parser.add_argument("--chunk", type=int, help="block size in sectors")
    parser.add_argument("--start", type=int, help="data start in sectors")
    parser.add_argument("--delay", type=int, help="parity delay in rows")
    parser.add_argument("--absent", type=int, help="members left out (RAID 5 and 6)")
    parser.add_argument("--linearize", action="store_true",
                        help="check a first candidate that differs from the truth through raid-linearize")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    if args.action == "make":
        cmd_make(args)
    else:
        cmd_score(args)


if __name__ == "__main__":
    main()
