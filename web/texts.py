#!/usr/bin/env python3
"""Writes texts.mjs: the window's own texts, read from its sources, so that the page shows
the same groups, the same controls and the same words as the desktop window."""
import json
import re
import sys
from pathlib import Path

root = Path(sys.argv[1])


def read(path):
    return (root / path).read_text(encoding="utf-8")


def constant(path, name):
    """The u"..." (or u"..." u"...") value of a constant named `name`."""
    m = re.search(name + r'(?:\[\])?\s*=\s*((?:u"(?:[^"\\]|\\.)*"\s*)+);', read(path))
    if not m:
        sys.exit(f"texts.py: {name} not found in {path}")
    return "".join(re.findall(r'u"((?:[^"\\]|\\.)*)"', m.group(1)))


panel = read("panel/ConversionPanel.cpp")
# A control's object name is its ControlId's name with a small first letter
# (panel/ControlIds.h); a label or group has its own in the table.
items = [
    {"kind": kind, "text": text, "name": name or control[0].lower() + control[1:]}
    for control, kind, text, name in re.findall(
        r'\{(?:\{\}|ctl::(\w+)),\s*Kind::(\w+),\s*u"((?:[^"\\]|\\.)*)",\s*'
        r'(?:nullptr|"(\w+)")\}', panel)
]
if len(items) < 40:
    sys.exit("texts.py: the panel's control table was not found")
columns = re.search(r'return \{((?:QStringLiteral\("[^"]*"\),?\s*)+)\};', panel)
if not columns:
    sys.exit("texts.py: the history list's columns were not found")

preview = read("panel/TargetPreviewArea.cpp")
shown = re.search(r'QCheckBox\(QStringLiteral\("([^"]*)"\)', preview)
match = re.search(r'FigureText\(double percent\) \{\s*return QStringLiteral\("([^"]*%1[^"]*)"\)',
                  preview)

texts = {
    "items": items,
    "columns": re.findall(r'QStringLiteral\("([^"]*)"\)', columns.group(1)),
    "title": re.search(r'setWindowTitle\(QStringLiteral\("([^"]*)"\)\)',
                       read("app/MainWindow.cpp")).group(1),
    "previewShown": shown.group(1) if shown else "معاينة في البرنامج الهدف",
    "matchFormat": match.group(1) if match else "تطابق %1 %",
    "companionOffer": constant("panel/CompanionFontOffer.h", "kCompanionFontOfferText"),
    "nothingToRestore": constant("panel/RestoreCommand.h", "kNothingToRestoreWarning"),
    "noFace": constant("engine/convert/LayoutConversion.h", "kNoFaceMessage"),
    "newList": constant("app/logic/ShellStrings.h", "kMenuNewList"),
    "loadList": constant("app/logic/ShellStrings.h", "kMenuLoadList"),
    "saveList": constant("app/logic/ShellStrings.h", "kMenuSaveList"),
}
print("// Made by web/texts.py from the window's sources.")
print("export const texts = " + json.dumps(texts, ensure_ascii=False, indent=1) + ";")
