#!/usr/bin/env python3
"""Runs every example of the README, the manual pages and the manual that shows its output,
and compares what it prints with what is shown:

    doc_examples.py CONVERTER SOURCE_DIR

An example is a command line that begins with "$ " in a code block (an indented block of the
README, an .EX block of a manual page, a code span of the manual), followed by the lines of
its output; a command with no output after it is not run. `tazu-convert` and
`./run.sh --convert` stand for CONVERTER. Each command runs in bash in an empty folder.
"""
import html
import pathlib
import re
import subprocess
import sys
import tempfile

PROMPT = "$ "


def examples(blocks):
    """(command, output lines) for each command of `blocks` that shows its output."""
    found = []
    for block in blocks:
        current = None
        for line in block:
            if line.startswith(PROMPT):
                current = (line[len(PROMPT):], [])
                found.append(current)
            elif current is not None and line:
                current[1].append(line)
    return [example for example in found if example[1]]


def readme_blocks(text):
    blocks, block = [], []
    for line in text.splitlines():
        if line.startswith("    "):
            block.append(line[4:])
        else:
            if block:
                blocks.append(block)
            block = []
    if block:
        blocks.append(block)
    return blocks


ROFF_ESCAPES = {r"\(aq": "'", r"\-": "-", r"\e": "\\", r"\(dq": '"', r"\ ": " "}


def unroff(line, where):
    out = re.sub(r"\\\(aq|\\-|\\e|\\\(dq|\\ ", lambda m: ROFF_ESCAPES[m.group(0)], line)
    if "\\" in re.sub(r"\\\(aq|\\-|\\e|\\\(dq|\\ ", "", line):
        sys.exit(f"{where}: an escape this runner does not read: {line}")
    return out


def roff_blocks(text, where):
    blocks, block = [], None
    for line in text.splitlines():
        if line == ".EX":
            block = []
        elif line == ".EE":
            blocks.append(block)
            block = None
        elif block is not None:
            block.append(unroff(line, where))
    return blocks


def html_blocks(text):
    blocks = []
    for span in re.findall(r'<span class="code">(.*?)</span>', text, re.S):
        lines = re.split(r"<br\s*/?>", span)
        blocks.append([html.unescape(re.sub(r"<[^>]+>", "", line)).strip("\n") for line in lines])
    return blocks


def main():
    converter, source = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2])
    documents = {"README.md": readme_blocks((source / "README.md").read_text())}
    for page in sorted((source / "packaging/man").glob("*.1")):
        where = str(page.relative_to(source))
        documents[where] = roff_blocks(page.read_text(), where)
    documents["res/manual/help_arabic.html"] = html_blocks(
        (source / "res/manual/help_arabic.html").read_text())

    failures = 0
    count = 0
    shell = f'tazu-convert() {{ "{converter}" "$@"; }}\n'
    for where, blocks in documents.items():
        for command, shown in examples(blocks):
            count += 1
            run = command.replace("./run.sh --convert", "tazu-convert")
            with tempfile.TemporaryDirectory() as folder:
                result = subprocess.run(["bash", "-c", shell + run], cwd=folder,
                                        capture_output=True, text=True, stdin=subprocess.DEVNULL)
            printed = result.stdout.splitlines()
            if result.returncode != 0 or printed != shown:
                failures += 1
                print(f"FAIL {where}: {command}\n  shown:   {shown}\n  printed: {printed}"
                      f" (exit {result.returncode}) {result.stderr.strip()}")
            else:
                print(f"ok   {where}: {command}")
    print(f"{count} examples, {failures} failed")
    if count == 0:
        sys.exit("no example with its output was found")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
