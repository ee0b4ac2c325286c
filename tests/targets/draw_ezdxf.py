# Draws DXF TEXT entities with ezdxf's drawing add-on and matplotlib, as a CAD viewer built
# on them shows them: draw_ezdxf.py JOBS.json CACHE_DIR, each job {"font": file,
# "text": file, "out": png}. The text style names the font's file, as DXF styles do; the
# fonts are made known to ezdxf and matplotlib from their files.
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import ezdxf  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
from ezdxf.addons.drawing import Frontend, RenderContext  # noqa: E402
from ezdxf.addons.drawing.matplotlib import MatplotlibBackend  # noqa: E402
from ezdxf.tools import fonts  # noqa: E402

import matplotlib.font_manager as font_manager  # noqa: E402
from fontTools.ttLib import TTFont  # noqa: E402

jobs = json.load(open(sys.argv[1], encoding="utf-8"))
cap_heights = {}
for file in sorted({job["font"] for job in jobs}):
    font_manager.fontManager.addfont(file)
    family = font_manager.FontProperties(fname=file).get_name()
    key = fonts.cache_key(os.path.basename(file))
    fonts.font_face_cache[key] = fonts.FontFace(ttf=os.path.basename(file), family=family)
    # Cap and x height from the font's own table: not every Arabic font has an X and an x.
    font = TTFont(file)
    em = font["head"].unitsPerEm
    os2 = font["OS/2"]
    cap = getattr(os2, "sCapHeight", 0) or 0.7 * em
    x_height = getattr(os2, "sxHeight", 0) or 0.5 * em
    cap_heights[file] = cap / em
    fonts.font_measurement_cache[key] = fonts.FontMeasurements(
        baseline=0.0,
        cap_height=cap / em,
        x_height=x_height / em,
        descender_height=-os2.sTypoDescender / em,
    )

for job in jobs:
    doc = ezdxf.new()
    doc.styles.new("LINE", dxfattribs={"font": os.path.basename(job["font"])})
    msp = doc.modelspace()
    text = open(job["text"], encoding="utf-8").read()
    msp.add_text(text, dxfattribs={"style": "LINE", "height": 1.0})
    # An alef of the same style, left of the text, tells the picture's scale.
    em = 1.0 / cap_heights[job["font"]]
    msp.add_text("\u0627", dxfattribs={"style": "LINE", "height": 1.0, "insert": (-2 * em, 0)})
    fig = plt.figure(figsize=(max(2.0, 0.5 * len(text)), 2.0))
    ax = fig.add_axes([0, 0, 1, 1])
    Frontend(RenderContext(doc), MatplotlibBackend(ax)).draw_layout(msp, finalize=True)
    fig.savefig(job["out"], dpi=100)
    plt.close(fig)
