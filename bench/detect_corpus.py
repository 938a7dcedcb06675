#!/usr/bin/env python3
"""Makes a corpus of striped arrays of real filesystems for raid-detect, and measures it.

  detect_corpus.py make  --seed S --count K --out DIR [--bin BUILD/bin] [--small]
  detect_corpus.py score --out DIR [--bin BUILD/bin]

make: each case is an independent random draw: a filesystem (ext4, FAT32, NTFS, exFAT, XFS,
Btrfs) made with its own mkfs on an image file, loop-mounted (root) and filled 15-85 % with
copies of files from /usr (varied sizes, some deleted again), then striped by orvane-stripe
(the tests' independent striper) as RAID 0 of 2-6 or RAID 5 of 3-8 members in one of the
four layouts, chunks of 8-2048 sectors, data start 0, 63, 2048, 262144, 264192 or another.
The area before the data start holds the striper's filler, zeros or random bytes. Members get
random names; one RAID 5 member is left out in about 40 % of cases. truth.json beside each
case holds the geometry and the volume's SHA-256.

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
        for entry in os.listdir(stage):
            run(["mcopy", "-s", "-Q", "-i", volume, os.path.join(stage, entry), "::"])
    finally:
        shutil.rmtree(stage)


def make_case(rng, case_dir, binary, small, files):
    fs = rng.choice(FILESYSTEMS)
    level = rng.choice([0, 5])
    members = rng.randint(2, 6) if level == 0 else rng.randint(3, 8)
    layout = rng.choice(LAYOUTS) if level == 5 else None
    chunk = 8 << rng.randint(0, 8)
    data_start = rng.choice([0, 63, 2048, 262144, 264192, rng.randint(1, 300000)])
    size_mib = rng.randint(64, 160) if small else rng.randint(320, 1024)
    if fs in ("xfs",):
        size_mib = max(size_mib, 320)
    if fs == "btrfs":
        size_mib = max(size_mib, 128)
    fill_fraction = rng.uniform(0.15, 0.85)
    prefix = rng.choice(["filler", "zeros", "random"])
    absent = level == 5 and rng.random() < 0.4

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
        finally:
            os.rmdir(mount)

    names = ["%08x.img" % rng.getrandbits(32) for _ in range(members)]
    paths = [os.path.join(case_dir, n) for n in names]
    cmd = [os.path.join(binary, "orvane-stripe"), "--level", str(level), "--block-sectors", str(chunk),
           "--data-start", str(data_start)]
    if layout:
        cmd += ["--layout", layout]
    run(cmd + [volume] + paths)
    if prefix != "filler" and data_start > 0:
        for p in paths:
            with open(p, "r+b") as f:
                f.write(bytes(data_start * 512) if prefix == "zeros" else os.urandom(data_start * 512))
    digest = hashlib.sha256()
    with open(volume, "rb") as f:
        for block in iter(lambda: f.read(8 * MIB), b""):
            digest.update(block)
    missing = rng.randrange(members) if absent else None
    if missing is not None:
        os.remove(paths[missing])
    os.remove(volume)
    truth = {"filesystem": fs, "level": level, "layout": layout, "blockSectors": chunk,
             "dataStart": data_start, "order": [None if i == missing else names[i] for i in range(members)],
             "volumeBytes": size_mib * MIB, "sha256": digest.hexdigest(), "fill": round(fill_fraction, 2),
             "prefix": prefix}
    with open(os.path.join(case_dir, "truth.json"), "w") as f:
        json.dump(truth, f, indent=1)
    return truth


def cmd_make(args):
    files = source_files(random.Random(args.seed))
    for i in range(args.count):
        rng = random.Random("%d/%d" % (args.seed, i))
        case_dir = os.path.join(args.out, "s%d-c%03d" % (args.seed, i))
        if os.path.exists(os.path.join(case_dir, "truth.json")):
            continue
        t0 = time.time()
        truth = make_case(rng, case_dir, args.bin, args.small, files)
        print("%s %s level %d %s chunk %d start %d members %d%s (%.0f s)" % (
            case_dir, truth["filesystem"], truth["level"], truth["layout"] or "", truth["blockSectors"],
            truth["dataStart"], len(truth["order"]), " one absent" if None in truth["order"] else "",
            time.time() - t0), flush=True)


def same_geometry(candidate, truth):
    order = [None if m == "missing" else os.path.basename(m) for m in candidate["order"]]
    if candidate["level"] != truth["level"] or candidate["blockSectors"] != truth["blockSectors"]:
        return False
    if candidate["dataStart"] != truth["dataStart"] or order != truth["order"]:
        return False
    return truth["level"] == 0 or candidate["layout"] == truth["layout"]


def volume_matches(candidate, truth, case_dir):
    command = candidate["command"].split()
    # The command names the members as given (plain file names here, never quoted).
    command = [os.path.join(case_dir, "..", "..", "bin", "raid-linearize")] + command[1:]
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
            first_exact = volume_matches(result["candidates"][0], truth, case_dir)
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
    for fs in FILESYSTEMS:
        sub = [r for r in rows if r[1]["filesystem"] == fs]
        if sub:
            print("  %-6s %2d cases: first %d, top-3 %d" % (fs, len(sub), sum(1 for r in sub if r[2] == 0),
                                                          sum(1 for r in sub if r[2] is not None)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("action", choices=["make", "score"])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=10)
    parser.add_argument("--out", required=True)
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(__file__), "..", "build", "bin"))
    parser.add_argument("--small", action="store_true", help="volumes of 64-160 MiB")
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
