#!/usr/bin/env python3
"""Real Arabic text for the benchmarks: the translated messages of the programs installed
on this system (their Arabic message catalogues, read with msgunfmt), one message line a
line, repeated until BYTES are written. Without catalogues, the generated corpus of
CORPUS_TEXT (bench/corpus_text) is used instead.

    real_text.py OUT BYTES [--one-line] [--corpus-text PATH]

--one-line joins the lines with spaces into one line ending in a line feed."""
import glob
import re
import subprocess
import sys


def catalogue_lines():
    lines = []
    for catalogue in sorted(glob.glob("/usr/share/locale/ar*/LC_MESSAGES/*.mo")):
        try:
            text = subprocess.run(["msgunfmt", catalogue], capture_output=True, text=True,
                                  check=True).stdout
        except (OSError, subprocess.CalledProcessError):
            continue
        for match in re.finditer(r'^msgstr(?:\[\d+\])? "(.*)"$', text, re.M):
            value = match.group(1).replace('\\"', '"').replace("\\t", "\t")
            for line in value.split("\\n"):
                if re.search("[\u0600-\u06FF]", line):
                    lines.append(line)
    return lines


def main():
    args = sys.argv[1:]
    one_line = "--one-line" in args
    corpus_text = None
    if "--corpus-text" in args:
        corpus_text = args[args.index("--corpus-text") + 1]
    out, size = args[0], int(args[1])
    lines = catalogue_lines()
    if not lines and corpus_text:
        generated = subprocess.run([corpus_text, str(min(size, 3_000_000))], capture_output=True,
                                   text=True, check=True).stdout
        lines = generated.splitlines()
    if not lines:
        sys.exit("no Arabic text found: install gettext and Arabic catalogues, or give "
                 "--corpus-text")
    parts, written, i = [], 0, 0
    while written < size:
        line = lines[i % len(lines)]
        parts.append(line)
        written += len(line.encode()) + 1
        i += 1
    with open(out, "w", encoding="utf-8", newline="") as f:
        f.write((" ".join(parts) if one_line else "\n".join(parts)) + "\n")


main()
