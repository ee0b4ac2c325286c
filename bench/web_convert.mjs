// The browser edition's speed under node: N lines of the benchmark corpus converted in one
// call, as the page converts a text, against the same text through the native converter's
// whole process. Prints the figures; asserts nothing.
//
//   node bench/web_convert.mjs build/web build/cli/tazu-convert build/bench/corpus_text [LINES]
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [webDir, converter, corpusText] = process.argv.slice(2, 5).map((p) => resolve(p));
const count = Number(process.argv[5] ?? 1200);
const text = execFileSync(corpusText, ['2000000'], { encoding: 'utf8', maxBuffer: 1 << 26 })
    .split('\n').slice(0, count).join('\n');
const font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

const loadStart = performance.now();
const { Tazu } = await import(pathToFileURL(join(webDir, 'tazu.mjs')).href);
const tazu = await Tazu.load();
tazu.addFont(readFileSync(font));
const loaded = performance.now() - loadStart;

function best(run, rounds = 7) {
    let fastest = Infinity;
    for (let i = 0; i < rounds; ++i) {
        const start = performance.now();
        run();
        fastest = Math.min(fastest, performance.now() - start);
    }
    return fastest;
}

for (const preset of ['general', 'autocad-standard']) {
    let out = '';
    const web = best(() => { out = tazu.convert({ text, font: 'DejaVu Sans', preset }).text; });
    let nativeOut = '';
    const native = best(() => {
        nativeOut = execFileSync(converter, ['--font=DejaVu Sans', `--preset=${preset}`],
                                 { input: text + '\n', encoding: 'utf8', maxBuffer: 1 << 26 });
    });
    console.log(`${count} lines, ${preset}: WebAssembly ${web.toFixed(1)} ms, native process ` +
                `${native.toFixed(1)} ms, ratio ${(web / native).toFixed(2)}, ` +
                `same text: ${out === nativeOut.replace(/\n$/, '')}`);
}
console.log(`module loaded and font added in ${loaded.toFixed(1)} ms`);
