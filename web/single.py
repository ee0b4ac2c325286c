#!/usr/bin/env python3
"""Writes tazu.html: the page of DIR (index.html, page.css, page.mjs, texts.mjs, tazu.mjs,
tazu-core.mjs, tazu-core.wasm) with its style and every script inside, and the WebAssembly
inside too (gzip-compressed, as base64, unpacked by the browser's DecompressionStream), so
the file opens from disk where nothing can be fetched.

    single.py DIR > tazu.html
"""
import base64
import gzip
import re
import sys
from pathlib import Path

out = Path(sys.argv[1])
core = (out / "tazu-core.mjs").read_text(encoding="utf-8")
wasm = base64.b64encode(gzip.compress((out / "tazu-core.wasm").read_bytes(), 9, mtime=0))


def module_body(text):
    """An ES module's text with its imports of the page's own modules and its export
    keywords taken out, to stand in one script with the others."""
    text = re.sub(r"^import [^;]*? from '\./[^']+';\n", "", text, flags=re.M)
    text = re.sub(r"^export default \w+;\n?", "", text, flags=re.M)
    text = re.sub(r"^export (?=(const|let|class|function|async) )", "", text, flags=re.M)
    return text


core = re.sub(r"export default TazuCore;\s*$", "", core.rstrip()) + "\n"
unpack = """
// The WebAssembly of this one file, gzip-compressed as base64, for Tazu.load.
globalThis.tazuEmbeddedWasm = (async () => {
    const packed = Uint8Array.from(atob(tazuWasm), (c) => c.charCodeAt(0));
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
})();
"""
script = "\n".join([
    core,
    'const tazuWasm = "' + wasm.decode("ascii") + '";',
    unpack,
    module_body((out / "texts.mjs").read_text(encoding="utf-8")),
    module_body((out / "tazu.mjs").read_text(encoding="utf-8")),
    module_body((out / "page.mjs").read_text(encoding="utf-8")),
])
script = script.replace("</script", "<\\/script")
html = (out / "index.html").read_text(encoding="utf-8")
style = (out / "page.css").read_text(encoding="utf-8")
html, styles = re.subn(r'<link rel="stylesheet" href="page.css">',
                       lambda _: "<style>\n" + style + "</style>", html)
html, scripts = re.subn(r'<script type="module" src="page.mjs"></script>',
                        lambda _: '<script type="module">\n' + script + "</script>", html)
if styles != 1 or scripts != 1:
    sys.exit("single.py: index.html does not name page.css and page.mjs once each")
sys.stdout.write(html)
