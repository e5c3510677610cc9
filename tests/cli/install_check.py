#!/usr/bin/env python3
"""Installs the build tree into a temporary prefix and checks what a user
gets: tervane finds the plug-in installed beside it and resizes an image, the
man page renders and names every option of every command's --help, and the
bash completion completes commands, options and their values.

usage: install_check.py BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

build_dir = os.path.abspath(sys.argv[1])
failures = []


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


prefix = tempfile.mkdtemp(prefix="tervane-install-")
try:
    installed = run(["cmake", "--install", build_dir, "--prefix", prefix])
    if installed.returncode != 0:
        failures.append("cmake --install failed:\n" + installed.stderr)
    tervane = os.path.join(prefix, "bin", "tervane")
    for name in ["bin/tervane", "bin/TervaneImageSize.so", "bin/TervaneImageSize.res",
                 "share/man/man1/tervane.1", "share/bash-completion/completions/tervane"]:
        if not os.path.isfile(os.path.join(prefix, name)):
            failures.append(f"not installed: {name}")

    # The installed tervane, run from elsewhere, finds its installed plug-in.
    work = os.path.join(prefix, "work")
    os.mkdir(work)
    info = run([tervane, "info"], cwd=work)
    if info.returncode != 0 or f"Plug-in:      {prefix}/bin/TervaneImageSize.so" not in info.stdout:
        failures.append(f"installed tervane info ({info.returncode}):\n{info.stdout}{info.stderr}")
    chart = run([os.path.join(build_dir, "bin", "tervane-demo-images"), "chart", "chart.png"],
                cwd=work)
    resized = run([tervane, "resize", "chart.png", "-o", "half.png", "--width", "50%", "-q"],
                  cwd=work)
    if chart.returncode != 0 or resized.returncode != 0 or \
            not os.path.isfile(os.path.join(work, "half.png")):
        failures.append(f"installed tervane resize ({resized.returncode}): {resized.stderr}")

    # The man page renders, and holds every option that --help shows.
    page = os.path.join(prefix, "share", "man", "man1", "tervane.1")
    rendered = run(["man", "-l", "-P", "cat", page], env=dict(os.environ, MANWIDTH="100"))
    text = rendered.stdout
    if rendered.returncode != 0 or "tervane resize" not in text:
        failures.append(f"man -l tervane.1 ({rendered.returncode}): {rendered.stderr}")
    if "warning" in rendered.stderr:
        failures.append("man warns: " + rendered.stderr)
    for command in [[], ["resize"], ["play"], ["dialog"]]:
        help_text = run([tervane, *command, "--help"]).stdout
        for option in set(re.findall(r"^\s+(?:-\w,)?(--[a-z][a-z-]*)", help_text, re.M)):
            if option != "--help" and option not in text:
                failures.append(f"the man page lacks {option} of tervane {' '.join(command)}")
    for line in ["EXIT STATUS", "4  plug-in", "kqS%"]:
        if line not in text:
            failures.append(f"the man page lacks \"{line}\"")

    # The completion, as bash would call it.
    completion = os.path.join(prefix, "share", "bash-completion", "completions", "tervane")
    cases = [
        ("tervane ''", {"resize", "play", "dialog", "info", "about", "--version", "--plugin"}),
        ("tervane resize --w", {"--width"}),
        ("tervane --plugin x.so resize --out", {"--output", "--output-dir"}),
        ("tervane play a.json --js", {"--json"}),
        ("tervane resize in.png --output-dir ''", {"sub/"}),
        ("tervane dialog in.png --s", {"--script"}),
        # The values an option takes, never the name of their type.
        ("tervane resize --interpolation ''", {"spline", "catmull-rom", "sharp", "mitchell"}),
        ("tervane resize --depth ''", {"8"}),
        ("tervane play a.json --chroma ''", {"444", "420"}),
        ("tervane dialog --compression ''", {"deflate", "lzw", "none"}),
        ("tervane resize --strip ''", {"all", "exif", "gps", "xmp", "iptc", "icc"}),
        ("tervane resize --strip gps,x", {"gps,xmp"}),
        ("tervane resize --", {"--help", "--width", "--strip"}),
    ]
    for words, expected in cases:
        script = (f"source '{completion}'; COMP_WORDS=({words}); "
                  "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tervane; "
                  "for w in \"${COMPREPLY[@]}\"; do [ -d \"$w\" ] && w=$w/; echo \"$w\"; done")
        os.makedirs(os.path.join(work, "sub"), exist_ok=True)
        got = run(["bash", "-c", script], cwd=work)
        words_got = set(got.stdout.split())
        if got.returncode != 0 or not expected <= words_got:
            failures.append(f"completion of {words}: {sorted(words_got)} {got.stderr}")
        if "LIST" in words_got or "KERNEL" in words_got:
            failures.append(f"completion of {words} offers a type's name: {sorted(words_got)}")
        listed = got.stdout.split()
        if len(listed) != len(set(listed)):
            failures.append(f"completion of {words} offers a word twice: {sorted(listed)}")
finally:
    shutil.rmtree(prefix)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("installed, ran, and the man page and completion agree with --help")
