#!/usr/bin/env python3
"""Runs every example marked to run here, of the README and of the reference
manual (docs/MANUAL.md beside it), and checks that the options of each
tervane command's --help and the manual's reference name the same options.

usage: readme_check.py README BIN_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

readme_path, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
# The README's examples first, then the manual's: the manual's may use what
# the README's made.
manual_path = os.path.join(os.path.dirname(os.path.abspath(readme_path)), "docs", "MANUAL.md")
readme = (open(readme_path, encoding="utf-8").read() + "\n" +
          open(manual_path, encoding="utf-8").read())
failures = []

# --- Examples -----------------------------------------------------------------
blocks = re.findall(r"<!-- runs-in-test -->\n```sh\n(.*?)```", readme, re.S)
if not blocks:
    failures.append("no example blocks found")
env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
work = tempfile.mkdtemp(prefix="readme-")
try:
    # The examples' photo: the demo's chart as a JPEG.
    subprocess.run([os.path.join(bin_dir, "tervane-demo-images"), "chart", "chart.png"],
                   cwd=work, check=True, env=env, capture_output=True)
    subprocess.run(["vips", "copy", "chart.png", "photo.jpg"], cwd=work, check=True,
                   capture_output=True)
    examples = 0
    for block in blocks:
        for line in block.strip().splitlines():
            examples += 1
            run = subprocess.run(line, shell=True, cwd=work, env=env, capture_output=True,
                                 text=True, timeout=300)
            if run.returncode != 0:
                failures.append(f"example failed ({run.returncode}): {line}\n{run.stderr}")
    # Every output an example names exists afterwards.
    for name in re.findall(r"-o (\S+)", "\n".join(blocks)):
        if name != "unused.png" and not os.path.exists(os.path.join(work, name)):
            failures.append(f"example output missing: {name}")
    if os.path.exists(os.path.join(work, "unused.png")):
        failures.append("the --dry-run example wrote its output")
finally:
    shutil.rmtree(work)

# --- --help against the README ------------------------------------------------
def help_options(*command):
    out = subprocess.run([os.path.join(bin_dir, "tervane"), *command, "--help"],
                         capture_output=True, text=True, check=True).stdout
    options = set(re.findall(r"^\s+(?:-\w,)?(--[a-z][a-z-]*)", out, re.M))
    options.discard("--help")
    return options


def readme_section(title):
    match = re.search(r"^### `tervane " + re.escape(title) + r".*?$(.*?)(?=^### |^## )",
                      readme, re.S | re.M)
    if not match:
        failures.append(f"docs/MANUAL.md has no section for tervane {title}")
        return ""
    return match.group(0)


for command in ["resize", "play", "dialog"]:
    section = readme_section(command)
    documented = set(re.findall(r"(--[a-z][a-z-]*)", section))
    documented.discard("--help")
    shown = help_options(command)
    for option in sorted(shown - documented):
        failures.append(f"tervane {command} --help shows {option}, the manual does not")
    for option in sorted(documented - shown):
        failures.append(f"the manual documents {option} for tervane {command}, --help does not")

# Every option is used by at least one example that runs (an option that
# several commands share, once for all of them).
example_lines = [line for block in blocks for line in block.splitlines()
                 if line.startswith("tervane")]
for command in [[], ["resize"], ["play"], ["dialog"]]:
    out = subprocess.run([os.path.join(bin_dir, "tervane"), *command, "--help"],
                         capture_output=True, text=True, check=True).stdout
    for short, long in re.findall(r"^\s+(?:(-\w),)?(--[a-z][a-z-]*)", out, re.M):
        if long == "--help":
            continue
        used = False
        for line in example_lines:
            words = line.split()
            if any(w == long or w.startswith(long + "=") or (short and w == short)
                   for w in words):
                used = True
        if not used:
            failures.append(f"no example runs {long} (of tervane {' '.join(command)})")

top = help_options()
if "--plugin" not in top or "--plugin" not in readme:
    failures.append("--plugin is not both in tervane --help and the manual")
for code in ["0", "1", "2", "3", "4"]:
    if not re.search(r"^\| " + code + r" \|", readme, re.M):
        failures.append(f"exit code {code} is missing from the manual")

# Every link into the manual, from the README or within it, names a heading
# it has (as the anchors of rendered Markdown are made).
def anchor(heading):
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


manual_text = open(manual_path, encoding="utf-8").read()
anchors = {anchor(h) for h in re.findall(r"^#+ (.*)$", manual_text, re.M)}
links = re.findall(r"\]\(docs/MANUAL\.md#([^)]+)\)", open(readme_path, encoding="utf-8").read())
links += re.findall(r"\]\(#([^)]+)\)", manual_text)
for link in links:
    if link not in anchors:
        failures.append(f"a link to the manual names no heading of it: #{link}")

if failures:
    print("\n".join(failures))
    print(f"0 passed, {len(failures)} failed")
    sys.exit(1)
print(f"{examples} examples ran; --help and the manual agree for resize, play and dialog")
