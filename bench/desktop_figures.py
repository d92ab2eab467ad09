#!/usr/bin/env python3
"""What a user of the saver feels, measured from outside on a private 1920 x 1080 Xvfb server:

  start    exec to the first non-black pixel on the screen, the saver's show (/s) beside a bare
           Qt window painting one photograph scaled (halverin_bare_window), medians and ratio
           (goal: <= 1.2)
  pause    the show's processor use during a pause with the flag off (goal: < 0.1 %)
  preview  the preview's (/p into an xmessage window) processor use, and the X server's, over a
           minute (goal: < 0.2 %)
  memory   resident memory of the show over many pictures (1 s pauses, stretched), music on and
           off, sampled as the pictures are read (goal: <= 60 MiB, flat within 2 MiB)
  photomemory  resident memory of the show with the user's photographs (PhotoSource 1, whole
           fit with backdrop, no pause, music off) over 300 photographs of mixed sizes up to
           6000 x 4000 (JPEG, some PNG and WebP, some turned by EXIF), made once into a cache
           folder (goal: <= 80 MiB, flat within 2 MiB; VmHWM reported beside it)

Usage: bench/desktop_figures.py [--build DIR] [--only start,pause,preview,memory]
                                [--runs N] [--pictures N] [--seconds N] [--baseline DIR]
                                [--photographs N]
(--build DIR: the saver, probe and reference window; --baseline DIR: another build's saver,
timed in turns with this one for a before-and-after comparison of the start)
--size WxH (default 1920x1080) sizes the Xvfb screen of every figure but the preview's, and
--scale N sets QT_SCALE_FACTOR for the saver and the bare window alike: `--size 3840x2160
--scale 2` is a 4K monitor at a device pixel ratio of 2 (the same logical screen as full HD).
Needs Xvfb, xmessage and xdotool (scripts/packages.sh test).
"""
import argparse
import concurrent.futures
import ctypes
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")
REG_HEADER = 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quorvane\\Halverin - QV]\n'
# The screen the figures are taken on (--size, --scale): Xvfb's size, and the scale factor of
# the programs (None: the toolkit's own, 1 on Xvfb).
SCREEN = {"size": "1920x1080", "scale": None}


class Display:
    """A private Xvfb server with a black root window, and a session bus beside it, as a desktop
    has one (without a bus, the toolkit's D-Bus connection forks dbus-launch, and the fork turns
    the memory a program has touched so far copy-on-write)."""

    def __init__(self, size=None):
        size = size or SCREEN["size"]
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp", "-br"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise SystemExit("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        if not self.bus_address:
            raise SystemExit("dbus-daemon did not start")

    def close(self):
        for process in (self.bus, self.process):
            process.terminate()
            process.wait()


class User:
    """A private home, settings and runtime folder, as a user of the saver has them."""

    def __init__(self, display, settings=""):
        self.dir = tempfile.mkdtemp(prefix="halverin-figures-")
        runtime = os.path.join(self.dir, "run")
        os.makedirs(runtime, mode=0o700)
        config = os.path.join(self.dir, "config", "halverin")
        os.makedirs(config)
        with open(os.path.join(config, "user.reg"), "w") as f:
            f.write(REG_HEADER + settings)
        self.media = os.path.join(runtime, "halverin")
        self.env = dict(os.environ, HOME=self.dir, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_RUNTIME_DIR=runtime, DISPLAY=display.name,
                        DBUS_SESSION_BUS_ADDRESS=display.bus_address)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("QT_SCALE_FACTOR", None)
        if SCREEN["scale"]:
            self.env["QT_SCALE_FACTOR"] = SCREEN["scale"]

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def reg(**values):
    return "".join('"%s"=dword:%08x\n' % (k, v) for k, v in values.items())


def inotify_names(fd):
    """The names of the events waiting on a non-blocking inotify descriptor (bytes; empty for an
    event of the watched folder itself)."""
    try:
        data = os.read(fd, 65536)
    except BlockingIOError:
        return
    at = 0
    while at < len(data):
        _, _, _, length = struct.unpack_from("iIII", data, at)
        yield data[at + 16:at + 16 + length].rstrip(b"\0")
        at += 16 + length


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def mapped_libraries(pid):
    with open("/proc/%d/maps" % pid) as f:
        return len({line.split()[-1] for line in f if ".so" in line.split()[-1]})


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_figures(build, runs, baseline):
    display = Display()
    photo = os.path.join(SOURCE, "resources", "saver", "JPG", "IMAGE1.jpg")
    probe = os.path.join(build, "halverin_first_pixel")
    commands = {"saver": [os.path.join(build, "saver"), "/s"],
                "bare Qt window": [os.path.join(build, "halverin_bare_window"), photo]}
    if baseline:
        commands["baseline saver"] = [os.path.join(baseline, "saver"), "/s"]
    times = {name: [] for name in commands}
    # Each program keeps its user from run to run. The first run is not timed: it finds the
    # settings file as a new user has it and completes it, as a user's first show does.
    users = {name: User(display, reg(PlayMusic=1)) for name in commands}

    def first_pixel(name):
        for attempt in range(50):  # the screen turns black again once the last run's window is gone
            result = subprocess.run([probe] + commands[name], env=users[name].env,
                                    capture_output=True, text=True)
            if "not black before" not in result.stderr:
                break
            time.sleep(0.1)
        if result.returncode != 0:
            raise SystemExit("%s: %s" % (name, result.stderr.strip()))
        return float(result.stdout)

    try:
        for name in commands:
            first_pixel(name)
        for _ in range(runs):
            for name in commands:
                times[name].append(first_pixel(name))
        bare = statistics.median(times["bare Qt window"])
        print("start: exec to the first picture pixel, median of %d runs (taken in turns)" % runs)
        for name in commands:
            print("  %-15s %7.1f ms   (runs: %s)" % (name, statistics.median(times[name]),
                                                  " ".join("%.0f" % t for t in times[name])))
        for name in commands:
            if name != "bare Qt window":
                print("  ratio %-15s %5.2f   (goal <= 1.2)" % (name, statistics.median(times[name]) / bare))
    finally:
        for user in users.values():
            user.close()
        display.close()

    # The libraries the show maps once it runs (music on, as the default settings have it).
    display = Display()
    user = User(display, reg(PlayMusic=1))
    try:
        saver = subprocess.Popen([os.path.join(build, "saver"), "/s"], env=user.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(5)
        print("  shared libraries mapped by the running show: %d" % mapped_libraries(saver.pid))
        stop(saver)
    finally:
        user.close()
        display.close()


def photo_start_figures(build, runs, count):
    """Exec to the first picture pixel with the user's photographs (a folder of `count` small
    JPEG files), with a cold index (the cache folder emptied before each run) and a warm one,
    beside the start with the built-in pictures, in turns in one run."""
    display = Display()
    probe = os.path.join(build, "halverin_first_pixel")
    photos = tempfile.mkdtemp(prefix="halverin-photos-")
    try:
        # Distinct files (not links), in folders of 500, made by ImageMagick once.
        seed = os.path.join(photos, "seed.jpg")
        subprocess.run(["convert", "-size", "640x480", "plasma:", "-quality", "85", seed], check=True)
        data = open(seed, "rb").read()
        os.remove(seed)
        for n in range(count):
            folder = os.path.join(photos, "f%03d" % (n // 500))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "p%05d.jpg" % n), "wb") as f:
                f.write(data + n.to_bytes(4, "little"))  # bytes after the end: still a JPEG
        photo_settings = reg(PlayMusic=0, PhotoSource=1) + '"PhotoFolders"="%s"\n' % photos
        users = {"built-in pictures": User(display, reg(PlayMusic=0)),
                 "photos, cold index": User(display, photo_settings),
                 "photos, warm index": User(display, photo_settings)}
        for user in users.values():
            user.env.pop("XDG_CACHE_HOME", None)  # the cache is the private home's
        times = {name: [] for name in users}

        def first_pixel(name):
            user = users[name]
            if name.endswith("cold index"):
                shutil.rmtree(os.path.join(user.dir, ".cache"), ignore_errors=True)
            for _ in range(50):
                result = subprocess.run([probe, os.path.join(build, "saver"), "/s"], env=user.env,
                                        capture_output=True, text=True)
                if "not black before" not in result.stderr:
                    break
                time.sleep(0.1)
            if result.returncode != 0:
                raise SystemExit("%s: %s" % (name, result.stderr.strip()))
            return float(result.stdout)

        for name in users:
            first_pixel(name)  # completes the settings; the warm user's index is written
        for _ in range(runs):
            for name in users:
                times[name].append(first_pixel(name))
        base = statistics.median(times["built-in pictures"])
        print("photo start: exec to the first picture pixel, %d photographs, median of %d runs" % (count, runs))
        for name in users:
            print("  %-20s %7.1f ms  ratio %.2f (goal <= 1.3)   (runs: %s)"
                  % (name, statistics.median(times[name]), statistics.median(times[name]) / base,
                     " ".join("%.0f" % t for t in times[name])))
        for user in users.values():
            user.close()
    finally:
        shutil.rmtree(photos, ignore_errors=True)
        display.close()


def pause_figures(build, seconds):
    display = Display()
    user = User(display, reg(PlayMusic=0, ShowFlag=0, WaitBetweenFrames=60))
    try:
        saver = subprocess.Popen([os.path.join(build, "saver"), "/s"], env=user.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The longest transition takes under 9 s; the pause then lasts 60 s.
        window = min(seconds, 48)
        time.sleep(11)
        before = cpu_seconds(saver.pid)
        time.sleep(window)
        used = cpu_seconds(saver.pid) - before
        stop(saver)
        print("pause (flag off, music off): %.3f %% of a core over %d s (goal < 0.1 %%)"
              % (100 * used / window, window))
    finally:
        user.close()
        display.close()


def preview_figures(build, seconds):
    display = Display("1024x768")
    user = User(display)
    host = subprocess.Popen(["xmessage", "-geometry", "300x200+10+10", "host"], env=user.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = ""
        for _ in range(150):
            window = subprocess.run(["xdotool", "search", "--name", "^xmessage$"], env=user.env,
                                    capture_output=True, text=True).stdout.split()
            if window:
                break
            time.sleep(0.1)
        if not window:
            raise SystemExit("no host window")
        saver = subprocess.Popen([os.path.join(build, "saver"), "/p", window[0]], env=user.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(2)
        saver_before, server_before = cpu_seconds(saver.pid), cpu_seconds(display.process.pid)
        time.sleep(seconds)
        saver_used = cpu_seconds(saver.pid) - saver_before
        server_used = cpu_seconds(display.process.pid) - server_before
        stop(saver)
        print("preview: %.3f %% of a core, X server %.3f %%, over %d s (goal < 0.2 %%)"
              % (100 * saver_used / seconds, 100 * server_used / seconds, seconds))
    finally:
        stop(host)
        user.close()
        display.close()


class PictureReads:
    """Counts the reads of the show's pictures (each is read once per picture shown)."""

    IN_CLOSE_NOWRITE = 0x10

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        for _ in range(300):
            if os.path.isdir(folder) and libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CLOSE_NOWRITE) >= 0:
                break
            time.sleep(0.05)
        else:
            raise SystemExit("the show's media folder did not appear")
        self.count = 0

    def poll(self):
        for name in inotify_names(self.fd):
            if re.fullmatch(r"l3jvbfr9a\d+\.jpg", name.decode(errors="replace")):
                self.count += 1
        return self.count


def memory_run(build, pictures, music, out):
    display = Display()
    user = User(display, reg(PlayMusic=int(music), ShowFlag=0, WaitBetweenFrames=1, StretchImagesToFit=1))
    try:
        saver = subprocess.Popen([os.path.join(build, "saver"), "/s"], env=user.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reads = PictureReads(user.media)
        samples = []  # (pictures, MiB)
        step = max(1, pictures // 20)
        next_sample = 1
        while reads.poll() < pictures:
            if saver.poll() is not None:
                raise SystemExit("the show ended after %d pictures" % reads.count)
            if reads.count >= next_sample:
                time.sleep(0.5)  # the picture composed and its transition under way
                samples.append((reads.count, rss_mib(saver.pid)))
                next_sample = reads.count + step
            time.sleep(0.05)
        samples.append((reads.count, rss_mib(saver.pid)))
        stop(saver)
        out[music] = samples
    finally:
        user.close()
        display.close()


def memory_figures(build, pictures):
    # One show after the other: a user's shows take one single-instance lock, so a second show
    # beside the first would end at once.
    results = {}
    for music in (True, False):
        memory_run(build, pictures, music, results)
    for music in (True, False):
        samples = results.get(music)
        if not samples:
            print("memory, music %s: no result" % ("on" if music else "off"))
            continue
        settled = [mib for n, mib in samples if n >= min(20, pictures)]
        print("memory, music %s, %d pictures: %.1f MiB after the first, %.1f after %d, peak %.1f;"
              " spread after the first 20 pictures %.1f MiB"
              % ("on" if music else "off", samples[-1][0], samples[0][1], samples[-1][1], samples[-1][0],
                 max(m for _, m in samples), (max(settled) - min(settled)) if settled else 0))
        print("  samples (pictures: MiB): " + ", ".join("%d: %.1f" % s for s in samples))


# The photographs of the photomemory figure: (width, height, EXIF orientation), cycled through.
# Stored 6000 x 4000 with orientation 6 or 8 is a 24-megapixel camera held upright.
PHOTO_SHAPES = [(6000, 4000, 1), (4000, 6000, 1), (5184, 3456, 1), (6000, 4000, 6), (4032, 3024, 1),
                (3024, 4032, 1), (3000, 2000, 1), (6000, 4000, 8), (1920, 1080, 1), (2000, 3000, 1),
                (1280, 960, 1), (4032, 3024, 6), (800, 1200, 1)]
PHOTO_SET = "photomemory-300-v2"


def photo_folder():
    """The 300 photographs, made once into the user's cache folder (ImageMagick and exiftool,
    three at a time); a later run finds them there."""
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    folder = os.path.join(cache, "halverin-figures", PHOTO_SET)
    done = os.path.join(folder, ".complete")
    if os.path.exists(done):
        return folder
    os.makedirs(folder, exist_ok=True)
    started = time.monotonic()
    jobs, turned = [], {6: [], 8: []}
    for n in range(300):
        w, h, orientation = PHOTO_SHAPES[n % len(PHOTO_SHAPES)]
        # Every tenth a PNG, every tenth a WebP, of at most 12 megapixels (a 24-megapixel PNG of
        # grain would pass the show's 64 MB file limit), 8 bits a channel; the rest JPEG.
        kind = {3: "png", 7: "webp"}.get(n % 10, "jpg")
        if kind != "jpg":
            while w * h > 12_000_000:
                w, h = w * 3 // 4, h * 3 // 4
            orientation = 1
        name = os.path.join(folder, "p%03d.%s" % (n, kind))
        if orientation != 1:
            turned[orientation].append(name)
        jobs.append(["convert", "-seed", str(n), "-size", "%dx%d" % (max(w // 10, 8), max(h // 10, 8)),
                     "plasma:fractal", "-resize", "%dx%d!" % (w, h), "-attenuate", "0.3",
                     "+noise", "Gaussian", "-depth", "8", "-quality", "90", name])
    environment = dict(os.environ, MAGICK_THREAD_LIMIT="1")
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        for result in pool.map(lambda job: subprocess.run(job, env=environment), jobs):
            if result.returncode != 0:
                raise SystemExit("convert failed: %s" % " ".join(result.args))
    for orientation, names in turned.items():
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Orientation#=%d" % orientation]
                       + names, check=True)
    open(done, "w").close()
    print("photomemory: made %d photographs in %s in %.0f s" % (len(jobs), folder, time.monotonic() - started))
    return folder


class PhotoReads:
    """Counts the photographs the show decodes in a folder: it reads each one it shows once, after
    the walk of the folder has read its first bytes (the first read of each file, not counted)."""

    IN_CLOSE_NOWRITE = 0x10

    def __init__(self, folder):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        if libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CLOSE_NOWRITE) < 0:
            raise SystemExit("cannot watch %s" % folder)
        self.count = 0
        self.walked = set()

    def poll(self):
        for name in inotify_names(self.fd):
            if name in self.walked:
                self.count += 1
            elif name:  # the folder's own reads carry no name
                self.walked.add(name)
        return self.count


def status_mib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def photo_memory_figures(build, photographs):
    """The show's resident memory with the user's photographs, sampled every 50 ms: at rest (the
    least between one photograph's read and the next's: a file is read whole before the read is
    seen, and the next photograph is made ready while this one is revealed), at any moment
    (decoding included), and the peak the kernel recorded (VmHWM)."""
    folder = photo_folder()
    display = Display()
    user = User(display, reg(PlayMusic=0, PhotoSource=1, WaitBetweenFrames=0)
                + '"PhotoFolders"="%s"\n' % folder)
    user.env.pop("XDG_CACHE_HOME", None)  # the index and deck are the private home's
    started = time.monotonic()
    try:
        reads = PhotoReads(folder)
        saver = subprocess.Popen([os.path.join(build, "saver"), "/s"], env=user.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        samples = []  # (photographs read, MiB), every 50 ms
        while reads.poll() <= photographs:  # until the one after the last has been read
            if saver.poll() is not None:
                raise SystemExit("the show ended after %d photographs" % reads.count)
            if time.monotonic() - started > 5 * 60 + 30 * photographs:
                raise SystemExit("only %d photographs read in %.0f s" % (reads.count, time.monotonic() - started))
            samples.append((reads.count, rss_mib(saver.pid)))
            time.sleep(0.05)
        peak = status_mib(saver.pid, "VmHWM")
        stop(saver)
    finally:
        user.close()
        display.close()
    minutes = (time.monotonic() - started) / 60
    resting = {}  # photographs read: the least sample until the next was read
    for count, mib in samples:
        resting[count] = min(mib, resting.get(count, mib))
    resting = sorted((n, m) for n, m in resting.items() if 1 <= n <= photographs)
    warm = min(20, photographs // 2)
    first = [m for n, m in resting if 3 <= n <= 8] or [resting[0][1]]
    settled = [m for n, m in resting if n > warm]
    every = [m for n, m in samples if n > warm]
    print("photomemory: %d photographs shown in %.1f min (%s)" % (photographs, minutes, folder))
    print("  at rest after photographs 3-8: %.1f MiB (median); after %d: %.1f MiB"
          % (statistics.median(first), resting[-1][0], resting[-1][1]))
    print("  spread at rest after %d photographs: %.1f MiB (%.1f..%.1f);"
          " any moment (every 50 ms): %.1f..%.1f MiB"
          % (warm, max(settled) - min(settled), min(settled), max(settled), min(every), max(every)))
    print("  VmHWM %.1f MiB   (goal: <= 80 MiB, flat within 2 MiB)" % peak)
    step = max(1, len(resting) // 25)
    print("  at rest (photographs: MiB): " + ", ".join("%d: %.1f" % s for s in resting[::step]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--only", default="start,pause,preview,memory",
                        help="also: photostart (the start with 10,000 of the user's photographs),"
                             " photomemory (the show's memory over 300 photographs)")
    parser.add_argument("--photos", type=int, default=10000)
    parser.add_argument("--photographs", type=int, default=300,
                        help="photomemory: how many photographs the show goes through")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--pictures", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--baseline", help="build folder of another saver to time beside this one")
    parser.add_argument("--size", default=SCREEN["size"], help="the Xvfb screen, WxH")
    parser.add_argument("--scale", help="QT_SCALE_FACTOR of the programs timed, e.g. 2")
    args = parser.parse_args()
    if not re.fullmatch(r"\d+x\d+", args.size):
        parser.error("--size wants WxH, e.g. 3840x2160")
    SCREEN["size"], SCREEN["scale"] = args.size, args.scale
    if args.size != "1920x1080" or args.scale:
        print("screen %s, scale factor %s" % (args.size, args.scale or "the toolkit's"))
    wanted = args.only.split(",")
    if "start" in wanted:
        start_figures(args.build, args.runs, args.baseline)
    if "photostart" in wanted:
        photo_start_figures(args.build, args.runs, args.photos)
    if "pause" in wanted:
        pause_figures(args.build, args.seconds)
    if "preview" in wanted:
        preview_figures(args.build, args.seconds)
    if "memory" in wanted:
        memory_figures(args.build, args.pictures)
    if "photomemory" in wanted:
        photo_memory_figures(args.build, args.photographs)


if __name__ == "__main__":
    sys.exit(main())
