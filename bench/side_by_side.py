#!/usr/bin/env python3
"""The viewer beside ncurses: the bytes one "+" sends from each scrolled pair's first frame to its
second, in an 80x25 pseudo-terminal, for each colour mode, and the instructions of that update
(callgrind, collected only inside the viewer's RenderScreenUpdate and ncurses' doupdate, over
10 updates). Prints a Markdown table per mode.

    bench/side_by_side.py BUILD_DIR

BUILD_DIR holds bin/lumapix, bin/ncurses_peer, bin/render_pair and bin/scrolled_pair_files. ncurses gets the same
colours as the viewer through two entries compiled here (24-bit in the semicolon form, and the
16 colours with SGR 90-97), the viewer its usual TERM.
"""
import os
import pty
import select
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl

PEER_ENTRIES = r"""
peer-direct|xterm-256color with 24-bit colour in the semicolon form,
	colors#0x1000000, pairs#0x10000, RGB,
	setab=\E[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,
	setaf=\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,
	use=xterm-256color,
peer-16color|xterm with 16 colours,
	colors#16, pairs#256,
	setab=\E[%?%p1%{8}%<%t%p1%{40}%+%e%p1%{92}%+%;%dm,
	setaf=\E[%?%p1%{8}%<%t%p1%{30}%+%e%p1%{82}%+%;%dm,
	use=xterm,
"""

# Colour mode: the viewer's environment, the peer's, the renderer's terminal kind.
MODES = [
    ("24-bit", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, {"TERM": "peer-direct"},
     "xterm-256color, 24-bit"),
    ("256 colours", {"TERM": "xterm-256color"}, {"TERM": "xterm-256color"}, "xterm-256color"),
    ("16 colours", {"TERM": "xterm"}, {"TERM": "peer-16color"}, "xterm"),
]
UPDATES = 10


def instructions(argv, env):
    """The instructions callgrind collects in `argv` (which switches the collection on around
    each of its UPDATES measured updates), per update."""
    with tempfile.NamedTemporaryFile() as counts:
        subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                        f"--callgrind-out-file={counts.name}"] + argv, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        for line in open(counts.name):
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1]) // UPDATES
    return 0


def drain(fd, quiet=0.4, first=5.0):
    """The bytes the child writes until it has been quiet for `quiet` seconds."""
    data = b""
    timeout = first
    while True:
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            return data
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk
        timeout = quiet


def bytes_of_one_step(argv, env):
    """Runs `argv` in an 80x25 pseudo-terminal: the bytes after one "+", then Esc ends it."""
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(argv[0], argv, env)
    drain(fd)
    os.write(fd, b"+")
    step = drain(fd)
    os.write(fd, b"\x1b")
    drain(fd, first=2.0)
    os.waitpid(pid, 0)
    os.close(fd)
    return len(step)


def bytes_of_long_run(argv, env, steps=1000):
    """Runs `argv` in an 80x25 pseudo-terminal: the bytes of `steps` "+" sent one at a time,
    each after the update of the one before (so that none is held back as typed ahead)."""
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.execve(argv[0], argv, env)
    drain(fd)
    total = 0
    for _ in range(steps):
        os.write(fd, b"+")
        total += len(drain(fd, quiet=0.02, first=2.0))
    os.write(fd, b"\x1b")
    drain(fd, first=2.0)
    os.waitpid(pid, 0)
    os.close(fd)
    return total


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run([f"{build}/bin/scrolled_pair_files", scratch], check=True)
        terminfo = os.path.join(scratch, "terminfo")
        with open(os.path.join(scratch, "peer.ti"), "w") as source:
            source.write(PEER_ENTRIES)
        subprocess.run(["tic", "-x", "-o", terminfo, os.path.join(scratch, "peer.ti")], check=True)
        with open(os.path.join(scratch, "names.txt")) as names:
            pairs = [line.rstrip("\n") for line in names]
        base = {"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin", "HOME": scratch}
        for mode, viewer_env, peer_env, kind in MODES:
            print(f"\n{mode}:\n\n| pair | viewer | ncurses | viewer instructions | ncurses |\n"
                  "|---|---:|---:|---:|---:|")
            peer_env = {**base, **peer_env, "TERMINFO": terminfo}
            for index, name in enumerate(pairs):
                picture = os.path.join(scratch, f"{index:02d}.txt")
                viewer = bytes_of_one_step([f"{build}/bin/lumapix", picture], {**base, **viewer_env})
                peer = bytes_of_one_step([f"{build}/bin/ncurses_peer", picture], peer_env)
                viewer_ir = instructions([f"{build}/bin/render_pair", kind, picture, str(UPDATES)],
                                         base)
                peer_ir = instructions(
                    [f"{build}/bin/ncurses_peer", "--updates", str(UPDATES), picture],
                    {**peer_env, "LINES": "25", "COLUMNS": "80"})
                print(f"| {name} | {viewer} | {peer} | {viewer_ir} | {peer_ir} |", flush=True)
            picture = os.path.join(scratch, "long.txt")
            viewer = bytes_of_long_run([f"{build}/bin/lumapix", picture], {**base, **viewer_env})
            peer = bytes_of_long_run([f"{build}/bin/ncurses_peer", picture],
                                     {**base, **peer_env, "TERMINFO": terminfo})
            print(f"| 1,000 + with a scroll bar | {viewer} | {peer} | | |", flush=True)


if __name__ == "__main__":
    main()
