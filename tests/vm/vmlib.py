"""What the virtual machine test is made of: the guest's image, a guest (one
QEMU process, its serial terminal and its QMP socket), the disk read offline,
and the records.

The guest is a minbase Debian root from this machine's own apt sources, made
into an ext4 image with `mke2fs -d` and booted by qemu-system-x86_64 with
`-accel tcg`: this machine's /dev/kvm does not run a standard kernel (a guest
under it stays silent), so the processor is emulated. Its kernel and initrd
are taken from the root and given to QEMU with -kernel and -initrd. The
guest's ttyS0 is a unix socket where agetty logs root in: a real terminal for
the programs, typed at by the test. Its ttyS1 is the kernel's console, kept
in a file. QMP, on another unix socket, is the machine's buttons.

Nothing of the programs under test runs on this machine: they are installed
in the guest from the package and run there, where they may set the clock,
sleep and power off. This machine only starts QEMU, talks to its sockets,
kills it by its process id, reads copies of its disk, and writes the disk
itself only while no QEMU runs on it.
"""

import datetime
import glob
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import time
import zlib

HOST_NAME = "pc"  # the guest's, as in the boot test: the README's journal excerpts show it
PROMPT = "vm# "
MEMORY = "512"
IMAGE_SIZE = "2G"
SWAP_SIZE = "1G"

# The packages of the root besides minbase: a kernel and what boots it, and
# what the checks inside use (e2fsprogs for the root's fsck).
PACKAGES = ["linux-image-amd64", "systemd-sysv", "udev", "dbus", "e2fsprogs"]

# Drivers and the like that a virtio machine never loads: left out of the
# image (not of the initrd, made before), which makes it some 200 MB smaller.
UNUSED_MODULES = ["drivers/net", "drivers/gpu", "drivers/media", "drivers/infiniband", "drivers/iio",
                  "drivers/staging", "sound", "net/wireless", "net/bluetooth", "net/mac80211"]


class Skip(Exception):
    """The test cannot run here, for a reason that is no fault of the code."""


class Failure(Exception):
    """A check that the rest of the test cannot go on without."""


def log(text):
    print(text, flush=True)


# --- the image ---------------------------------------------------------------

# The Debian roots of the boot tests are made by one helper, shared with them.
DEBIAN_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "debian_root.sh")


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def build_package(build_dir, work):
    """The .deb that `cpack -G DEB` makes from the build folder."""
    out = os.path.join(work, "pkg")
    p = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out],
                       cwd=work, capture_output=True, text=True)
    debs = glob.glob(os.path.join(out, "*.deb"))
    if p.returncode != 0 or len(debs) != 1:
        raise Failure("cpack -G DEB made no single .deb:\n" + p.stdout + p.stderr)
    return debs[0]


GUEST_HELPERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "guest")

# Files of the guest's root that make it a test machine (written before the
# image is made; none of them is the package's).
GUEST_FILES = {
    "etc/hostname": HOST_NAME + "\n",
    "etc/fstab": "/dev/vda / ext4 rw,errors=remount-ro 0 1\n/dev/vdb none swap sw 0 0\n",
    # root logged in on the serial terminal, and a prompt the test waits for.
    "etc/systemd/system/serial-getty@ttyS0.service.d/autologin.conf":
        "[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin root --noclear --keep-baud 115200 %I vt100\n",
    "root/.profile": "stty rows 25 cols 80 -ixon\nexport PS1='%s' HISTFILE=/dev/null\n" % PROMPT,
    "root/.inputrc": "set enable-bracketed-paste off\nset horizontal-scroll-mode on\n",
}

# Timers and services of a Debian root that would only busy an emulated
# processor during the test.
MASKED = ["apt-daily.timer", "apt-daily-upgrade.timer", "e2scrub_all.timer", "e2scrub_reap.service",
          "fstrim.timer", "dpkg-db-backup.timer", "systemd-tmpfiles-clean.timer"]


def build_image(build_dir, work):
    """Builds the guest once for this run: returns (image, kernel, initrd, deb).
    The root is removed once the image is made."""
    deb = build_package(build_dir, work)
    root = os.path.join(work, "root")
    start = time.monotonic()
    mm_log = os.path.join(work, "mmdebstrap.log")
    # debian_root ends with 77, saying why, when there are no apt sources or
    # their mirror cannot be reached.
    p = subprocess.run(["bash", "-c", 'source "$0" && debian_root "$@"', DEBIAN_ROOT, root, mm_log,
                        "--include=" + ",".join(PACKAGES),
                        "--dpkgopt=path-exclude=/usr/share/doc/*", "--dpkgopt=path-include=/usr/share/doc/*/copyright",
                        "--dpkgopt=path-exclude=/usr/share/man/*", "--dpkgopt=path-exclude=/usr/share/locale/*"],
                       capture_output=True, text=True)
    said = (p.stdout + p.stderr).strip()
    if p.returncode == 77:
        lines = said.splitlines()
        raise Skip("\n".join([lines[-1].removeprefix("SKIP: ")] + lines[:-1]))
    if p.returncode != 0:
        raise Failure("the guest's root: " + said[-3000:])
    log("mmdebstrap (minbase, %s): %.0f s" % (", ".join(PACKAGES), time.monotonic() - start))

    for path, text in GUEST_FILES.items():
        write(os.path.join(root, path), text)
    # The test's helpers in the guest (tests/vm/guest/).
    for helper in sorted(glob.glob(os.path.join(GUEST_HELPERS, "vm-*"))):
        shutil.copy(helper, os.path.join(root, "usr/local/sbin"))
    with open("/proc/sys/kernel/random/uuid") as f:
        write(os.path.join(root, "etc/machine-id"), f.read().strip().replace("-", "") + "\n")
    os.makedirs(os.path.join(root, "var/log/journal"), exist_ok=True)
    units = os.path.join(root, "etc/systemd/system")
    wants = os.path.join(units, "getty.target.wants")
    os.makedirs(wants, exist_ok=True)
    os.symlink("/lib/systemd/system/serial-getty@.service", os.path.join(wants, "serial-getty@ttyS0.service"))
    for unit in MASKED:
        os.symlink("/dev/null", os.path.join(units, unit))
    modules = glob.glob(os.path.join(root, "usr/lib/modules/*/kernel"))
    for folder in modules:
        for part in UNUSED_MODULES:
            shutil.rmtree(os.path.join(folder, part), ignore_errors=True)
    # The package, to be installed in the guest as a user installs it.
    shutil.copy(deb, os.path.join(root, "root", os.path.basename(deb)))

    kernel = os.path.join(work, "vmlinuz")
    initrd = os.path.join(work, "initrd.img")
    shutil.copy(sorted(glob.glob(os.path.join(root, "boot/vmlinuz-*")))[-1], kernel)
    shutil.copy(sorted(glob.glob(os.path.join(root, "boot/initrd.img-*")))[-1], initrd)

    image = os.path.join(work, "root.img")
    start = time.monotonic()
    p = subprocess.run(["mke2fs", "-q", "-F", "-t", "ext4", "-L", "hours-vm", "-d", root, image, IMAGE_SIZE],
                       capture_output=True, text=True)
    if p.returncode != 0:
        raise Failure("mke2fs -d: " + p.stdout + p.stderr)
    shutil.rmtree(root)
    log("ext4 image from the root with mke2fs -d: %.1f s" % (time.monotonic() - start))
    return image, kernel, initrd, deb


def copy_image(image, copy):
    subprocess.run(["cp", "--sparse=always", image, copy], check=True)


def make_swap(work, name="swap.img"):
    swap = os.path.join(work, name)
    with open(swap, "wb") as f:
        f.truncate(parse_size(SWAP_SIZE))
    subprocess.run(["mkswap", "-q", swap], check=True)
    return swap


def parse_size(text):
    return int(text[:-1]) << {"K": 10, "M": 20, "G": 30}[text[-1]]


# --- the disk, read offline --------------------------------------------------

def read_disk(image, work, paths=(), folders=()):
    """Reads a copy of the guest's disk as its next mount would find it: the
    copy's journal is replayed by e2fsck (the image itself is left to the
    guest, which may be asleep or hibernated on it). Returns (e2fsck's exit
    code, {path: bytes or None}, {folder: {name: inode number}})."""
    copy = os.path.join(work, "check-" + os.path.basename(image))
    copy_image(image, copy)
    try:
        fsck = subprocess.run(["e2fsck", "-fy", copy], capture_output=True, text=True)
        files = {}
        for path in paths:
            p = subprocess.run(["debugfs", "-R", "stat " + path, copy], capture_output=True, text=True)
            if "File not found" in p.stderr or p.returncode != 0:
                files[path] = None
                continue
            p = subprocess.run(["debugfs", "-R", "cat " + path, copy], capture_output=True)
            files[path] = p.stdout
        listing = {}
        for folder in folders:
            listing[folder] = folder_inodes(copy, folder)
        return fsck.returncode, files, listing
    finally:
        os.unlink(copy)


def folder_inodes(image, folder):
    """{name: inode number} of FOLDER on an ext4 image (debugfs ls -l)."""
    p = subprocess.run(["debugfs", "-R", "ls -l " + folder, image], capture_output=True, text=True)
    names = {}
    for line in p.stdout.splitlines():
        words = line.split()
        if len(words) >= 9 and words[0].isdigit() and words[-1] not in (".", ".."):
            names[words[-1]] = int(words[0])
    return names


def file_owner(image, path):
    """(mode, uid, gid) of a file on an ext4 image, as debugfs stat shows them."""
    p = subprocess.run(["debugfs", "-R", "stat " + path, image], capture_output=True, text=True)
    mode = re.search(r"Mode:\s+(\d+)", p.stdout)
    owner = re.search(r"User:\s+(\d+)\s+Group:\s+(\d+)", p.stdout)
    if not mode or not owner:
        raise Failure("debugfs stat %s: %s" % (path, (p.stdout + p.stderr).strip()[-500:]))
    return int(mode.group(1), 8), int(owner.group(1)), int(owner.group(2))


def write_disk(image, work, folder, files, owner):
    """Makes the files of FOLDER on the guest's disk what FILES says, while no
    guest runs on it, as a save cut at some step would have left them: FILES
    is a list of (name, bytes) for a file with those bytes, (name, None) for
    no file at the name, and (name, "=OTHER") for a second name (a hard link)
    of OTHER, in that order. Each new file gets OWNER's (mode, uid, gid), as
    the programs make their files. First e2fsck replays the disk's journal,
    as the next mount would (after a kill there is one), so that the replay
    cannot undo what is written here. Returns e2fsck's exit code."""
    fsck = subprocess.run(["e2fsck", "-fy", image], capture_output=True, text=True)
    if fsck.returncode >= 4:
        raise Failure("e2fsck -fy of the guest's disk before writing it: exit status %d\n%s" % (
            fsck.returncode, fsck.stdout[-1500:]))
    mode, uid, gid = owner
    script = ["cd " + folder]
    sources = []
    present = folder_inodes(image, folder)
    for name, _ in files:
        if name in present:
            script.append("rm " + name)
    for name, content in files:
        if content is None or isinstance(content, str):
            continue
        source = os.path.join(work, "write-%d" % len(sources))
        with open(source, "wb") as f:
            f.write(content)
        sources.append(source)
        script += ["write %s %s" % (source, name), "sif %s mode 0%o" % (name, 0o100000 | mode),
                   "sif %s uid %d" % (name, uid), "sif %s gid %d" % (name, gid)]
    for name, content in files:
        if isinstance(content, str):
            other = content.removeprefix("=")
            # debugfs ln leaves the link count to the caller.
            script += ["ln %s %s" % (other, name), "sif %s links_count 2" % other]
    try:
        p = subprocess.run(["debugfs", "-w", "-f", "-", image], input="\n".join(script) + "\n",
                           capture_output=True, text=True)
    finally:
        for source in sources:
            os.unlink(source)
    # stderr holds debugfs's banner, and any command's complaint.
    complaints = [line for line in p.stderr.splitlines() if line.strip() and not line.startswith("debugfs ")]
    if p.returncode != 0 or complaints:
        raise Failure("debugfs -w in %s: %s" % (folder, "\n".join(complaints) or p.stdout[-1500:]))
    check = subprocess.run(["e2fsck", "-fn", image], capture_output=True, text=True)
    if check.returncode != 0:
        raise Failure("the guest's disk after debugfs -w: e2fsck -fn exit status %d\n%s" % (
            check.returncode, check.stdout[-1500:]))
    return fsck.returncode


# --- records -----------------------------------------------------------------

class Record:
    """A 20-byte record: Status, the stamp (the guest's clock is UTC: its
    root has no time zone), the total in hours."""

    def __init__(self, data):
        self.data = bytes(data)
        if len(self.data) != 20:
            raise ValueError("%d bytes" % len(self.data))
        length, status, hour, minute, second, day, month, year = struct.unpack("<BB6h", self.data[:14])
        if length != 1 or chr(status) not in "al":
            raise ValueError("status %02x %02x" % (length, status))
        self.status = chr(status)
        self.fields = (hour, minute, second, day, month, year)
        self.stamp = datetime.datetime(year, month, day, hour, minute, second, tzinfo=datetime.timezone.utc)
        exponent, fraction = self.data[14], int.from_bytes(self.data[15:20], "little")
        total = 0.0 if exponent == 0 else (1 + (fraction & (2 ** 39 - 1)) / 2 ** 39) * 2.0 ** (exponent - 129)
        self.total = -total if fraction >> 39 else total

    def seconds(self):
        return self.stamp.timestamp()

    def __eq__(self, other):
        return isinstance(other, Record) and self.data == other.data

    def __str__(self):
        return "%s %s %.6f h" % ({"a": "running since", "l": "off since"}[self.status],
                                 self.stamp.strftime("%Y-%m-%d %H:%M:%S"), self.total)


def switched(data, status, seconds):
    """The record DATA with another Status and the stamp of a moment (UTC
    seconds), its total kept: what a switch writes."""
    m = utc(seconds)
    return b"\x01" + status.encode() + struct.pack("<6h", m.hour, m.minute, m.second, m.day, m.month, m.year) + data[14:20]


def record_or_none(data):
    try:
        return Record(data)
    except (ValueError, TypeError):
        return None


def adds(before, after):
    """True when after's total is before's plus the hours between their stamps
    (a second is 0.00028 hours; the six-byte real is far finer)."""
    hours = (after.seconds() - before.seconds()) / 3600
    return hours >= 0 and abs(after.total - before.total - hours) <= 1e-5 + 1e-9 * abs(after.total)


def stamp_time(moment):
    """A moment as onoff writes a time: 9:05.09."""
    return "%d:%02d.%02d" % (moment.hour, moment.minute, moment.second)


def stamp_date(moment):
    """A moment as onoff writes a date: 1-5-2026."""
    return "%d-%d-%d" % (moment.month, moment.day, moment.year)


def utc(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)


# HOURS.RUN, the heartbeat beside the pair: two slots of 80 bytes, the newer
# valid one counts (common/run_state.h).
RUN_SLOT = struct.Struct("<4sI16sq6hIqIqqI")
RUN_CHECKED = RUN_SLOT.size - 4  # the bytes that the slot's CRC-32 covers


class RunState:
    def __init__(self, fields):
        (_, self.sequence, self.boot, self.last_seen, h, mi, s, d, mo, y, self.unrecorded, self.unrecorded_at,
         self.mends, self.mend_at, self.unrecorded_seen, _) = fields
        self.session = (h, mi, s, d, mo, y)

    def names(self, record):
        """True when the heartbeat's session is the one RECORD was switched on in."""
        return record is not None and self.session == record.fields

    def encoded(self):
        """The slot of this heartbeat, as onoff writes it."""
        fields = (b"HRUN", self.sequence, self.boot, self.last_seen) + tuple(self.session) + (
            self.unrecorded, self.unrecorded_at, self.mends, self.mend_at, self.unrecorded_seen)
        head = RUN_SLOT.pack(*(fields + (0,)))[:RUN_CHECKED]
        return head + struct.pack("<I", zlib.crc32(head))


def decode_run(data):
    """The heartbeat that HOURS.RUN holds, or None where no slot is whole."""
    best = None
    for offset in (0, RUN_SLOT.size):
        slot = (data or b"")[offset:offset + RUN_SLOT.size]
        if (len(slot) < RUN_SLOT.size or slot[:4] != b"HRUN"
                or zlib.crc32(slot[:RUN_CHECKED]) != RUN_SLOT.unpack(slot)[-1]):
            continue
        run = RunState(RUN_SLOT.unpack(slot))
        if best is None or ((run.sequence - best.sequence) & 0xFFFFFFFF) < 0x80000000:
            best = run
    return best


def naming(data, record):
    """HOURS.RUN as a switch-on's save writes it before its HOURS.NEW: the
    heartbeat in DATA (the boot's) naming RECORD's session, in one slot."""
    run = decode_run(data)
    if run is None:
        raise Failure("no heartbeat to name a session in")
    run.sequence = (run.sequence + 1) & 0xFFFFFFFF
    run.session = Record(record).fields
    return run.encoded()


def boot_id(text):
    """The 16 bytes that onoff keeps of /proc/sys/kernel/random/boot_id."""
    return bytes.fromhex(text.strip().replace("-", ""))


PAIR_FILES = ("HOURS.DAT", "HOURS.BAK", "HOURS.NEW", "HOURS.RUN")
# The names a data folder may hold: the pair, a save's HOURS.NEW, the
# heartbeat, the lock file and the log of switches.
FOLDER_NAMES = PAIR_FILES + ("HOURS.LCK", "HOURS.LOG")


class Pair:
    """The files of a data folder: the bytes of each (None where there is no
    file), whether HOURS.BAK is a second name of HOURS.DAT (one inode), and
    the names the folder holds."""

    def __init__(self, files, linked=False, names=None):
        self.dat, self.bak, self.new, self.run = (files.get(name) for name in PAIR_FILES)
        self.linked = linked
        self.names = sorted(files) if names is None else sorted(names)

    def records(self):
        return record_or_none(self.dat), record_or_none(self.bak)

    def __str__(self):
        return "HOURS.DAT %s, HOURS.BAK %s%s, HOURS.NEW %s" % (
            describe(self.dat), describe(self.bak), " (the same file)" if self.linked else "", describe(self.new))


# The line of each mend (onoff, fix_data and show_data say it).
MEND_LINES = {
    "completed": "Mended: an interrupted save was completed.",
    "put back": "Mended: HOURS.DAT was put back from HOURS.BAK.",
    "removed": "Mended: an unfinished HOURS.NEW was removed.",
}


def whole_new(data):
    """A HOURS.NEW that holds a whole record: a record's size and a Status of
    length 1, as every save writes it (a file of zeros is its size on the
    disk before its bytes)."""
    return data is not None and len(data) == 20 and data[0] == 1


def mended(pair):
    """What the next run's mend makes of PAIR, as the design's table of the
    save's states says, for files that are all the programs' own: (the mend
    or None, HOURS.DAT, HOURS.BAK) after it."""
    dat, bak = pair.dat, pair.bak
    dat_whole = dat is not None and len(dat) >= 20
    dat_gone = dat is None or len(dat) < 20
    mend = None
    if pair.new is not None:
        if whole_new(pair.new) and (dat_whole or dat_gone):
            # HOURS.DAT becomes HOURS.BAK first, unless it is that already.
            if dat_whole and not pair.linked:
                return "completed", pair.new, dat
            return "completed", pair.new, bak
        if not whole_new(pair.new):
            mend = "removed"
    if dat_gone and bak is not None and len(bak) >= 20:
        return "put back", bak[:20], bak
    return mend, dat, bak


def parse_pair_line(text):
    """The last "PAIR name=hex ..." line that vm-pair printed: {name: bytes}."""
    lines = [line for line in text.splitlines() if line.startswith("PAIR")]
    if not lines:
        raise Failure("no PAIR line in: %r" % text[-500:])
    files = {}
    for word in lines[-1].split()[1:]:
        name, _, value = word.partition("=")
        files[name] = b"" if value == "-" else bytes.fromhex(value)
    return files


# --- a guest -----------------------------------------------------------------

END_MARK = r"\n\[(\d+)\]END\n"
ESCAPES = re.compile(r"\x1b(\[[0-?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78])")


def plain(text):
    """The terminal's text without its escape sequences, bells and CRs."""
    return ESCAPES.sub("", text).replace("\r", "").replace("\a", "")


class Guest:
    """One QEMU process of the guest. The terminal's output is kept whole
    (self.screen); `expect` waits for a text after the point read so far."""

    def __init__(self, work, name, image, kernel, initrd, swap, rtc="base=utc", init=None):
        """NAME names the guest's files in WORK (its sockets, its console's
        log, QEMU's output): one name a process, since two guests may run at
        once. INIT, when given, is the first process instead of systemd."""
        self.work, self.name, self.image = work, name, image
        # In QEMU's options a comma parts the fields.
        files = re.sub(r"[^A-Za-z0-9.]+", "-", name)
        self.term_path = os.path.join(work, "term-%s.sock" % files)
        self.qmp_path = os.path.join(work, "qmp-%s.sock" % files)
        for path in (self.term_path, self.qmp_path):
            if os.path.exists(path):
                os.unlink(path)
        self.console_log = os.path.join(work, "console-%s.log" % files)
        self.stderr_path = os.path.join(work, "qemu-%s.err" % files)
        # cache=directsync: QEMU keeps no cache of its own between the guest
        # and the image, and tells the guest a write is done only when it is
        # in the image file. So when QEMU is killed the image holds exactly
        # what the guest's kernel had written to its disk, and nothing the
        # guest still held in its page cache: what a power cut leaves.
        self.command = [
            "qemu-system-x86_64", "-accel", "tcg", "-machine", "pc", "-m", MEMORY, "-smp", "1",
            "-nodefaults", "-display", "none", "-no-reboot", "-nic", "none",
            "-kernel", kernel, "-initrd", initrd,
            "-append", "root=/dev/vda rw console=ttyS1 resume=/dev/vdb panic=-1 systemd.show_status=false"
            + (" init=" + init if init else ""),
            "-drive", "file=%s,format=raw,if=virtio,cache=directsync,id=root" % image,
            "-drive", "file=%s,format=raw,if=virtio,cache=directsync" % swap,
            "-chardev", "socket,id=term,path=%s,server=on,wait=off" % self.term_path, "-serial", "chardev:term",
            "-chardev", "file,id=console,path=%s" % self.console_log, "-serial", "chardev:console",
            "-qmp", "unix:%s,server=on,wait=off" % self.qmp_path,
            # S3 is off by default in QEMU's PIIX4: on, systemctl suspend sleeps for real.
            "-global", "PIIX4_PM.disable_s3=0",
            "-rtc", rtc,
        ]
        self.process = None
        self.term = None
        self.qmp = None
        self.screen = ""
        self.read_to = 0
        self.qmp_buffer = b""
        self.events = []
        self.started = None

    # -- the process

    def start(self, first=False):
        """Starts QEMU and connects to its sockets. A first QEMU that ends at
        once means that QEMU cannot run here (a skip); any later one is a
        failure, since the same command ran before."""
        self.started = time.monotonic()
        # QEMU ends with the thread that started it, however that ends (a
        # CTest time-out kills the test): setpriv sets its parent-death
        # signal and becomes QEMU, so the process id is QEMU's. (A preexec_fn
        # would do the same, but is not safe where two threads start guests.)
        with open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen(["setpriv", "--pdeathsig", "KILL"] + self.command,
                                            stdin=subprocess.DEVNULL, stdout=err, stderr=err)
        deadline = time.monotonic() + 30
        while not (os.path.exists(self.term_path) and os.path.exists(self.qmp_path)):
            if self.process.poll() is not None:
                why = "QEMU cannot start (exit status %s): %s" % (self.process.returncode, self.stderr())
                raise Skip(why) if first else Failure(why)
            if time.monotonic() > deadline:
                raise Failure("QEMU made no sockets within 30 s: " + self.stderr())
            time.sleep(0.05)
        self.term = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.term.connect(self.term_path)
        self.term.setblocking(False)
        self.qmp = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.qmp.connect(self.qmp_path)
        self.qmp.settimeout(30)
        self._qmp_message()  # the greeting
        self.command_qmp("qmp_capabilities")
        return self

    def stderr(self):
        try:
            return open(self.stderr_path, errors="replace").read().strip()
        except OSError:
            return ""

    def pid(self):
        return self.process.pid

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout):
        """Waits for QEMU to end by itself: its exit status, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self._read_term(0.2)
            if self.process.poll() is not None:
                self.close()
                return self.process.returncode
        return None

    def kill(self):
        """SIGKILL to this guest's QEMU, by its process id: the power cut."""
        if self.process is not None and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.close()

    def close(self):
        for s in (self.term, self.qmp):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass
        self.term = self.qmp = None

    def console(self):
        try:
            return open(self.console_log, errors="replace").read()
        except OSError:
            return ""

    # -- QMP

    def _qmp_message(self, timeout=30):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.qmp_buffer:
            self.qmp.settimeout(max(0.01, deadline - time.monotonic()))
            try:
                chunk = self.qmp.recv(65536)
            except socket.timeout:
                return None
            if not chunk:
                raise Failure("QMP closed: QEMU ended (%s)" % self.stderr())
            self.qmp_buffer += chunk
        line, _, self.qmp_buffer = self.qmp_buffer.partition(b"\n")
        return json.loads(line)

    def command_qmp(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.qmp.sendall(json.dumps(message).encode() + b"\n")
        while True:
            reply = self._qmp_message()
            if reply is None:
                raise Failure("no QMP reply to " + name)
            if "event" in reply:
                self.events.append(reply)
                continue
            if "error" in reply:
                raise Failure("QMP %s: %s" % (name, reply["error"]))
            return reply.get("return")

    def wait_event(self, name, timeout):
        """Waits for the QMP event NAME (one seen before counts, once); its
        host time of arrival, or None."""
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                if event["event"] == name:
                    self.events.remove(event)
                    return event.get("arrived", time.time())
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self._read_term(0)
            try:
                reply = self._qmp_message(min(left, 0.5))
            except Failure:
                return None
            if reply is not None and "event" in reply:
                reply["arrived"] = time.time()
                self.events.append(reply)

    def slow_disk(self, writes_per_second):
        """Lets the root disk take only so many writes a second (QEMU's I/O
        throttling): each write, and so each flush of the guest's journal,
        takes longer, as on a slow disk."""
        self.command_qmp("block_set_io_throttle", device="root", bps=0, bps_rd=0, bps_wr=0,
                         iops=0, iops_rd=0, iops_wr=writes_per_second)

    # -- the terminal

    def _read_term(self, timeout):
        if self.term is None:
            return
        import select
        ready, _, _ = select.select([self.term], [], [], timeout)
        while ready:
            try:
                chunk = self.term.recv(65536)
            except BlockingIOError:
                break
            if not chunk:
                self.term.close()
                self.term = None
                break
            self.screen += chunk.decode("latin-1")
            ready, _, _ = select.select([self.term], [], [], 0)

    def type(self, text):
        """Keys at the terminal; Enter is CR, as a terminal sends it."""
        data = text.encode("latin-1")
        while data:
            try:
                sent = self.term.send(data)
                data = data[sent:]
            except BlockingIOError:
                time.sleep(0.01)

    def expect(self, pattern, timeout, what=None):
        """Waits for the regular expression in the terminal's plain text after
        what was read so far; returns the match and moves past it."""
        regex = re.compile(pattern) if isinstance(pattern, str) else pattern
        deadline = time.monotonic() + timeout
        while True:
            text = plain(self.screen[self.read_to:])
            m = regex.search(text)
            if m:
                # Move past the match in the raw text: find the raw point whose
                # plain text ends at the match's end.
                self.read_to += self._raw_length(self.screen[self.read_to:], m.end())
                return m
            if time.monotonic() > deadline or (self.process.poll() is not None and self.term is None):
                tail = plain(self.screen[self.read_to:])[-1500:]
                raise Failure("%s: no %r at the terminal within %.0f s; it shows:\n%s" % (
                    self.name, what or regex.pattern, timeout, tail))
            self._read_term(0.2)

    @staticmethod
    def _raw_length(raw, plain_length):
        low, high = 0, len(raw)
        while low < high:
            middle = (low + high) // 2
            if len(plain(raw[:middle])) < plain_length:
                low = middle + 1
            else:
                high = middle
        return low

    def wait_login(self, timeout=300):
        """Waits for root's shell on the terminal after a boot (or a resume)."""
        self.expect(re.escape(PROMPT) + "$", timeout, "the shell's prompt")

    def settle(self, timeout=60):
        """After a wake-up the guest's serial port is set up again, and keys
        typed meanwhile may be lost or garbled: kills the line (Ctrl-U) and
        types a marker until the shell answers it whole."""
        deadline = time.monotonic() + timeout
        tries = 0
        while True:
            tries += 1
            # Echoed as typed, printed without the quotes: only the shell's
            # answer matches.
            self.type("\x15echo SETTLED''%d\r" % tries)
            try:
                self.expect(r"\nSETTLED%d\n" % tries, 3, "the shell's answer")
                self.expect(re.escape(PROMPT), 10, "the prompt")
                return
            except Failure:
                if time.monotonic() > deadline:
                    raise Failure("%s: the shell does not answer at the terminal within %.0f s" % (self.name, timeout))

    def start_command(self, command):
        """Types a shell command and the line that marks its end; the keys
        typed next go to the command. Its end is taken by finish()."""
        self.type(command + "; printf '\\n[%s]END\\n' $?\r")
        self.command_start = self.read_to
        self.command_text = command

    def answer(self, prompt, keys, timeout=60):
        """Waits for the running command to ask (the text PROMPT), then types
        KEYS. A command that ended without asking is a failure that says so."""
        m = self.expect("(%s)|%s" % (re.escape(prompt), END_MARK), timeout, prompt)
        if m.group(1) is None:
            whole = plain(self.screen[self.command_start:self.read_to])
            raise Failure("%s: '%s' ended with %s without asking %r; it wrote:\n%s" % (
                self.name, self.command_text, m.group(2), prompt, whole))
        self.type(keys)

    def finish(self, timeout=120):
        """Waits for the end of the command: its output (plain) and exit status."""
        m = self.expect(END_MARK, timeout, "the end of: " + self.command_text)
        whole = plain(self.screen[self.command_start:self.read_to])
        output = whole[:whole.rfind("\n[")]
        # The echoed command comes first, up to the first line end.
        output = output.split("\n", 1)[1] if "\n" in output else ""
        self.expect(re.escape(PROMPT), 30, "the prompt after: " + self.command_text)
        return output, int(m.group(1))

    def run(self, command, timeout=120):
        """Runs a shell command at the terminal and waits for its end: its
        output (plain text) and exit status."""
        self.start_command(command)
        return self.finish(timeout)

    def must(self, command, timeout=120):
        output, status = self.run(command, timeout)
        if status != 0:
            raise Failure("%s: '%s' ended with %d:\n%s" % (self.name, command, status, output))
        return output

    def pair(self, folder):
        """The files of a data folder in the running guest, by name."""
        return parse_pair_line(self.must("vm-pair " + folder))

    def journal(self, *words, boot="0"):
        """The guest's journal of this boot (or another), plain, as lines."""
        output = self.must("journalctl --no-pager -a -o cat -b %s %s | tr -d '\\r\\a'" % (boot, " ".join(words)))
        return output.splitlines()

    def journal_json(self, *words, boot="0"):
        output = self.must("journalctl --no-pager -o json -b %s %s" % (boot, " ".join(words)))
        entries = []
        for line in output.splitlines():
            line = line.strip()
            if line.startswith("{"):
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue
                # A message with control characters (a bell) comes as its bytes.
                if isinstance(entry.get("MESSAGE"), list):
                    entry["MESSAGE"] = bytes(entry["MESSAGE"]).decode("utf-8", "replace").replace("\a", "")
                entries.append(entry)
        return entries

    def unit(self, unit, *properties):
        """Properties of a unit, as systemctl show gives them: {name: value}."""
        output = self.must("systemctl show %s %s" % (" ".join("-p " + p for p in properties), unit))
        return dict(line.split("=", 1) for line in output.splitlines() if "=" in line)

    def clock(self):
        """The guest's clock, in seconds since 1970."""
        return int(self.must("date +%s").split()[-1])


def remove(path):
    shutil.rmtree(path, ignore_errors=True)


def stop_guests(guests):
    for guest in guests:
        guest.kill()


# --- the states a power cut may leave ------------------------------------------

# The loop's runs in their order; FIX adds this many hours.
NEXT_STEP = {"START": "OFF", "OFF": "ON", "ON": "FIX", "FIX": "OFF"}
FIX_ADDS = 1000


def _logged_file(word):
    return None if word == "missing" else b"" if word == "-" else bytes.fromhex(word)


def loop_entries(log):
    """The entries of the loop's log since its last start: (step, exit
    status, HOURS.DAT, HOURS.BAK, HOURS.NEW). A last line without its line
    end was cut off in the write: it does not count."""
    entries = []
    for line in log.decode("latin-1").split("\n")[:-1]:
        words = line.split()
        if len(words) != 5:
            raise ValueError("a log line of %d words: %r" % (len(words), line))
        if words[0] == "START":
            entries = []
        entries.append((words[0], int(words[1])) + tuple(_logged_file(w) for w in words[2:]))
    return entries


def follows(step, dat, bak, status, new_dat, new_bak, until):
    """None when a run of STEP on the pair (dat, bak) may end with STATUS and
    leave (new_dat, new_bak), its stamps no later than UNTIL; else what is wrong."""
    old = record_or_none(dat)
    if old is None:
        return "the pair before holds no record in HOURS.DAT"
    new = record_or_none(new_dat) if new_dat is not None else None
    if step in ("OFF", "ON"):
        saves = old.status == ("a" if step == "OFF" else "l")
        if not saves:
            expected = 4 if step == "OFF" else 0
            if status != expected or (new_dat, new_bak) != (dat, bak):
                return "on %s: exit %d and the pair %s, expected %d and the pair unchanged" % (
                    old, status, "unchanged" if (new_dat, new_bak) == (dat, bak) else "changed", expected)
            return None
        if status != 0:
            return "on %s: exit %d" % (old, status)
        if new is None or new_bak != dat:
            return "HOURS.DAT %s, HOURS.BAK %s the record before: %s" % (
                describe(new_dat), "is" if new_bak == dat else "is not", old)
        if not old.stamp <= new.stamp <= until:
            return "stamped %s, outside %s to %s" % (new.stamp, old.stamp, until)
        if step == "OFF" and not (new.status == "l" and adds(old, new)):
            return "OFF after %s left %s" % (old, new)
        if step == "ON" and not (new.status == "a" and new.total == old.total):
            return "ON after %s left %s" % (old, new)
        return None
    # fix_data rewrites HOURS.DAT: the stamp and Status as they were, the total up; HOURS.BAK stays.
    if status != 0 or new is None or new_bak != bak:
        return "exit %d, HOURS.DAT %s, HOURS.BAK %s" % (status, describe(new_dat), "kept" if new_bak == bak else "changed")
    if new.data[:14] != old.data[:14] or abs(new.total - old.total - FIX_ADDS) > 1e-6 * max(1.0, new.total):
        return "fix_data after %s left %s" % (old, new)
    return None


def describe(data):
    if data is None:
        return "missing"
    r = record_or_none(data)
    return str(r) if r is not None else "%d bytes %s" % (len(data), data.hex())


def short_new(step, old_dat, short):
    """True when SHORT (fewer than 20 bytes) can be the start of the record
    that a run of STEP writes after old_dat."""
    old = Record(old_dat)
    if step == "FIX":
        return short == old_dat[:len(short)] if len(short) <= 14 else short[:14] == old_dat[:14]
    status = "l" if step == "OFF" else "a"
    head = b"\x01" + status.encode()
    if short[:2] != head[:len(short)]:
        return False
    if len(short) >= 14:
        hour, minute, second, day, month, year = struct.unpack("<6h", short[2:14])
        try:
            stamp = datetime.datetime(year, month, day, hour, minute, second, tzinfo=datetime.timezone.utc)
        except ValueError:
            return False
        if stamp < old.stamp:
            return False
        if step == "ON" and short[14:] != old_dat[14:len(short)]:
            return False
    return True


def unfinished_new(step, old_dat, new):
    """True when NEW can be what a cut left of the HOURS.NEW that a run of
    STEP writes after old_dat: empty, the start of its record, or zeros (its
    size on the disk before its bytes)."""
    return len(new) < 20 and short_new(step, old_dat, new) or len(new) <= 20 and not any(new)


def cut_state(log, pair, cut_at):
    """The state a power cut left the loop's pair in (the design's table of
    the save's states), the mend that the next run makes of it (None, or a
    key of MEND_LINES), and what is wrong. The log's last entry is the pair
    after the last run that ended; the run after it may have been anywhere
    in its save:

      onoff's save:  the old pair; HOURS.NEW created or written (empty,
      short, zeros); HOURS.NEW synced; HOURS.BAK erased; linked (HOURS.BAK a
      second name of HOURS.DAT); saved (the new pair)
      fix_data's rewrite (no backup):  the old pair; HOURS.NEW created or
      written; HOURS.NEW synced; saved (the new HOURS.DAT)

    Any other state (a record half written, a record lost, a switch that
    ended and is not there, a logged run that left a HOURS.NEW) is wrong; so
    is a file in the folder that is none of the pair's."""
    problems = []
    others = [n for n in pair.names if n not in FOLDER_NAMES]
    if others:
        problems.append("the folder holds %s" % " ".join(others))
    try:
        entries = loop_entries(log)
    except ValueError as e:
        return "log unreadable", None, [str(e)]
    if not entries:
        return "no log", None, problems + ["the loop's log holds no start"]
    for before, after in zip(entries, entries[1:]):
        wrong = follows(after[0], before[2], before[3], after[1], after[2], after[3], cut_at)
        if after[4] is not None:
            wrong = (wrong + "; " if wrong else "") + "HOURS.NEW left behind: " + describe(after[4])
        if wrong:
            problems.append("the logged %s: %s" % (after[0], wrong))
    step, _, old_dat, old_bak, _ = entries[-1]
    step = NEXT_STEP[step]
    dat, bak, new = pair.dat, pair.bak, pair.new
    old = record_or_none(old_dat)
    saves = old is not None and (step == "FIX" or old.status == ("a" if step == "OFF" else "l"))
    # What the run writes, where it is whole: fix_data's rewrite keeps HOURS.BAK.
    kept_bak = old_bak if step == "FIX" else old_dat

    def written(record):
        return record is not None and follows(step, old_dat, old_bak, 0, record, kept_bak, cut_at) is None

    state = mend = None
    if (dat, bak, new) == (old_dat, old_bak, None) and not pair.linked:
        state = "old pair"
    elif not saves:
        pass  # a run that saves nothing leaves the old pair only
    elif (dat, bak) == (old_dat, old_bak) and not pair.linked and new is not None and unfinished_new(step, old_dat, new):
        state, mend = "HOURS.NEW %s" % ("empty" if not new else "of zeros" if not any(new) else
                                        "short (%d bytes)" % len(new)), "removed"
    elif (dat, bak) == (old_dat, old_bak) and not pair.linked and written(new):
        state, mend = "HOURS.NEW synced", "completed"
    elif step != "FIX" and dat == old_dat and bak is None and written(new):
        state, mend = "HOURS.BAK erased", "completed"
    elif step != "FIX" and dat == old_dat and bak == old_dat and pair.linked and written(new):
        state, mend = "linked", "completed"
    elif new is None and not pair.linked and bak == kept_bak and written(dat):
        state = "new pair" if step != "FIX" else "new HOURS.DAT"
    if state is None:
        problems.append("after %s (HOURS.DAT %s, HOURS.BAK %s), %s left %s" % (
            entries[-1][0], describe(old_dat), describe(old_bak), step, pair))
        return "OTHER (at %s)" % step, None, problems
    return "%s (at %s)" % (state, step), mend, problems
