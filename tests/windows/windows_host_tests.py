#!/usr/bin/env python3
"""The Windows host under Wine: tervane-host.exe loads the real module and a
driver inside it plays the real dialog with window messages.

Usage: windows_host_tests.py --host EXE --prefix DIR --work DIR
                             [--wine WINE] [--xvfb XVFB] CASE
       windows_host_tests.py ... list

CASE "prefix" makes the Wine prefix the other cases share (once; later calls
find it ready). Every other case starts its own virtual X server, runs the
host once with a report (--report, JSON) and checks what it saw: the result
codes, the Image Size calls, the recorded action, and after each input of a
dialog script the controls as Windows shows them. In every driven step each
control must show exactly what the host's dialog model holds.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
PREFIX_STAMP = "tervane-prefix-ready"
CREDIT_TEXT = "Bicubic steps by Orvelle."

# Item IDs of the resize dialog.
OK, CANCEL = 1, 2
PIXEL_WIDTH, PIXEL_WIDTH_UNIT, PIXEL_HEIGHT, PIXEL_HEIGHT_UNIT, PIXEL_LINK = 3, 4, 5, 6, 7
DOC_WIDTH, DOC_WIDTH_UNIT, DOC_HEIGHT, DOC_HEIGHT_UNIT = 8, 9, 10, 11
RESOLUTION, RESOLUTION_UNIT, DOC_LINK, STEP_VALUE, STEP_UNIT = 12, 13, 14, 15, 16
CONSTRAIN, FIT_IMAGE, PIXEL_DIMENSIONS = 17, 18, 19


class Failure(Exception):
    pass


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, got, want, what):
        if got != want:
            self.failures.append(f"{what}: got {got!r}, want {want!r}")

    def true(self, condition, what):
        if not condition:
            self.failures.append(what)


def windows_path(path):
    """The path as a Windows program under Wine names it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Display:
    """A virtual X server of this test's own, on a display it picks itself."""

    def __init__(self, xvfb):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            [xvfb, "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            self.close()
            raise Failure("the virtual X server did not start")
        self.name = ":" + number.decode().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Wine:
    def __init__(self, args, display):
        self.args = args
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": os.path.abspath(args.prefix),
            "WINEARCH": "win32",
            "WINEDEBUG": "-all",
            # No installers for .NET or the HTML engine.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
            "DISPLAY": display.name,
        })
        self.wineserver = shutil.which("wineserver", path=os.path.dirname(args.wine)) or "wineserver"

    def run(self, command, timeout=90):
        # Into files, not pipes: Wine's own background processes inherit the
        # handles and would hold a pipe open after the program has ended.
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            try:
                done = subprocess.run(command, env=self.env, stdout=out, stderr=err,
                                      timeout=timeout)
            except subprocess.TimeoutExpired:
                out.seek(0)
                raise Failure(f"{command} did not end within {timeout} s: {out.read()}")
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(command, done.returncode, out.read(), err.read())

    def finish(self):
        # Everything of this prefix ends before the X server goes.
        try:
            subprocess.run([self.wineserver, "-w"], env=self.env, timeout=60)
        except subprocess.TimeoutExpired:
            subprocess.run([self.wineserver, "-k"], env=self.env)


def make_prefix(args):
    stamp = os.path.join(args.prefix, PREFIX_STAMP)
    if os.path.exists(stamp):
        print("the Wine prefix is ready:", args.prefix)
        return 0
    if os.path.exists(args.prefix):
        shutil.rmtree(args.prefix)
    os.makedirs(os.path.dirname(os.path.abspath(args.prefix)), exist_ok=True)
    display = Display(args.xvfb)
    try:
        wine = Wine(args, display)
        done = wine.run([args.wine, "wineboot", "--init"], timeout=240)
        if done.returncode != 0:
            raise Failure(f"wineboot failed ({done.returncode}): {done.stderr}")
        # Without a window manager, Wine draws the dialogs' frames and
        # captions itself.
        done = wine.run([args.wine, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                         "Decorated", "/t", "REG_SZ", "/d", "N", "/f"])
        if done.returncode != 0:
            raise Failure(f"the registry setting failed: {done.stderr}")
        wine.finish()
    finally:
        display.close()
    with open(stamp, "w") as out:
        out.write("made by windows_host_tests.py\n")
    print("made the Wine prefix", args.prefix)
    return 0


def case_folder(args):
    """This case's own folder under the build tree, empty."""
    work = os.path.join(args.work, "cases", args.case)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return work


def run_host(args, arguments, scripts=None, files=None):
    """Runs tervane-host.exe once; answers (exit code, stdout, report, folder)."""
    if not os.path.exists(args.host):
        raise Failure(f"{args.host} has not been built (build the windows preset first)")
    work = case_folder(args)
    for name, text in (files or {}).items():
        with open(os.path.join(work, name), "w") as out:
            out.write(text)
    if scripts is not None:
        script = os.path.join(work, "inputs.script")
        with open(script, "w") as out:
            out.write(scripts)
        arguments = arguments + ["--drive", windows_path(script)]
    report = os.path.join(work, "report.json")
    arguments = [a.replace("@WORK@", windows_path(work)) for a in arguments]
    display = Display(args.xvfb)
    try:
        wine = Wine(args, display)
        done = wine.run([args.wine, args.host] + arguments + ["--report", windows_path(report)])
        wine.finish()
    finally:
        display.close()
    sys.stdout.write(done.stdout)
    sys.stderr.write(done.stderr)
    data = None
    if os.path.exists(report):
        with open(report) as f:
            data = json.load(f)
    return done.returncode, done.stdout, data, work


# --- What every driven run must show --------------------------------------

def control(step, item_id):
    for c in step["controls"]:
        if c["id"] == item_id:
            return c
    raise Failure(f"no control {item_id} in step {step['input']!r}")


def model_item(step, item_id):
    for m in step["model"]["items"]:
        if m["id"] == item_id:
            return m
    raise Failure(f"no model item {item_id} in step {step['input']!r}")


def check_mirrored(checks, run):
    """Each control shows exactly what the model holds, after every input."""
    for step in run["steps"]:
        where = f"dialog {run['dialogId']} after {step['input']!r}"
        checks.equal(len(step["controls"]), len(step["model"]["items"]), where + ": controls")
        for c, m in zip(step["controls"], step["model"]["items"]):
            what = f"{where}: item {m['id']}"
            if m["kind"] in ("drop-down list", "list box"):
                checks.equal(c.get("entries"), m.get("entries", []), what + " entries")
                checks.equal(c.get("selected"), m.get("selected", -1), what + " selection")
            elif m["kind"] != "icon":
                checks.equal(c["text"], m["text"], what + " text")
            checks.equal(c["visible"], m["visible"], what + " visible")
            checks.equal(c["enabled"], m["enabled"], what + " enabled")
            if "checked" in c:
                checks.equal(c["checked"], m["checked"], what + " checked")


def common_checks(checks, code, report, want_exit=0):
    checks.equal(code, want_exit, "exit code")
    if report is None:
        raise Failure("the host wrote no report")
    checks.equal(report["misbehaviours"], [], "misbehaviour the host saw")
    checks.true(report["outstanding"]["empty"],
                "the plug-in still holds " + report["outstanding"]["text"])
    for run in report["driven"]:
        check_mirrored(checks, run)
        checks.equal(run["messages"], [], f"notes of the driven dialog {run['dialogId']}")


def calls(report):
    return [(c["caller"], c["selector"], c["result"]) for c in report["calls"]]


def life(do_it, about=True):
    """The calls of a run; "Shutdown" and "Unload" answer the code "Do It" left."""
    sequence = [("SP Access", "Reload", 0), ("SP Interface", "Startup", 0)]
    if about:
        sequence.append(("SP Interface", "About", 0))
    return sequence + [("PS Photoshop", "Do It", do_it), ("SP Interface", "Shutdown", do_it),
                       ("SP Access", "Unload", do_it)]


def sizes(report):
    return [(s["pixelWidth"], s["pixelHeight"], s["resolution"]) for s in report["imageSizes"]]


def descriptor(report):
    if report["recording"] is None:
        return None
    entries = {}
    for e in report["recording"]["descriptor"]:
        entries[e["key"]] = (e["unit"], e["value"]) if e["type"] == "unitFloat" else e["value"]
    return entries


# --- Cases ------------------------------------------------------------------

# Every resize dialog case opens on 1000 x 800 pixels at 100 ppi (10 x 8
# inches), as the headless dialog tests do.
DIALOG_DOCUMENT = ["--document", "1000x800@100"]


def drive_dialog(args, script, want_do_it, document=DIALOG_DOCUMENT):
    code, _, report, work = run_host(args, ["dialog"] + document, scripts=script)
    checks = Checks()
    common_checks(checks, code, report, want_exit=0 if want_do_it == 0 else 4)
    checks.equal(calls(report), life(want_do_it, about=False), "calls of the plug-in")
    checks.equal(len(report["driven"]), 1, "driven dialogs")
    run = report["driven"][0]
    checks.equal(run["dialogId"], 16000, "the dialog shown")
    # Step 0 is the dialog as it opened, step k the dialog after input k.
    inputs = [line for line in script.splitlines() if line.strip() and not line.startswith("#")]
    checks.equal(len(run["steps"]), len(inputs) + 1, "steps read back")
    return checks, report, run["steps"], work


def texts(steps, step, *ids):
    return [control(steps[step], i)["text"] for i in ids]


def case_scan(args):
    code, _, report, _ = run_host(args, ["scan"])
    checks = Checks()
    checks.equal(code, 0, "exit code")
    plugin = report["plugin"]
    checks.equal(plugin["menuName"], "Tervane Image Size...", "menu name")
    checks.equal(plugin["entryPoint"], "PluginMain", "entry point")
    checks.equal(plugin["terminology"]["event"], "tzWb", "event of the terminology link")
    events = plugin["events"]
    checks.equal([e["id"] for e in events], ["tzWb"], "events of the dictionary")
    checks.equal([p["key"] for p in events[0]["parameters"]],
                 ["Wdth", "Hght", "Rslt", "kqS%", "kqS#", "kqCP", "kqFI"], "parameter keys")
    return checks


def case_run_with_options(args):
    code, _, report, _ = run_host(args, ["run", "--document", "3000x2000@300", "--mode", "cmyk",
                                         "--depth", "16", "--width", "6000"])
    checks = Checks()
    common_checks(checks, code, report)
    checks.equal(calls(report), life(0), "calls of the plug-in")
    # The About box of the life: shown from template 16001, closed with OK.
    about = report["driven"][0]
    checks.equal(about["dialogId"], 16001, "the About box")
    checks.true(any("Tervane Image Size" in c["text"] for c in about["steps"][0]["controls"]),
                "the About box names the product")
    checks.equal([d["answer"] for d in report["dialogs"]], [1], "the About box's end")
    # 10 percent per step from 3000 x 2000, the last step exactly on the goal.
    checks.equal(sizes(report), [(3300, 2200, 300), (3630, 2420, 300), (3993, 2662, 300),
                                 (4392, 2928, 300), (4832, 3221, 300), (5315, 3543, 300),
                                 (5846, 3897, 300), (6000, 4000, 300)], "Image Size calls")
    # In IEEE doubles, as the Linux module sends them: 720 x 1.1 is a little
    # above 792 (an x87 at 64-bit precision would send 792.0 exactly).
    first = report["imageSizes"][0]
    checks.equal((first["width"], first["height"]),
                 ({"unit": "#Rlt", "value": float.fromhex("0x1.8c00000000001p+9")},
                  {"unit": "#Rlt", "value": 528.0}),
                 "the first step in the host's distance unit")
    checks.equal(descriptor(report), {"Wdth": ("#Pxl", 6000.0), "Rslt": ("#Rsl", 300.0),
                                      "kqS%": 10, "kqCP": True}, "recorded descriptor")
    after = report["documentAfter"]
    checks.equal((after["width"], after["height"], after["mode"], after["depth"]),
                 (6000, 4000, "ECMY", 16), "document after")
    checks.equal(after["history"], ["Open", "Tervane Image Size"], "history")
    return checks


RECORDED_ACTION = json.dumps({"event": "tzWb", "descriptor": [
    {"key": "Wdth", "type": "unitFloat", "unit": "#Prc", "value": 50.0},
    {"key": "Rslt", "type": "unitFloat", "unit": "#Rsl", "value": 72.0},
    {"key": "kqS#", "type": "integer", "value": 4},
    {"key": "kqCP", "type": "boolean", "value": True}]})


def case_run_with_action_file(args):
    code, _, report, _ = run_host(
        args, ["run", "--document", "1000x800@72", "--action", "@WORK@\\action.json"],
        files={"action.json": RECORDED_ACTION})
    checks = Checks()
    common_checks(checks, code, report)
    checks.equal(calls(report), life(0), "calls of the plug-in")
    # Half the size in four equal steps; no dialog but the life's About box.
    checks.equal(sizes(report), [(875, 700, 72), (750, 600, 72), (625, 500, 72), (500, 400, 72)],
                 "Image Size calls")
    checks.equal([d["id"] for d in report["dialogs"]], [16001], "dialogs shown")
    checks.equal(descriptor(report), {"Wdth": ("#Prc", 50.0), "Rslt": ("#Rsl", 72.0),
                                      "kqS#": 4, "kqCP": True}, "recorded descriptor")
    return checks


def case_recorded_action_replays_in_a_fresh_host(args):
    """An action recorded by one process plays in another: a fresh plug-in,
    whose resolution comes from the recording alone."""
    code, _, first, work = run_host(
        args, ["run", "--document", "1000x800@72", "--width", "1500", "--resolution", "150",
               "--steps", "3", "--record", "@WORK@\\recorded.json"])
    checks = Checks()
    common_checks(checks, code, first)
    with open(os.path.join(work, "recorded.json")) as f:
        recorded = f.read()
    code, _, again, _ = run_host(
        args, ["run", "--document", "1000x800@72", "--action", "@WORK@\\action.json"],
        files={"action.json": recorded})
    common_checks(checks, code, again)
    checks.equal(calls(again), life(0), "calls of the plug-in")
    checks.equal(sizes(first)[-1], (1500, 1200, 150), "the recorded run's last Image Size")
    checks.equal(sizes(again), sizes(first), "Image Size calls of the replay")
    checks.equal(descriptor(again), descriptor(first), "recorded descriptor of the replay")
    return checks


def case_editor_without_the_dialog_manager_or_the_string_suite(args):
    """Without the dialog manager a recorded action plays as with it; the About
    box and the dialog answer -30900 and show nothing. Without the string
    suite everything runs, and the names the plug-in cannot release are the
    host's to take back."""
    checks = Checks()
    code, _, report, _ = run_host(
        args, ["run", "--without-dialog-manager", "--document", "1000x800@72",
               "--action", "@WORK@\\action.json"], files={"action.json": RECORDED_ACTION})
    common_checks(checks, code, report, want_exit=4)
    want = life(0)
    want[2] = ("SP Interface", "About", -30900)
    checks.equal(calls(report), want, "calls of the plug-in")
    checks.equal(sizes(report), [(875, 700, 72), (750, 600, 72), (625, 500, 72), (500, 400, 72)],
                 "Image Size calls")
    checks.equal(report.get("dialogs", []), [], "dialogs shown")

    code, _, report, _ = run_host(
        args, ["dialog", "--without-dialog-manager", "--document", "1000x800@72"])
    common_checks(checks, code, report, want_exit=4)
    checks.equal(calls(report), life(-30900, about=False), "calls of the plug-in")
    checks.equal(sizes(report), [], "Image Size calls")
    checks.equal(report.get("dialogs", []), [], "dialogs shown")

    code, _, report, _ = run_host(
        args, ["run", "--without-string-suite", "--document", "1000x800@72",
               "--action", "@WORK@\\action.json"], files={"action.json": RECORDED_ACTION})
    common_checks(checks, code, report)
    checks.equal(calls(report), life(0), "calls of the plug-in")
    checks.equal(len(sizes(report)), 4, "Image Size calls")
    return checks


def case_about_box(args):
    code, _, report, _ = run_host(args, ["about"], scripts="ok\n")
    checks = Checks()
    common_checks(checks, code, report)
    checks.equal(calls(report), [("SP Access", "Reload", 0), ("SP Interface", "About", 0),
                                 ("SP Access", "Unload", 0)], "calls of the plug-in")
    run = report["driven"][0]
    checks.equal(run["dialogId"], 16001, "the About box")
    opened = run["steps"][0]
    checks.equal([(c["id"], c["class"]) for c in opened["controls"]],
                 [(-1, "Static"), (1, "Button")], "the About box's items")
    text = control(opened, -1)["text"]
    checks.true(text.startswith("Tervane Image Size\r\n\r\n"), f"the About text: {text!r}")
    checks.equal(control(opened, 1)["text"], "OK", "the OK button")
    checks.equal(report["dialogs"][0]["answer"], 1, "the About box ended with OK")
    return checks


# Bad input: a clear message on stderr, the documented exit code, nothing run.
USAGE_CASES = [
    (["frobnicate"], 2, "unknown command"),
    (["run", "--document", "3000x2000"], 2, "--document takes WIDTHxHEIGHT@PPI"),
    (["run", "--document", "0x2000@300"], 2, "--document takes WIDTHxHEIGHT@PPI"),
    (["run", "--width", "12abc"], 2, "--width takes a positive number"),
    # Sizes and step values as tervane takes them: whole pixels, the dialog's ranges.
    (["run", "--width", "1200.5"], 2, "\"1200.5\" is not a whole number of pixels"),
    (["run", "--height", "0%"], 2, "\"0%\" is not above zero"),
    (["run", "--percent-per-step", "101"], 2, "--percent-per-step takes a whole number from 1 to 100"),
    (["run", "--steps", "30001"], 2, "--steps takes a whole number from 1 to 30000"),
    (["run", "--steps", "-3"], 2, "--steps takes a whole number from 1 to 30000"),
    (["run", "--percent-per-step", "10", "--steps", "3"], 2, "not both"),
    (["run", "--mode", "cmyk"], 2, "--mode and --depth need --document"),
    (["run", "--screenshot", "x.bmp"], 2, "--screenshot needs --drive"),
    (["run", "--document", "300001x2@72"], 2, "--document:"),
    (["drive", "@WORK@\\bad.script"], 2, "line 2: "),
    (["run", "--action", "@WORK@\\missing.json"], 3, "missing.json"),
    (["run", "--action", "@WORK@\\bad.json"], 3, "bad.json"),
    (["run", "--plugin", "@WORK@\\nothing.8li"], 3, "nothing.8li"),
    # A PE module that is no automation plug-in: the scan refuses it.
    (["scan", "--plugin", "@HOST@"], 3, "tervane-host.exe"),
    (["batch"], 2, "batch takes the file of runs"),
    (["batch", "@WORK@\\bad.runs", "--fpu-precision", "80"], 2, "--fpu-precision takes 53 or 64"),
    (["batch", "@WORK@\\bad.runs", "--width", "50%"], 2, "its own document and parameters"),
    (["batch", "@WORK@\\missing.runs"], 3, "missing.runs"),
    (["batch", "@WORK@\\bad.runs"], 3, "line 2: the document is not WIDTHxHEIGHT@PPI"),
]


def case_usage_and_file_errors(args):
    if not os.path.exists(args.host):
        raise Failure(f"{args.host} has not been built (build the windows preset first)")
    work = case_folder(args)
    with open(os.path.join(work, "bad.script"), "w") as out:
        out.write("ok\nfly 3 50\n")
    with open(os.path.join(work, "bad.runs"), "w") as out:
        out.write("1000x800@72 Wdth=#Pxl:500\n1000x800 Wdth=#Pxl:500\n")
    with open(os.path.join(work, "bad.json"), "w") as out:
        out.write('{"event": "tzWb", "descriptor": [{"key": "Wdth"}]}')
    checks = Checks()
    display = Display(args.xvfb)
    try:
        wine = Wine(args, display)
        for arguments, want_exit, want_text in USAGE_CASES:
            command = [a.replace("@WORK@", windows_path(work)).replace(
                "@HOST@", windows_path(args.host)) for a in arguments]
            done = wine.run([args.wine, args.host] + command)
            what = " ".join(arguments)
            checks.equal(done.returncode, want_exit, f"exit code of {what}")
            checks.true(want_text in done.stderr, f"{what}: {want_text!r} not in {done.stderr!r}")
            checks.true("\"Reload\"" not in done.stdout, f"{what}: the plug-in was called")
        done = wine.run([args.wine, args.host, "--help"])
        checks.equal(done.returncode, 0, "exit code of --help")
        checks.true("exit codes: 0 success; 2 usage; 3" in done.stdout, "--help names the exit codes")
        wine.finish()
    finally:
        display.close()
    return checks


def case_dialog_percent_width_moves_pixel_height(args):
    checks, report, steps, _ = drive_dialog(args, "choose 4 percent\ntype 3 50\ncancel\n",
                                            -128)
    checks.equal(do_it_text(report), ["-128 (cancelled in the dialog)"],
                 "what \"Do It\"'s answer means")
    checks.equal(texts(steps, 0, 3, 4, 5, 8, 10, 12), ["1000", "pixels", "800", "10.000",
                                                        "8.000", "100.000"], "as opened")
    checks.equal(texts(steps, 1, 3, 4, 5), ["100.00", "percent", "800"], "width in percent")
    checks.equal(texts(steps, 2, 3, 5, 8, 10), ["50.00", "400", "5.000", "4.000"],
                 "after typing 50 percent")
    checks.equal(model_item(steps[2], 5)["value"], 400.0, "the height's value")
    checks.equal(report["imageSizes"], [], "Image Size calls after Cancel")
    checks.equal(report["recording"], None, "recording after Cancel")
    return checks


def case_dialog_unconstrained_pixels_in_steps(args):
    checks, report, steps, _ = drive_dialog(
        args, "click 17\ntype 3 1500\ntype 5 900\nchoose 16 steps\ntype 15 3\nok\n", 0)
    checks.equal([control(steps[1], i)["visible"] for i in (PIXEL_LINK, DOC_LINK)],
                 [False, False], "link pictures without Constrain Proportions")
    checks.equal(control(steps[1], CONSTRAIN)["checked"], False, "Constrain Proportions")
    checks.equal(texts(steps, 2, 3, 5), ["1500", "800"], "the width alone")
    checks.equal(texts(steps, 3, 3, 5, 8, 10), ["1500", "900", "15.000", "9.000"],
                 "width and height typed")
    checks.equal(texts(steps, 5, 15, 16), ["3", "steps"], "three steps")
    checks.equal(descriptor(report), {"Wdth": ("#Pxl", 1500.0), "Hght": ("#Pxl", 900.0),
                                      "Rslt": ("#Rsl", 100.0), "kqS#": 3}, "recorded descriptor")
    checks.equal(sizes(report), [(1167, 833, 100), (1333, 867, 100), (1500, 900, 100)],
                 "Image Size calls")
    after = report["documentAfter"]
    checks.equal((after["width"], after["height"], after["resolution"]), (1500, 900, 100.0),
                 "document after")
    return checks


def case_dialog_steps_clamped_to_the_shown_maximum(args):
    checks, report, steps, _ = drive_dialog(
        args, "choose 16 steps\ntype 15 500\nchoose 16 percent/step\ntype 3 2000\nok\n", 0)
    checks.equal(model_item(steps[0], STEP_VALUE)["maximum"], 100.0, "steps maximum as opened")
    checks.equal(model_item(steps[1], STEP_VALUE)["maximum"], 30000.0, "maximum for steps")
    checks.equal(texts(steps, 2, 15), ["500"], "500 steps")
    checks.equal(texts(steps, 3, 15), ["100"], "kept within 100 percent per step")
    checks.equal(descriptor(report), {"Wdth": ("#Pxl", 2000.0), "Rslt": ("#Rsl", 100.0),
                                      "kqS%": 100, "kqCP": True}, "recorded descriptor")
    checks.equal(sizes(report), [(2000, 1600, 100)], "one step of 100 percent")
    return checks


def case_dialog_resolution_unit_switch(args):
    checks, report, steps, _ = drive_dialog(
        args, "choose 13 pixels/cm\nchoose 13 pixels/inch\ntype 12 50\ncancel\n", -128)
    checks.equal(texts(steps, 1, 12, 13, 3, 5, 8), ["39.370", "pixels/cm", "1000", "800",
                                                     "10.000"], "in pixels/cm")
    checks.equal(texts(steps, 2, 12, 13), ["100.000", "pixels/inch"], "back in pixels/inch")
    # The document size stays; the pixels follow the resolution.
    checks.equal(texts(steps, 3, 3, 5, 8, 10), ["500", "400", "10.000", "8.000"],
                 "after typing 50 pixels/inch")
    return checks


def case_dialog_fit_image_on_and_off(args):
    checks, report, steps, _ = drive_dialog(args, "click 18\nclick 18\ncancel\n", -128)
    on, off = steps[1], steps[2]
    checks.equal((control(on, CONSTRAIN)["checked"], control(on, CONSTRAIN)["enabled"]),
                 (False, False), "Constrain Proportions under Fit Image")
    checks.equal([control(on, i)["visible"] for i in (PIXEL_LINK, DOC_LINK)], [False, False],
                 "link pictures under Fit Image")
    checks.equal(control(on, FIT_IMAGE)["checked"], True, "Fit Image")
    checks.equal((control(off, CONSTRAIN)["checked"], control(off, CONSTRAIN)["enabled"]),
                 (False, True), "Constrain Proportions after Fit Image")
    checks.equal(control(off, PIXEL_LINK)["visible"], False, "link pictures stay hidden")
    return checks


def case_dialog_out_of_range_edits_are_kept_within_bounds(args):
    checks, report, steps, _ = drive_dialog(
        args, "type 3 0\ntype 3 40000\ntype 15 500\ntype 3 1200.5\ncancel\n", -128)
    checks.equal(texts(steps, 1, 3, 5), ["1", "1"], "below the minimum")
    checks.equal(texts(steps, 2, 3, 5), ["30000", "24000"], "above the maximum")
    checks.equal(texts(steps, 3, 15), ["100"], "percent per step above 100")
    # Pixels show no decimals: the point is not taken.
    checks.equal(texts(steps, 4, 3), ["12005"], "a point in a pixel edit")
    checks.equal(model_item(steps[4], PIXEL_WIDTH)["value"], 12005.0, "the width's value")
    return checks


def case_dialog_modifier_and_reset(args):
    checks, report, steps, _ = drive_dialog(
        args, "choose 4 percent\ntype 3 50\nchoose 9 cm\nclick 18\nchoose 16 steps\n"
              "modifier down\nclick 2\nmodifier up\ncancel\n", -128)
    checks.equal(texts(steps, 6, CANCEL), ["Reset"], "Cancel while the modifier is down")
    reset = steps[7]
    checks.equal(texts(steps, 7, 3, 4, 5, 8, 9, 10, 12, 13, 15, 16),
                 ["1000", "pixels", "800", "10.000", "inches", "8.000", "100.000",
                  "pixels/inch", "10", "percent/step"], "values after Reset")
    checks.equal((control(reset, CONSTRAIN)["checked"], control(reset, CONSTRAIN)["enabled"],
                  control(reset, FIT_IMAGE)["checked"]), (True, True, False), "check boxes")
    checks.equal([control(reset, i)["visible"] for i in (PIXEL_LINK, DOC_LINK)], [True, True],
                 "link pictures after Reset")
    checks.equal(model_item(reset, STEP_VALUE)["maximum"], 100.0, "steps maximum after Reset")
    checks.equal(texts(steps, 7, PIXEL_DIMENSIONS), ["Pixel Dimensions: 2.29M (was 2.29M)"],
                 "memory caption after Reset")
    checks.equal((control(reset, 3)["focused"], control(reset, 3).get("textSelected")),
                 (True, True), "the focus in the pixel width, its text selected")
    checks.equal(report["dialogs"][0]["answer"], 2, "the dialog stayed open until Cancel")
    checks.equal(texts(steps, 8, CANCEL), ["Cancel"], "Cancel after the modifier is up")
    checks.equal(report["imageSizes"], [], "Image Size calls")
    return checks


def do_it_text(report):
    return [c["text"] for c in report["calls"] if c["selector"] == "Do It"]


def case_run_with_nothing_to_do(args):
    code, _, report, _ = run_host(args, ["run", "--document", "1000x800@72", "--width", "1000"])
    checks = Checks()
    common_checks(checks, code, report, want_exit=4)
    checks.equal(calls(report), life(-128), "calls of the plug-in")
    checks.equal(sizes(report), [], "Image Size calls")
    # -128 without a dialog and without an Image Size: nothing to do, not a cancel.
    checks.equal(do_it_text(report), ["-128 (nothing to do: the target is the current size)"],
                 "what \"Do It\"'s answer means")
    return checks


def case_dialog_escape_then_ok_cancels(args):
    checks, report, steps, _ = drive_dialog(args, "type 3 500\nescape\nkey 65\nok\n", -128)
    # OK ended the dialog, but Escape had reached it: a cancel, not nothing to do.
    checks.equal(do_it_text(report), ["-128 (cancelled in the dialog)"],
                 "what \"Do It\"'s answer means")
    checks.equal(texts(steps, 2, 3, 5), ["500", "400"], "Escape leaves the dialog open")
    checks.equal(texts(steps, 3, 3), ["500"], "a typed letter is not taken")
    checks.equal(report["dialogs"][0]["answer"], 1, "OK ended the dialog")
    checks.equal(report["imageSizes"], [], "Image Size calls after Escape")
    checks.equal(report["recording"], None, "recording after Escape")
    return checks


def case_dialog_through_the_system_input_queue(args):
    # Keyboard and mouse as a person uses them: the mouse clicks into the
    # edits, opens the popups and picks from their lists; Alt is held while
    # the mouse clicks Reset; Escape is a key.
    script = ("type 3 1500\nchoose 9 cm\nclick 18\nmodifier down\nclick 2\nmodifier up\n"
              "type 10 5.5\nchoose 16 steps\ntype 15 3\nescape\nok\n")
    code, _, report, _ = run_host(args, ["dialog"] + DIALOG_DOCUMENT + ["--system-input"],
                                  scripts=script)
    checks = Checks()
    common_checks(checks, code, report, want_exit=4)
    checks.equal(calls(report), life(-128, about=False), "calls of the plug-in")
    steps = report["driven"][0]["steps"]
    checks.equal(len(steps), 12, "steps read back")
    if len(steps) < 12:
        return checks
    checks.equal(texts(steps, 1, 3, 5), ["1500", "1200"], "typed width")
    checks.equal(texts(steps, 2, 8, 9), ["38.10", "cm"], "chosen from the open list")
    checks.equal((control(steps[3], CONSTRAIN)["enabled"], control(steps[3], FIT_IMAGE)["checked"]),
                 (False, True), "Fit Image clicked")
    checks.equal(texts(steps, 4, CANCEL), ["Reset"], "Alt held")
    checks.equal(texts(steps, 5, 3, 9, 17), ["1000", "inches", "Constrain Proportions"],
                 "after clicking Reset with Alt held")
    checks.equal((control(steps[5], CONSTRAIN)["checked"], control(steps[5], 3)["focused"]),
                 (True, True), "Reset's check box and focus")
    checks.equal(texts(steps, 6, CANCEL), ["Cancel"], "Alt released")
    checks.equal(texts(steps, 7, 10, 5, 3, 8), ["5.500", "550", "688", "6.875"],
                 "a height typed with a decimal point")
    checks.equal(texts(steps, 9, 15, 16), ["3", "steps"], "three steps")
    checks.equal(report["dialogs"][0]["answer"], 1, "OK ended the dialog")
    checks.equal(report["imageSizes"], [], "Image Size calls after Escape")
    return checks


def case_dialog_memory_caption_and_credit_line(args):
    # 16 bits per channel: 6 bytes a pixel.
    checks, report, steps, _ = drive_dialog(
        args, "type 3 500\nchoose 4 percent\ntype 3 3000\ncancel\n", -128,
        document=DIALOG_DOCUMENT + ["--depth", "16"])
    checks.equal(texts(steps, 0, 19), ["Pixel Dimensions: 4.58M (was 4.58M)"], "as opened")
    checks.equal(texts(steps, 1, 19), ["Pixel Dimensions: 1.14M (was 4.58M)"], "half the size")
    # 3000 percent of 1000 x 800 is 30000 x 24000 pixels, 4.32e9 bytes: over the limit.
    checks.equal(texts(steps, 3, 19), ["Pixel Dimensions: ---"], "over the limit")
    drawn = report["dialogs"][0]["drawnTexts"]
    checks.equal([d["text"] for d in drawn], [CREDIT_TEXT], "texts the plug-in drew")
    if drawn:
        left, top, right, bottom = drawn[0]["rect"]
        _, _, width, height = steps[0]["client"]
        checks.true(width // 2 < left < right < width and top < bottom == height,
                    f"the credit line {drawn[0]['rect']} at the lower right of {width} x {height}")
    return checks


def case_dialog_screenshot(args):
    bmp_name = "resize-dialog.bmp"
    code, _, report, work = run_host(
        args, ["dialog"] + DIALOG_DOCUMENT + ["--screenshot", "@WORK@\\" + bmp_name],
        scripts="choose 9 cm\ntype 3 1500\nchoose 16 steps\ntype 15 4\nok\n")
    checks = Checks()
    common_checks(checks, code, report)
    run = report["driven"][0]
    shot = run.get("screenshot")
    if shot is None:
        raise Failure("no screenshot was taken")
    from PIL import Image

    png = os.path.join(args.work, "resize-dialog.png")
    with Image.open(os.path.join(work, bmp_name)) as picture:
        image = picture.convert("RGB")
    image.save(png)
    print("saved", png)
    checks.equal(image.size, (shot["width"], shot["height"]), "picture size")

    # The dialog as the picture shows it: the step before the last input.
    shown = run["steps"][-2]
    checks.equal(len(shown["controls"]), 27, "items of the dialog")
    checks.equal(shown["title"], "Tervane Image Size", "title")
    for popup, count in ((4, 2), (6, 2), (9, 5), (11, 5), (13, 2), (16, 2)):
        checks.equal(len(control(shown, popup)["entries"]), count, f"entries of popup {popup}")
    checks.true(control(shown, 19)["text"].startswith("Pixel Dimensions: "), "memory caption")
    checks.true(all(control(shown, i)["visible"] and control(shown, i)["showsIcon"]
                    for i in (PIXEL_LINK, DOC_LINK)), "link pictures")
    # The credit line is in the picture: dark text on the dialog's face.
    credit = [t for t in shot["drawnTexts"] if t["text"] == CREDIT_TEXT]
    checks.true(credit, "the credit line was drawn before the picture")
    if credit:
        left, top, right, bottom = credit[-1]["rect"]
        checks.true(0 <= left < right <= image.width and 0 <= top < bottom <= image.height,
                    f"the credit line lies in the picture: {credit[-1]['rect']}")
        region = image.crop((left, top, right, bottom))
        darkest = min(sum(p) for p in region.getdata())
        lightest = max(sum(p) for p in region.getdata())
        checks.true(darkest < 200 and lightest > 500,
                    f"the credit line shows text (darkest {darkest}, lightest {lightest})")
    # A picture of a dialog, not of an empty screen.
    checks.true(len(set(image.getdata())) > 8, "the picture has the dialog's colours")
    checks.equal(descriptor(report), {"Wdth": ("#Pxl", 1500.0), "Rslt": ("#Rsl", 100.0),
                                      "kqS#": 4, "kqCP": True}, "recorded descriptor")
    return checks


# --- The module's floating point against the Linux module's -------------------

DIFFERENTIAL_SEED = 13
DIFFERENTIAL_RUNS = 300


def random_resolution(rng):
    kind = rng.random()
    if kind < 0.4:
        return rng.choice([72.0, 96.0, 150.0, 240.0, 300.0, 600.0])
    if kind < 0.7:
        return round(rng.uniform(10.0, 1200.0), rng.choice([0, 1, 2, 3]))
    return rng.uniform(1.0, 1200.0)


def random_side(rng):
    kind = rng.random()
    if kind < 0.1:
        return rng.randint(1, 40)
    if kind < 0.85:
        return rng.randint(100, 6000)
    return rng.randint(6000, 20000)


def random_target(rng):
    """A unit float entry's value: pixels (whole or not) or percent."""
    if rng.random() < 0.5:
        pixels = rng.randint(1, 30000) if rng.random() < 0.8 else rng.uniform(1.0, 30000.0)
        return "#Pxl:" + float(pixels).hex()
    return "#Prc:" + round(rng.uniform(1.0, 800.0), rng.choice([0, 1, 2, 5])).hex()


def random_run(rng):
    """One line of a batch: a document and the descriptor a script would pass."""
    resolution = random_resolution(rng)
    words = [f"{random_side(rng)}x{random_side(rng)}@{resolution.hex()}"]
    given = rng.choice(["Wdth", "Hght", "both"])
    if given in ("Wdth", "both"):
        words.append("Wdth=" + random_target(rng))
    if given in ("Hght", "both"):
        words.append("Hght=" + random_target(rng))
    target = resolution if rng.random() < 0.5 else random_resolution(rng)
    words.append("Rslt=#Rsl:" + target.hex())
    if rng.random() < 0.5:
        words.append(f"kqS%={rng.choice([1, 100, rng.randint(1, 100)])}")
    else:
        limit = rng.random()
        steps = 30000 if limit < 0.01 else 1 if limit < 0.05 else rng.randint(2, 300)
        words.append(f"kqS#={steps}")
    words.append("kqCP=" + ("true" if rng.random() < 0.7 else "false"))
    if rng.random() < 0.25:
        words.append("kqFI=true")
    return " ".join(words)


def batch_runs(lines):
    """The output of a batch by run: "run 7 ..." lines under their run."""
    runs = {}
    for line in lines:
        line = line.rstrip("\r")
        if line.startswith("run "):
            number = line.split()[1].rstrip(":")
            runs.setdefault(number, []).append(line)
    return runs


def case_floating_point_matches_the_linux_module(args):
    """The same seeded runs through the Linux module on the native host and
    through the DLL in tervane-host.exe, the x87 left at 64-bit precision and
    set to 53-bit: every double sent to Image Size, and every one recorded,
    must have the same bits."""
    if not (args.native_batch and args.native_module):
        raise Failure("--native-batch and --native-module are needed for this case")
    if not os.path.exists(args.host):
        raise Failure(f"{args.host} has not been built (build the windows preset first)")
    import random

    rng = random.Random(DIFFERENTIAL_SEED)
    work = case_folder(args)
    batch = os.path.join(work, "runs.txt")
    with open(batch, "w") as out:
        out.write(f"# {DIFFERENTIAL_RUNS} runs, seed {DIFFERENTIAL_SEED}\n")
        for _ in range(DIFFERENTIAL_RUNS):
            out.write(random_run(rng) + "\n")

    checks = Checks()
    native = subprocess.run([args.native_batch, args.native_module, batch], capture_output=True,
                            text=True, timeout=120)
    checks.equal(native.returncode, 0, f"exit code of the native batch: {native.stderr}")
    checks.true(f"runs: {DIFFERENTIAL_RUNS}" in native.stdout, "the native batch ran every run")
    checks.true("misbehaviour" not in native.stdout, "misbehaviour the native host saw")
    want = batch_runs(native.stdout.splitlines())
    checks.equal(len(want), DIFFERENTIAL_RUNS, "runs the native host reported")
    resized = sum(1 for lines in want.values() if " answer 0, " in lines[0])
    calls = sum(len(lines) for lines in want.values())
    # A table that mostly fails would prove little.
    checks.true(resized >= DIFFERENTIAL_RUNS // 2, f"only {resized} runs resized")

    display = Display(args.xvfb)
    try:
        wine = Wine(args, display)
        for precision, control in (("64", "0x037f (64-bit precision)"),
                                   ("53", "0x027f (53-bit precision)")):
            done = wine.run([args.wine, args.host, "batch", windows_path(batch),
                             "--fpu-precision", precision], timeout=300)
            what = f"the Windows module at {precision}-bit precision"
            checks.equal(done.returncode, 0, f"exit code for {what}: {done.stderr}")
            out = done.stdout.replace("\r", "")
            checks.true(f"x87 control word: {control}" in out, f"{what}: the control word set")
            checks.true(f"x87 control word after the runs: {control}" in out,
                        f"{what}: the control word kept")
            checks.true("misbehaviour" not in out, f"{what}: misbehaviour the host saw")
            got = batch_runs(out.splitlines())
            differing = [n for n in want if got.get(n) != want[n]]
            other_counts = [n for n in differing if got.get(n, [""])[0] != want[n][0]]
            print(f"{what}: {len(differing)} of {len(want)} runs differ, "
                  f"{len(other_counts)} with another answer or number of steps")
            checks.equal(len(differing), 0, f"runs that differ for {what}")
            for n in differing[:3]:
                mine = got.get(n, [])
                first = next((a for a, b in zip(mine, want[n]) if a != b), "(missing lines)")
                checks.failures.append(f"run {n} first differs: {first}")
        wine.finish()
    finally:
        display.close()
    print(f"{DIFFERENTIAL_RUNS} runs, {resized} resized, {calls} lines compared per module")
    return checks


CASES = {name[len("case_"):]: function for name, function in globals().items()
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--wine", default=shutil.which("wine") or "wine")
    parser.add_argument("--xvfb", default=shutil.which("Xvfb") or "Xvfb")
    # The Linux side of the floating-point case.
    parser.add_argument("--native-batch")
    parser.add_argument("--native-module")
    parser.add_argument("case")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.case == "list":
        print("\n".join(["prefix"] + sorted(CASES)))
        return 0
    try:
        if args.case == "prefix":
            return make_prefix(args)
        if args.case not in CASES:
            print(f"no case {args.case!r}; cases: {', '.join(sorted(CASES))}", file=sys.stderr)
            return 2
        if not os.path.exists(os.path.join(args.prefix, PREFIX_STAMP)):
            raise Failure(f"the Wine prefix {args.prefix} is not ready (run the prefix case)")
        checks = CASES[args.case](args)
    except Failure as failure:
        print("FAIL", failure, file=sys.stderr)
        return 1
    for problem in checks.failures:
        print("FAIL", problem, file=sys.stderr)
    print(f"{args.case}: {len(checks.failures)} check(s) failed" if checks.failures
          else f"{args.case}: all checks passed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
