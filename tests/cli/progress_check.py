#!/usr/bin/env python3
"""A batch's progress on a terminal: the files done of all and the time
left, on stderr only, cleared before every report line; nothing of it when
stderr is no terminal.

usage: progress_check.py BIN_DIR
"""
import os
import pty
import re
import subprocess
import sys
import tempfile

bin_dir = os.path.abspath(sys.argv[1])
tervane = os.path.join(bin_dir, "tervane")
failures = []
work = tempfile.mkdtemp(prefix="progress-")
subprocess.run(["vips", "black", "a.png", "300", "200", "--bands", "3"], cwd=work, check=True)
for i in range(4):
    os.link(os.path.join(work, "a.png"), os.path.join(work, f"p{i}.png"))
os.mkdir(os.path.join(work, "out"))


def run(jobs, terminal):
    master, slave = pty.openpty()
    process = subprocess.Popen(
        [tervane, "resize", "p*.png", "--output-dir", "out", "--width", "200%", "--force",
         "-j", jobs],
        cwd=work, stdout=subprocess.PIPE, stderr=slave if terminal else subprocess.PIPE)
    os.close(slave)
    err = b""
    if terminal:
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            err += chunk
    out, piped = process.communicate()
    os.close(master)
    return process.returncode, out.decode(), (err if terminal else piped).decode()


for jobs in ["1", "2"]:
    code, out, err = run(jobs, True)
    if code != 0:
        failures.append(f"-j {jobs}: exit {code}: {err}")
    for done in range(1, 4):
        if not re.search(rf"\r{done} of 4 files, (about [0-9]+ (s|min [0-9]+ s)|less than a "
                         rf"second) left", err):
            failures.append(f"-j {jobs}: no '{done} of 4 files, ... left' on stderr: {err!r}")
    if "\r" in out or "files, about" in out:
        failures.append(f"-j {jobs}: progress on stdout: {out!r}")
    if out.count("-> out/") != 4:
        failures.append(f"-j {jobs}: not one report line a file: {out!r}")
    code, out, err = run(jobs, False)
    if "\r" in err or " of 4 files" in err:
        failures.append(f"-j {jobs}: progress drawn on a stderr that is no terminal: {err!r}")

subprocess.run(["rm", "-rf", work])
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("a batch's progress is drawn on a terminal only, with the files done and the time left")
