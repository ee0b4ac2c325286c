#!/usr/bin/env python3
"""The converter's output drawn by real programs that draw text glyph after glyph from left
to right without joining or bidi (Blender, ImageMagick's label:, ezdxf's drawing add-on with
matplotlib), compared with the line laid out properly (ICU's bidi order, HarfBuzz's shaping,
FreeType's rasterising; kerning off, as none of these programs kerns with GPOS).

    suite.py --convert TAZU_CONVERT --reference REFERENCE_LINE --out DIR

Every drawing, the references and one contact sheet per font and preset stay in DIR for a
person to look at; DIR/results.md holds the table of figures. Exits non-zero when a figure
falls below what the table of expectations at the end says.

The figure of two pictures: ink is coverage of half or more; the program's ink box is put
on the reference's at the left edges, the right edges or the centres, and at the tops, the
bottoms or the middles, and the best of the nine placements counts; an ink pixel agrees
when the other picture has ink within one pixel of it; figure = 100 x agreeing ink of both
/ ink of both. The mean over the lines is given per program, font and preset.
"""

import argparse
import concurrent.futures as futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont
from PIL import Image, ImageDraw

HERE = Path(__file__).resolve().parent
PPEM = 40  # pixels per em of every drawing
SIZE = 40  # the converter's font size (cell height in pixels)
MAGICK = "/usr/bin/convert-im6.q16"

LINES = {
    "pure": "مرحبا بكم في المدينة الجميلة",
    "mixed": "برنامج Blender 3.4 (ثلاثي الأبعاد)",
    "harakat": "مُحَمَّدٌ يَكْتُبُ الدَّرْسَ",
    "persian": "می‌خواهم کتاب‌ها را بخوانم",
}

SYSTEM_FONTS = {
    "DejaVu Sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "Noto Naskh Arabic": "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
}
COMPANIONS = {  # made by the converter from these families
    "Amiri Tazu": "Amiri",
    "Noto Kufi Arabic Tazu": "Noto Kufi Arabic",
}

PRESETS = {
    "raw text": None,
    "flash": ["--preset", "flash"],
    "table, visual order": ["--mode", "table", "--visual-order"],
    "table, spacing harakat": ["--mode", "table", "--visual-order", "--spacing-harakat"],
    "general": ["--preset", "general"],
}

PROGRAMS = ["blender", "imagemagick", "ezdxf"]

# (preset, font or None for every font, program or None for every program, lowest mean)
AT_LEAST = [
    ("flash", "DejaVu Sans", None, 90),
    ("flash", "Noto Naskh Arabic", None, 85),
    ("flash", "Amiri Tazu", None, 85),
    ("flash", "Noto Kufi Arabic Tazu", None, 85),
    ("table, visual order", "DejaVu Sans", None, 85),
]
# (line, preset, font, lowest or None, highest or None) for one line in every program: the
# harakat line in table mode is whole with combining marks and split with spacing ones.
LINE_BOUNDS = [
    ("harakat", "table, visual order", "DejaVu Sans", 80, None),
    ("harakat", "table, spacing harakat", "DejaVu Sans", None, 60),
]
# Where the output is right for these programs, Tazu's own preview figure says what Blender
# shows, within this many points. (Elsewhere the preview's figure is stricter on purpose: it
# counts every glyph out of place, where this suite's ink figure forgives a reversed word.)
PREVIEW_NEAR_BLENDER = [("flash", 3)]
# The raw text and the general preset (logical order) look wrong in these programs.
AT_MOST = [
    ("raw text", None, None, 50),
    ("general", None, None, 60),
]


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{args[0]} exited with {result.returncode}: {args}\n"
                           + result.stderr.decode(errors="replace")[-2000:])
    return result


def read_pgm(path):
    return np.asarray(Image.open(path).convert("L"), dtype=np.uint8)


def ink_of_dark_on_light(path):
    """Coverage of a picture of dark text on a light ground (or light on dark)."""
    picture = np.asarray(Image.open(path).convert("L"), dtype=np.float64)
    ground = np.median(np.concatenate([picture[0], picture[-1], picture[:, 0], picture[:, -1]]))
    coverage = np.abs(picture - ground) / max(ground, 255 - ground, 1) * 255
    return np.clip(coverage, 0, 255).astype(np.uint8)


def crop_ink(coverage):
    ink = coverage >= 128
    rows = np.flatnonzero(ink.any(axis=1))
    cols = np.flatnonzero(ink.any(axis=0))
    if rows.size == 0:
        return np.zeros((0, 0), dtype=bool)
    return ink[rows[0] : rows[-1] + 1, cols[0] : cols[-1] + 1]


def alef_height(font_file):
    """The height in pixels of the font's alef at PPEM."""
    font = TTFont(font_file)
    glyphs = font.getGlyphSet()
    pen = BoundsPen(glyphs)
    glyphs[font.getBestCmap()[0x0627]].draw(pen)
    return (pen.bounds[3] - pen.bounds[1]) * PPEM / font["head"].unitsPerEm


def ezdxf_text(coverage, alef):
    """The text of an ezdxf drawing at PPEM: the alef drawn left of it gives the scale."""
    ink = coverage >= 128
    columns = np.flatnonzero(ink.any(axis=0))
    if columns.size == 0:
        return coverage
    rod_end = columns[0]
    while rod_end + 1 < coverage.shape[1] and ink[:, rod_end + 1].any():
        rod_end += 1
    rod_rows = np.flatnonzero(ink[:, columns[0] : rod_end + 1].any(axis=1))
    text = coverage[:, rod_end + 2 :]
    return scaled(text, alef / (rod_rows[-1] - rod_rows[0] + 1))


def scaled(coverage, factor):
    picture = Image.fromarray(coverage)
    size = (max(1, round(picture.width * factor)), max(1, round(picture.height * factor)))
    return np.asarray(picture.resize(size, Image.LANCZOS), dtype=np.uint8)


def dilate(ink):
    grown = ink.copy()
    padded = np.pad(ink, 1)
    h, w = ink.shape
    for dy in range(3):
        for dx in range(3):
            grown |= padded[dy : dy + h, dx : dx + w]
    return grown


def figure(reference, drawn):
    """The match figure of two coverages, 0 to 100."""
    a = crop_ink(reference)
    b = crop_ink(drawn)
    if a.size == 0 and b.size == 0:
        return 100.0
    if a.size == 0 or b.size == 0:
        return 0.0
    height = max(a.shape[0], b.shape[0]) + 2
    width = max(a.shape[1], b.shape[1]) + 2
    best = 0.0
    for ax, bx in (
        (1, 1),
        (width - 1 - a.shape[1], width - 1 - b.shape[1]),
        ((width - a.shape[1]) // 2, (width - b.shape[1]) // 2),
    ):
        for ay, by in (
            (1, 1),
            (height - 1 - a.shape[0], height - 1 - b.shape[0]),
            ((height - a.shape[0]) // 2, (height - b.shape[0]) // 2),
        ):
            canvas_a = np.zeros((height, width), dtype=bool)
            canvas_b = np.zeros((height, width), dtype=bool)
            canvas_a[ay : ay + a.shape[0], ax : ax + a.shape[1]] = a
            canvas_b[by : by + b.shape[0], bx : bx + b.shape[1]] = b
            agreeing = (canvas_a & dilate(canvas_b)).sum() + (canvas_b & dilate(canvas_a)).sum()
            best = max(best, 100.0 * agreeing / (canvas_a.sum() + canvas_b.sum()))
    return best


def rasterise_triangles(triangles, pixels_per_unit):
    """Blender's mesh as coverage, drawn four times as fine and averaged down."""
    if not triangles:
        return np.zeros((1, 1), dtype=np.uint8)
    points = np.array([p for t in triangles for p in t])
    low = points.min(axis=0)
    high = points.max(axis=0)
    fine = 4 * pixels_per_unit
    margin = 8
    width = int((high[0] - low[0]) * fine) + 2 * margin
    height = int((high[1] - low[1]) * fine) + 2 * margin
    width += -width % 4
    height += -height % 4
    picture = Image.new("L", (width, height), 0)
    draw = ImageDraw.Draw(picture)
    for t in triangles:
        draw.polygon(
            [((x - low[0]) * fine + margin, (high[1] - y) * fine + margin) for x, y in t], fill=255
        )
    return np.asarray(picture.resize((width // 4, height // 4), Image.BOX), dtype=np.uint8)


def blender_scale(font_file):
    """Pixels per Blender unit at PPEM: Blender sizes a font by its head table's box."""
    head = TTFont(font_file)["head"]
    return PPEM * (head.yMax - head.yMin) / head.unitsPerEm


def magick_text(text):
    # label: reads % escapes and a leading @; the text is given as it stands.
    return text.replace("\\", "\\\\").replace("%", "%%")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("TAZU_JOBS", "4")))
    args = parser.parse_args()

    out = Path(args.out)
    shutil.rmtree(out, ignore_errors=True)
    for sub in ("text", "reference", "drawn", "preview", "sheets", "fonts", "cache", "home"):
        (out / sub).mkdir(parents=True)
    # A fontconfig of this run's own: the system's fonts and the companion fonts made here.
    (out / "fonts.conf").write_text(
        f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>{out / "fonts"}</dir>
  <cachedir>{out / "cache"}</cachedir>
</fontconfig>
"""
    )
    env = dict(os.environ)
    env.update(
        FONTCONFIG_FILE=str(out / "fonts.conf"),
        HOME=str(out / "home"),
        MPLCONFIGDIR=str(out / "cache" / "matplotlib"),
        XDG_CACHE_HOME=str(out / "cache"),
    )
    env.pop("XDG_DATA_HOME", None)

    font_files = dict(SYSTEM_FONTS)
    for family, source in COMPANIONS.items():
        file = out / "fonts" / (family.replace(" ", "") + ".ttf")
        run([args.convert, "--make-font", source, "--output", str(file)], env=env)
        font_files[family] = str(file)
    run(["fc-cache", "-f", str(out / "fonts")], env=env)

    # The converter's output and its preview's figure for every line, font and preset.
    cases = [(l, f, p) for l in LINES for f in font_files for p in PRESETS]
    for line, text in LINES.items():
        (out / "text" / f"{line}.txt").write_text(text, encoding="utf-8")

    def convert(case):
        line, font, preset = case
        name = f"{line}-{font}-{preset}".replace(" ", "_").replace(",", "")
        text_file = out / "text" / f"{name}.txt"
        preview = None
        if PRESETS[preset] is None:
            text_file.write_text(LINES[line], encoding="utf-8")
        else:
            result = run(
                [args.convert, "--text", LINES[line], "--font", font, "--size", str(SIZE)]
                + PRESETS[preset]
                + ["--match", "--min-match", "0", "--preview", str(out / "preview" / f"{name}.png")],
                env=env,
            )
            text_file.write_bytes(result.stdout.rstrip(b"\r\n"))
            found = re.search(r"all lines: ([0-9.]+) %", result.stderr.decode())
            preview = float(found.group(1)) if found else None
        return case, name, text_file, preview

    with futures.ThreadPoolExecutor(args.jobs) as pool:
        converted = {c: (n, t, p) for c, n, t, p in pool.map(convert, cases)}

        def reference(key):
            line, font = key
            path = out / "reference" / f"{line}-{font.replace(' ', '_')}.pgm"
            run([args.reference, font_files[font], str(PPEM), str(out / "text" / f"{line}.txt"),
                 str(path), "--no-kern"])
            return key, read_pgm(path)

        references = dict(pool.map(reference, [(l, f) for l in LINES for f in font_files]))

        # The programs, all at once: one Blender, one ezdxf, ImageMagick for each line.
        blender_jobs = []
        ezdxf_jobs = []
        for case, (name, text_file, _) in converted.items():
            blender_jobs.append(
                {"font": font_files[case[1]], "text": str(text_file),
                 "out": str(out / "drawn" / f"{name}.blender.json")}
            )
            ezdxf_jobs.append(
                {"font": font_files[case[1]], "text": str(text_file),
                 "out": str(out / "drawn" / f"{name}.ezdxf.png")}
            )
        (out / "blender-jobs.json").write_text(json.dumps(blender_jobs))
        (out / "ezdxf-jobs.json").write_text(json.dumps(ezdxf_jobs))
        blender = pool.submit(
            run,
            ["blender", "-b", "--factory-startup", "--python", str(HERE / "draw_blender.py"),
             "--", str(out / "blender-jobs.json")],
            env=env,
        )
        ezdxf = pool.submit(
            run,
            ["/usr/bin/python3", str(HERE / "draw_ezdxf.py"), str(out / "ezdxf-jobs.json"),
             str(out / "cache" / "ezdxf")],
            env=env,
        )

        def magick(case):
            name, text_file, _ = converted[case]
            run([MAGICK, "-background", "white", "-fill", "black", "-font", font_files[case[1]],
                 "-pointsize", str(PPEM), "-density", "72",
                 "label:" + magick_text(text_file.read_text(encoding="utf-8")),
                 str(out / "drawn" / f"{name}.imagemagick.png")], env=env)

        list(pool.map(magick, converted))
        blender.result()
        ezdxf.result()

    # Lines with characters a font lacks are drawn with its empty box by every program in
    # its own way: they are left out of that font's figures.
    covered = {}
    for font, file in font_files.items():
        cmap = TTFont(file).getBestCmap()
        for line, text in LINES.items():
            covered[(line, font)] = all(
                ord(c) in cmap or c.isspace() or 0x200B <= ord(c) <= 0x200F for c in text
            )

    # Every drawing at the reference's scale, and its figure.
    scales = {font: blender_scale(file) for font, file in font_files.items()}
    alefs = {font: alef_height(file) for font, file in font_files.items()}
    figures = {}
    drawings = {}
    for case, (name, _, preview) in converted.items():
        line, font, preset = case
        ref = references[(line, font)]
        triangles = json.loads((out / "drawn" / f"{name}.blender.json").read_text())
        drawn = {
            "blender": rasterise_triangles(triangles, scales[font]),
            "imagemagick": ink_of_dark_on_light(out / "drawn" / f"{name}.imagemagick.png"),
            "ezdxf": ezdxf_text(
                ink_of_dark_on_light(out / "drawn" / f"{name}.ezdxf.png"), alefs[font]
            ),
        }
        Image.fromarray(255 - drawn["blender"]).save(out / "drawn" / f"{name}.blender.png")
        drawings[case] = drawn
        for program in PROGRAMS:
            figures[(line, font, preset, program)] = (
                figure(ref, drawn[program]) if covered[(line, font)] else None
            )
        figures[(line, font, preset, "preview")] = preview if covered[(line, font)] else None

    write_sheets(out, font_files, references, drawings)
    return report(out, font_files, figures)


def write_sheets(out, font_files, references, drawings):
    """One picture per font and preset: per line the reference, then each program's drawing."""
    for font in font_files:
        for preset in PRESETS:
            rows = []
            for line in LINES:
                rows.append(references[(line, font)])
                rows.extend(drawings[(line, font, preset)][p] for p in PROGRAMS)
            width = max(r.shape[1] for r in rows) + 16
            sheet = np.zeros((sum(r.shape[0] + 4 for r in rows), width), dtype=np.uint8)
            y = 0
            for r in rows:
                sheet[y : y + r.shape[0], width - 8 - r.shape[1] : width - 8] = r
                y += r.shape[0] + 4
            name = f"{font}-{preset}".replace(" ", "_").replace(",", "")
            Image.fromarray(255 - sheet).save(out / "sheets" / f"{name}.png")


def mean(values):
    values = [v for v in values if v is not None]
    return sum(values) / len(values) if values else None


def report(out, font_files, figures):
    columns = PROGRAMS + ["preview"]
    lines = [
        "| font / preset | " + " | ".join(columns) + " |",
        "|---|" + "---|" * len(columns),
    ]
    means = {}
    for font in font_files:
        for preset in PRESETS:
            row = []
            for program in columns:
                m = mean(figures[(line, font, preset, program)] for line in LINES)
                means[(font, preset, program)] = m
                row.append("–" if m is None else f"{m:.0f}")
            lines.append(f"| {font}, {preset} | " + " | ".join(row) + " |")
    lines.append("")
    lines.append("Per line (" + ", ".join(PROGRAMS) + "):")
    lines.append("")
    for (line, font, preset, program), value in sorted(figures.items()):
        if program in PROGRAMS:
            shown = "font lacks characters" if value is None else f"{value:.1f}"
            lines.append(f"- {line} / {font} / {preset} / {program}: {shown}")
    table = "\n".join(lines) + "\n"
    (out / "results.md").write_text(table)
    print(table)

    failures = []
    for preset, font, program, bound in AT_LEAST + AT_MOST:
        for (f, p, prog), m in means.items():
            if p != preset or prog not in PROGRAMS or m is None:
                continue
            if (font and f != font) or (program and prog != program):
                continue
            low = (preset, font, program, bound) in AT_LEAST
            if (low and m < bound) or (not low and m > bound):
                failures.append(f"{f}, {p}, {prog}: {m:.1f} ({'≥' if low else '≤'} {bound})")
    for line, preset, font, low, high in LINE_BOUNDS:
        for program in PROGRAMS:
            value = figures[(line, font, preset, program)]
            if (low is not None and value < low) or (high is not None and value > high):
                failures.append(f"{line}, {font}, {preset}, {program}: {value:.1f}")
    for preset, points in PREVIEW_NEAR_BLENDER:
        for font in font_files:
            shown, drawn = means[(font, preset, "preview")], means[(font, preset, "blender")]
            print(f"preview against blender, {font}, {preset}: {shown:.1f} / {drawn:.1f}")
            if abs(shown - drawn) > points:
                failures.append(f"{font}, {preset}: preview {shown:.1f}, blender {drawn:.1f}")
    # The general preset is never better than Flash for these programs.
    for font in font_files:
        for program in PROGRAMS:
            if means[(font, "general", program)] > means[(font, "flash", program)]:
                failures.append(f"{font}, {program}: general above flash")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    print(f"pictures in {out}/sheets", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
