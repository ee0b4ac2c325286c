# Run inside Blender (blender -b --factory-startup --python draw_blender.py -- JOBS.json):
# for each job {"font": file, "text": file, "out": file}, a text object in that font with
# that text, converted to a mesh, and its triangles (x, y in Blender units) written as JSON.
# Blender draws a text object's characters one after another from left to right, each with
# its font's own glyph and advance, as the programs the converter writes for.
import json
import sys

import bpy

jobs = json.load(open(sys.argv[sys.argv.index("--") + 1], encoding="utf-8"))
fonts = {}
for job in jobs:
    if job["font"] not in fonts:
        fonts[job["font"]] = bpy.data.fonts.load(job["font"])
    curve = bpy.data.curves.new("line", type="FONT")
    curve.font = fonts[job["font"]]
    curve.body = open(job["text"], encoding="utf-8").read()
    curve.size = 1.0
    obj = bpy.data.objects.new("line", curve)
    bpy.context.scene.collection.objects.link(obj)
    depsgraph = bpy.context.evaluated_depsgraph_get()
    evaluated = obj.evaluated_get(depsgraph)
    mesh = evaluated.to_mesh()
    mesh.calc_loop_triangles()
    triangles = [[list(mesh.vertices[i].co[:2]) for i in t.vertices] for t in mesh.loop_triangles]
    evaluated.to_mesh_clear()
    with open(job["out"], "w", encoding="utf-8") as out:
        json.dump(triangles, out)
    bpy.data.objects.remove(obj)
    bpy.data.curves.remove(curve)
