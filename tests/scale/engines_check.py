#!/usr/bin/env python3
"""tervane as the worker of real batch engines, over one list of generated
photos: a one-node Slurm cluster of the test's own (munged, slurmctld and
slurmd in a temporary folder, on free ports) running the job array of
examples/slurm, with one task cancelled mid-run and the array re-submitted;
or GNU parallel with one shard per job slot. Either way the outputs must be
byte for byte those of one tervane run over the same list, each written
once, with no temporary file left.

usage: engines_check.py BIN_DIR EXAMPLES_DIR slurm|parallel
Exits 77 (skipped) when the engine is not installed or, for Slurm, when not
run as root (the daemons run as the user who starts them).
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from PIL import Image

bin_dir, examples_dir, engine = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                                 sys.argv[3])
tervane = os.path.join(bin_dir, "tervane")
FILES, SHARDS = 40, 4
RESIZE = ["--width", "150%"]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def make_photos(work):
    """40 different images and the list that names them: 1200 x 900, but for
    shard 2's after its first, which are 2400 x 1800, so that once task 2 has
    written its first file it has seconds of work left whatever the load."""
    os.makedirs(os.path.join(work, "photos", "day2"))
    names = []
    for i in range(FILES):
        size = (2400, 1800) if i % SHARDS == 2 and i >= SHARDS else (1200, 900)
        gradient = Image.linear_gradient("L").resize(size)
        radial = Image.radial_gradient("L").resize(size)
        name = f"photos/{'day2/' if i % 5 == 0 else ''}{i:02d}.png"
        image = Image.merge("RGB", (gradient.rotate(i * 9), radial.rotate(-i * 7), gradient))
        image.save(os.path.join(work, name))
        names.append(name)
    with open(os.path.join(work, "list"), "w") as out:
        out.write("".join(n + "\n" for n in names))
    return names


def outputs_of(names):
    """What --name '{dir}{name}.{ext}' --base photos writes for each input."""
    return [os.path.relpath(n, "photos") for n in names]


def reference(work):
    run = subprocess.run([tervane, "resize", "--files-from", "list", "--output-dir", "ref",
                          "--parents", "--base", "photos", "--name", "{dir}{name}.{ext}", "-q",
                          *RESIZE], cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"the reference run failed ({run.returncode}): {run.stderr}")


def temporary_files(folder):
    return [os.path.join(d, f) for d, _, files in os.walk(folder) for f in files
            if f.startswith(".")]


def compare_with_reference(work, names, out):
    for name in outputs_of(names):
        path = os.path.join(work, out, name)
        if not check(os.path.exists(path), f"{out}/{name} was not written"):
            continue
        with open(path, "rb") as a, open(os.path.join(work, "ref", name), "rb") as b:
            check(a.read() == b.read(), f"{out}/{name} differs from the one-run output")
    check(not temporary_files(os.path.join(work, out)),
          f"temporary files left: {temporary_files(os.path.join(work, out))}")


def json_lines(texts):
    for text in texts:
        for line in text.splitlines():
            if line.startswith("{"):
                yield json.loads(line)


# --- GNU parallel ------------------------------------------------------------------

def run_parallel(work, names):
    run = subprocess.run(
        ["parallel", "--will-cite", "-j", str(SHARDS), tervane, "resize", "--files-from", "list",
         "--shard", "{}/" + str(SHARDS), "--output-dir", "out", "--parents", "--base", "photos",
         "--name", "{dir}{name}.{ext}", "--skip-existing", "--json", "-j", "1", *RESIZE,
         ":::", *map(str, range(SHARDS))],
        cwd=work, capture_output=True, text=True, timeout=600)
    check(run.returncode == 0, f"parallel exited {run.returncode}: {run.stderr}")
    lines = list(json_lines([run.stdout]))
    resized = [line["input"] for line in lines if line.get("status") == "resized"]
    check(sorted(resized) == sorted(names), "each input is resized by exactly one shard")
    summaries = [line["summary"] for line in lines if "summary" in line]
    check(len(summaries) == SHARDS and sum(s["done"] for s in summaries) == FILES,
          f"the shards' summaries: {summaries}")
    compare_with_reference(work, names, "out")


# --- Slurm -------------------------------------------------------------------------

def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class Cluster:
    """munged, slurmctld and slurmd, everything in `folder`."""

    def __init__(self, folder):
        self.folder = folder
        self.pids = []
        host = socket.gethostname().split(".")[0]
        ctld_port, d_port = free_ports(2)
        for sub in ["state", "spool", "logs"]:
            os.makedirs(os.path.join(folder, sub))
        key = os.path.join(folder, "munge.key")
        with open(key, "wb") as out:
            out.write(os.urandom(1024))
        os.chmod(key, 0o400)
        self.socket = os.path.join(folder, "munge.sock")
        conf = f"""ClusterName=tervane
SlurmctldHost={host}(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket={self.socket}
CredType=cred/munge
SlurmctldPort={ctld_port}
SlurmdPort={d_port}
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/logs/slurmctld.log
SlurmdLogFile={folder}/logs/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobCompType=jobcomp/none
MailProg=/bin/true
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
KillWait=10
NodeName={host} NodeAddr=127.0.0.1 CPUs={SHARDS} State=UNKNOWN
PartitionName=batch Nodes={host} Default=YES MaxTime=INFINITE State=UP
"""
        self.conf = os.path.join(folder, "slurm.conf")
        with open(self.conf, "w") as out:
            out.write(conf)
        self.env = dict(os.environ, SLURM_CONF=self.conf)
        self.host = host

    def start(self):
        subprocess.run(["munged", "--force", f"--socket={self.socket}",
                        f"--key-file={self.folder}/munge.key",
                        f"--pid-file={self.folder}/munged.pid",
                        f"--log-file={self.folder}/logs/munged.log",
                        f"--seed-file={self.folder}/munged.seed"], check=True)
        self.pids.append(self.read_pid("munged.pid"))
        subprocess.run(["slurmctld", "-f", self.conf], check=True, env=self.env)
        self.pids.append(self.read_pid("slurmctld.pid"))
        subprocess.run(["slurmd", "-f", self.conf, "-N", self.host], check=True, env=self.env)
        self.pids.append(self.read_pid("slurmd.pid"))
        # slurmctld answers only once it listens: until then sinfo fails.
        def idle():
            run = subprocess.run(["sinfo", "-h", "-o", "%t"], env=self.env, capture_output=True,
                                 text=True)
            return run.returncode == 0 and run.stdout.strip() == "idle"
        self.wait_for(idle, 60, "the node to be idle")

    def read_pid(self, name):
        path = os.path.join(self.folder, name)
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                with open(path) as pid:
                    text = pid.read().strip()
                if text:
                    return int(text)
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise RuntimeError(f"no pid in {path}")

    def stop(self):
        # The daemons, last started first, each by its pid.
        for pid in reversed(self.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
            deadline = time.time() + 20
            while time.time() < deadline:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
            else:
                os.kill(pid, signal.SIGKILL)

    def slurm(self, *command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True,
                              check=True).stdout

    @staticmethod
    def wait_for(condition, seconds, what):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise RuntimeError(f"timed out waiting for {what}")

    def submit(self, work, logs):
        script = os.path.join(examples_dir, "slurm", "tervane-array.sh")
        out = self.slurm("sbatch", "--parsable", f"--array=0-{SHARDS - 1}", "--cpus-per-task=1",
                         f"--chdir={work}", f"--output={logs}/%A_%a.jsonl",
                         f"--error={logs}/%A_%a.err",
                         f"--export=ALL,TERVANE={tervane}", script, "list", "out",
                         "--base", "photos", "--name", "{dir}{name}.{ext}", *RESIZE)
        return out.strip().split(";")[0]

    def queued(self):
        return self.slurm("squeue", "-h", "-o", "%i %t").split()


def written(work, names):
    return {n for n in outputs_of(names) if os.path.exists(os.path.join(work, "out", n))}


def run_slurm(work, names):
    cluster = Cluster(os.path.join(work, "cluster"))
    try:
        cluster.start()
        logs = os.path.join(work, "logs")
        os.makedirs(logs)
        os.makedirs(logs + "/first")
        first = cluster.submit(work, logs + "/first")
        # Task 2 is cancelled (SIGTERM) once it has written the first file of
        # its shard, with nine large ones left.
        victim = [n for i, n in enumerate(outputs_of(names)) if i % SHARDS == 2]
        cluster.wait_for(lambda: written(work, names) & set(victim), 300, "task 2's first output")
        cluster.slurm("scancel", f"{first}_2")
        cluster.wait_for(lambda: not cluster.queued(), 300, "the first array to end")
        after_first = written(work, names)
        check(after_first & set(victim) != set(victim), "the cancelled task left files undone")
        check(not temporary_files(os.path.join(work, "out")),
              "the cancelled task left no temporary file")
        stamps = {n: os.stat(os.path.join(work, "out", n)) for n in after_first}

        os.makedirs(logs + "/second")
        cluster.submit(work, logs + "/second")
        cluster.wait_for(lambda: not cluster.queued(), 300, "the re-submitted array to end")
        compare_with_reference(work, names, "out")
        for name, stamp in stamps.items():
            now = os.stat(os.path.join(work, "out", name))
            check((now.st_ino, now.st_mtime_ns) == (stamp.st_ino, stamp.st_mtime_ns),
                  f"{name} was written twice")
        def read_logs(folder):
            texts = []
            for log in sorted(f for f in os.listdir(os.path.join(logs, folder))
                              if f.endswith(".jsonl")):
                with open(os.path.join(logs, folder, log)) as text:
                    texts.append(text.read())
            return texts
        # The cancelled task's report ends with its summary: stopped by
        # SIGTERM, the files it did not finish counted.
        tails = [text.splitlines()[-1] if text.strip() else "" for text in read_logs("first")]
        stopped = [json.loads(tail) for tail in tails if tail]
        stopped = [line["summary"] for line in stopped
                   if "summary" in line and line["summary"]["exitCode"] == 128 + signal.SIGTERM]
        check(len(stopped) == 1 and stopped[0]["stopped"] + stopped[0]["notStarted"] > 0,
              f"one task's summary says it was stopped by SIGTERM: {[t[:200] for t in tails]}")
        second = read_logs("second")
        texts = read_logs("first") + second
        skipped = {os.path.relpath(line["input"], "photos") for line in json_lines(second)
                   if line.get("status") == "skipped"}
        check(skipped == after_first, "the re-submitted array skipped exactly what was done")
        resized = [line["input"] for line in json_lines(texts) if line.get("status") == "resized"]
        check(sorted(resized) == sorted(names), "every file was resized once over both arrays")
    finally:
        cluster.stop()
        if failures:
            for log in ["slurmctld.log", "slurmd.log"]:
                path = os.path.join(cluster.folder, "logs", log)
                if os.path.exists(path):
                    print(f"--- {log} (last lines)")
                    print("".join(open(path).readlines()[-20:]))


def main():
    needed = {"slurm": ["munged", "slurmctld", "slurmd", "sbatch"], "parallel": ["parallel"]}
    missing = [p for p in needed[engine] if not shutil.which(p, path=os.environ["PATH"] + ":/usr/sbin")]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (tools/setup installs them)")
        return 77
    if engine == "slurm" and os.geteuid() != 0:
        print("skipped: the one-node cluster's daemons run as root")
        return 77
    os.environ["PATH"] += ":/usr/sbin"
    work = tempfile.mkdtemp(prefix="tervane-engines-")
    try:
        names = make_photos(work)
        reference(work)
        started = time.time()
        (run_slurm if engine == "slurm" else run_parallel)(work, names)
        print(f"{engine}: {FILES} files in {SHARDS} shards, {time.time() - started:.1f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("\n".join(failures))
        print(f"0 passed, {len(failures)} failed")
        return 1
    print("ok")
    return 0


sys.exit(main())
