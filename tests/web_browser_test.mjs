// The browser edition against the native converter: the page in headless Chromium and the
// module under node convert, restore and measure exactly as tazu-convert does, with fonts
// given as files; the copy button fills the clipboard; a list file saved is tazu-convert's
// to read and loads back; tazu.html works from file://; screenshots at two sizes.
//
//   node tests/web_browser_test.mjs WEB_DIR TAZU_CONVERT OUT_DIR
import { execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, readdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { join, extname, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const [webDir, converter, outDir] = process.argv.slice(2).map((p) => resolve(p));
const require = createRequire(join(outDir, 'node_modules', 'x.js'));
const puppeteer = require('puppeteer-core');

const fonts = [
    { face: 'Amiri', file: '/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf' },
    { face: 'DejaVu Sans', file: '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf' },
    { face: 'Noto Naskh Arabic', file: '/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf' },
    { face: 'KacstOne', file: '/usr/share/fonts/truetype/kacst-one/KacstOne.ttf' },
];
const lines = [
    'سلام عليكم',
    'بِسْمِ اللَّهِ الرَّحْمَٰنِ الرَّحِيمِ',
    'العدد 1234 من (القوائم) في AutoCAD 2024، أليس كذلك؟',
    'لا إله إلا الله\tمحمد رسول الله',
    'سطر أول\nوسطر ثانٍ: «مرحبا» — 3.14',
    'مصطفى وفيلمورا ـــ تازو، ١٢٣ و ٤٥٦',
];
const settings = [
    {},
    { preset: 'flash' },
    { preset: '3dsmax' },
    { preset: 'autocad-standard' },
    { preset: 'autocad-reversed-words' },
    { preset: 'autocad-partial' },
    { reverseWords: true, digits: 'arabic', size: 44 },
    { visualEmbedding: true, keepJoinedLetters: true, tab: 3 },
    { mode: 'table-layout', justify: 400 },
    { mode: 'table', spacingHarakat: true },
];

let failures = 0;
let checks = 0;
function check(ok, what, detail = '') {
    checks += 1;
    if (!ok) {
        failures += 1;
        console.log(`FAIL ${what}${detail ? `\n     ${detail}` : ''}`);
    }
}

// The converter's flags for settings given as the module takes them.
function flagArgs(options) {
    const args = [];
    for (const [name, value] of Object.entries(options)) {
        const flag = name.replace(/([a-z])([A-Z0-9])/g, '$1-$2').toLowerCase();
        if (value === true) args.push(`--${flag}`);
        else if (value === false) args.push(`--no-${flag}`);
        else args.push(`--${flag}=${value}`);
    }
    return args;
}

function native(args, input) {
    try {
        return { out: execFileSync(converter, args, { input, encoding: 'utf8', stdio: ['pipe', 'pipe', 'pipe'] }), code: 0 };
    } catch (e) {
        return { out: e.stdout ?? '', err: e.stderr ?? '', code: e.status };
    }
}

function nativeStderr(args) {
    return spawnSync(converter, args, { encoding: 'utf8' }).stderr;
}

// The table: every font, every setting, every line, as tazu-convert gives it.
function referenceTable() {
    const cases = [];
    for (const font of fonts) {
        for (const s of settings) {
            for (const text of lines) {
                const expected = native([`--font=${font.face}`, ...flagArgs(s), `--text=${text}`]).out
                    .replace(/\r?\n$/, '');
                cases.push({ face: font.face, settings: s, text, expected });
            }
        }
    }
    return cases;
}

// Real Arabic lines: the system's Arabic translations (.mo catalogues).
function realLines(count) {
    const dir = '/usr/share/locale/ar/LC_MESSAGES';
    const found = new Set();
    for (const name of existsSync(dir) ? readdirSync(dir).sort() : []) {
        const bytes = readFileSync(join(dir, name));
        if (bytes.length < 28 || bytes.readUInt32LE(0) !== 0x950412de) continue;
        const n = bytes.readUInt32LE(8);
        const table = bytes.readUInt32LE(16);
        for (let i = 0; i < n; ++i) {
            const length = bytes.readUInt32LE(table + 8 * i);
            const offset = bytes.readUInt32LE(table + 8 * i + 4);
            const text = bytes.subarray(offset, offset + length).toString('utf8');
            for (const line of text.split(/[\n\0]/)) {
                const trimmed = line.trim();
                if (/[\u0621-\u064A]/.test(trimmed) && trimmed.length < 200 && !trimmed.includes('\uFFFD')) {
                    found.add(trimmed);
                }
            }
        }
    }
    return [...found].sort().slice(0, count);
}

function serve(dir) {
    const types = { '.html': 'text/html', '.mjs': 'text/javascript', '.css': 'text/css',
                    '.wasm': 'application/wasm' };
    const requests = [];
    const server = createServer((req, res) => {
        requests.push(req.url);
        const path = join(dir, decodeURIComponent(new URL(req.url, 'http://x').pathname));
        if (!path.startsWith(dir) || !existsSync(path)) {
            res.writeHead(404).end();
            return;
        }
        res.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' });
        res.end(readFileSync(path));
    });
    return new Promise((done) => server.listen(0, '127.0.0.1', () => done({ server, requests })));
}

async function loadFonts(page) {
    const input = await page.$('#fontFile');
    await input.uploadFile(...fonts.map((f) => f.file));
    await page.waitForFunction((n) => document.querySelectorAll('#fontBox option').length >= n,
                               { timeout: 60000 }, fonts.length);
}

async function openPage(browser, url) {
    const page = await browser.newPage();
    await page.setBypassCSP(true);  // the page's policy forbids the test's evaluated scripts
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.goto(url, { waitUntil: 'load', timeout: 120000 });
    await page.waitForFunction(() => window.tazuPage !== undefined, { timeout: 60000 });
    await page.evaluate(async () => { await window.tazuPage; return true; });
    return { page, errors };
}

// The table of conversions run in the page, through the module the page uses.
async function runTable(page, cases) {
    return page.evaluate(async (cases) => {
        const { tazu } = await window.tazuPage;
        return cases.map((c) => tazu.convert({ text: c.text, font: c.face, ...c.settings }).text);
    }, cases);
}

async function main() {
    mkdirSync(outDir, { recursive: true });
    const cases = referenceTable();

    // Under node, the module alone.
    {
        const { Tazu } = await import(pathToFileURL(join(webDir, 'tazu.mjs')).href);
        const tazu = await Tazu.load();
        for (const font of fonts) tazu.addFont(readFileSync(font.file));
        const got = cases.map((c) => tazu.convert({ text: c.text, font: c.face, ...c.settings }).text);
        const wrong = cases.filter((c, i) => got[i] !== c.expected);
        check(wrong.length === 0, `node: ${cases.length} conversions equal tazu-convert's`,
              wrong.slice(0, 3).map((c) => `${c.face} ${JSON.stringify(c.settings)} ${c.text}`).join('\n     '));
        // Fonts given as bytes, with no name.
        const bytes = new Uint8Array(readFileSync(fonts[0].file));
        check(tazu.convert({ text: lines[0], font: bytes }).text === cases[0].expected,
              'node: a font given as bytes converts as its installed face does');
        const bad = tazu.convert({ text: lines[0], font: fonts[0].face, size: 5 });
        check(bad.exitCode === 2 && bad.messages[0]?.kind === 'error' && /--size/.test(bad.messages[0].text),
              'node: a flag out of range is the converter\'s usage error', JSON.stringify(bad));
        const unknown = tazu.convert({ text: lines[0], font: 'No Such Font' });
        check(unknown.exitCode === 2 && unknown.messages.some((m) => m.kind === 'error'),
              'node: a face not given is an error', JSON.stringify(unknown));
        check(tazu.addFont(new Uint8Array([1, 2, 3])).length === 0, 'node: bytes that are no font add nothing');
        const text = tazu.convert({ text: '--text', mode: 'table' });
        check(text.text === native(['--mode=table', '--text=--text']).out.replace(/\n$/, ''),
              'node: a text that looks like a flag is converted as text');
    }

    const { server, requests } = await serve(webDir);
    const origin = `http://127.0.0.1:${server.address().port}`;
    const browser = await puppeteer.launch({
        executablePath: process.env.TAZU_CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--allow-file-access-from-files'],
        protocolTimeout: 240000,
    });
    try {
        await browser.defaultBrowserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
        const { page, errors } = await openPage(browser, `${origin}/index.html`);
        await page.setViewport({ width: 1366, height: 768 });
        await loadFonts(page);

        // The table.
        const got = await runTable(page, cases);
        const wrong = cases.filter((c, i) => got[i] !== c.expected);
        check(wrong.length === 0, `page: ${cases.length} conversions equal tazu-convert's`,
              wrong.slice(0, 3).map((c) => `${c.face} ${JSON.stringify(c.settings)} ${c.text}\n     got      ${JSON.stringify(got[cases.indexOf(c)])}\n     expected ${JSON.stringify(c.expected)}`).join('\n     '));

        // 1,000 real lines as one text, under every preset, in three fonts.
        const real = realLines(1000).join('\n');
        const presets = ['general', 'flash', '3dsmax', 'autocad-standard', 'autocad-reversed-words',
                         'autocad-reversed-letters', 'autocad-partial'];
        const bulk = [];
        for (const face of ['Amiri', 'DejaVu Sans', 'Noto Naskh Arabic']) {
            for (const preset of presets) {
                bulk.push({ face, settings: { preset }, text: real,
                            expected: native([`--font=${face}`, `--preset=${preset}`], real + '\n').out.replace(/\r?\n$/, '') });
            }
        }
        const bulkGot = await runTable(page, bulk);
        const bulkWrong = bulk.filter((c, i) => bulkGot[i] !== c.expected);
        check(real.split('\n').length >= 500 && bulkWrong.length === 0,
              `page: ${real.split('\n').length} real lines under ${presets.length} presets in 3 fonts equal tazu-convert's`,
              bulkWrong.map((c) => `${c.face} ${c.settings.preset}`).join(', '));

        // Restore and the match figures.
        const restoreCases = cases.filter((c) => !c.settings.mode && !c.settings.size).slice(0, 60);
        const restored = await page.evaluate(async (cases) => {
            const { tazu } = await window.tazuPage;
            return cases.map((c) => tazu.restore({ text: c.expected, ...c.settings }).text);
        }, restoreCases);
        const restoreWrong = restoreCases.filter((c, i) =>
            restored[i] !== native(['--restore', ...flagArgs(c.settings)], c.expected + '\n').out.replace(/\r?\n$/, ''));
        check(restoreWrong.length === 0, `page: ${restoreCases.length} restores equal tazu-convert --restore`);

        const matchCases = cases.filter((c, i) => i % 5 === 0);
        const figures = await page.evaluate(async (cases) => {
            const { tazu } = await window.tazuPage;
            return cases.map((c) => tazu.match({ text: c.text, font: c.face, ...c.settings }));
        }, matchCases);
        const matchWrong = matchCases.filter((c, i) => {
            const err = nativeStderr([`--font=${c.face}`, ...flagArgs(c.settings), '--match', `--text=${c.text}`]);
            const lineFigures = [...err.matchAll(/match: line \d+: (\d+) %/g)].map((m) => Number(m[1]));
            const total = Number(/all lines: (\d+) %/.exec(err)?.[1]);
            return JSON.stringify(lineFigures) !== JSON.stringify(figures[i].lines) || total !== figures[i].total;
        });
        check(matchWrong.length === 0, `page: ${matchCases.length} match figures equal tazu-convert --match`,
              matchWrong.slice(0, 3).map((c) => `${c.face} ${JSON.stringify(c.settings)} ${c.text}`).join('\n     '));

        // Typing: the converted box follows, the preview shows its figure, copy fills the clipboard.
        await page.select('#fontBox', 'Amiri');
        await page.select('#presetBox', '3');
        await page.click('#originalText');
        await page.keyboard.type(lines[2]);
        await page.waitForFunction((t) => document.querySelector('#convertedText').value !== '' &&
                                   document.querySelector('#matchFigure').dataset.total !== undefined,
                                   { timeout: 60000 });
        await page.waitForFunction(() => true);
        await new Promise((r) => setTimeout(r, 500));
        const typed = await page.$eval('#convertedText', (e) => e.value);
        check(await page.evaluate(async () => (await window.tazuPage).engine.worker !== null),
              'page: conversions run in a worker, away from typing');
        const expectedTyped = native(['--font=Amiri', '--preset=autocad-standard', `--text=${lines[2]}`]).out.replace(/\n$/, '');
        check(typed === expectedTyped, 'page: text typed is converted as tazu-convert converts it',
              `${JSON.stringify(typed)} vs ${JSON.stringify(expectedTyped)}`);
        const shownFigure = await page.$eval('#matchFigure', (e) => e.textContent);
        const nativeFigure = /all lines: (\d+) %/.exec(nativeStderr(['--font=Amiri', '--preset=autocad-standard', '--match', `--text=${lines[2]}`]))?.[1];
        check(shownFigure.includes(`${nativeFigure} %`), 'page: the preview shows the converter\'s match figure',
              `${shownFigure} vs ${nativeFigure}`);
        const canvasInk = await page.$eval('#previewCanvas', (c) => {
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let dark = 0;
            for (let i = 0; i < data.length; i += 4) dark += data[i] < 128 ? 1 : 0;
            return { w: c.width, h: c.height, dark };
        });
        check(canvasInk.w > 50 && canvasInk.h > 20 && canvasInk.dark > 100, 'page: the preview canvas is drawn', JSON.stringify(canvasInk));
        // Amiri at 30 has an em of 7 pixels; shown, the first line's letters (they reach
        // about an em) are legible, as in the window. The pictures stand at the right of the
        // canvas, the figures' labels at its left; a gap of a few rows ends a picture, the
        // dots above a letter are nearer.
        const shownInk = () => page.$eval('#previewCanvas', (c) => {
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const inked = (y) => {
                for (let x = Math.floor(c.width * 0.6); x < c.width; ++x) {
                    if (data[(y * c.width + x) * 4] < 160) return true;
                }
                return false;
            };
            let top = 0;
            while (top < c.height && !inked(top)) ++top;
            let bottom = top;
            for (let gap = 0; bottom < c.height && gap < 3; ++bottom) gap = inked(bottom) ? 0 : gap + 1;
            const drawn = bottom - 3 - top;
            return { drawn, shown: drawn * c.getBoundingClientRect().height / c.height };
        });
        const inkWide = await shownInk();
        check(inkWide.shown >= 14, 'page: the preview shows Amiri at 30 legibly at 1366 px', JSON.stringify(inkWide));
        check(!(await page.$eval('#companionOffer', (e) => e.hidden)), 'page: Amiri (below 90 %) gets the companion-font offer');

        await page.click('#copyButton');
        await new Promise((r) => setTimeout(r, 300));
        const clipboard = await page.evaluate(() => navigator.clipboard.readText());
        check(clipboard === typed, 'page: the copy button puts the converted text on the clipboard');

        // Restore through the button gives the converter's restore.
        await page.click('#restoreButton');
        const restoredBox = await page.$eval('#originalText', (e) => e.value);
        check(restoredBox === native(['--restore', '--preset=autocad-standard'], typed + '\n').out.replace(/\n$/, ''),
              'page: the restore button restores as tazu-convert --restore does');

        // The companion font, made in the page and downloaded: byte for byte the converter's.
        const downloads = join(outDir, 'downloads');
        rmSync(downloads, { recursive: true, force: true });
        mkdirSync(downloads, { recursive: true });
        const cdp = await page.createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
        await page.click('#companionOffer');
        const downloaded = async (name) => {
            for (let i = 0; i < 200 && !existsSync(join(downloads, name)); ++i) await new Promise((r) => setTimeout(r, 100));
            await new Promise((r) => setTimeout(r, 300));
            return existsSync(join(downloads, name)) ? readFileSync(join(downloads, name)) : null;
        };
        const companion = await downloaded('AmiriTazu-Regular.ttf');
        native(['--make-font=Amiri', `--output=${join(outDir, 'native-companion.ttf')}`]);
        check(companion !== null && companion.equals(readFileSync(join(outDir, 'native-companion.ttf'))),
              'page: the companion font downloaded equals tazu-convert --make-font\'s');
        check(await page.$eval('#fontBox', (e) => e.value) === 'Amiri Tazu', 'page: the companion font is then chosen');

        // The history: rows added, saved as a list file that tazu-convert reads, loaded back.
        await page.click('#newList');
        for (const text of [lines[0], lines[4]]) {
            await page.$eval('#originalText', (e, t) => { e.value = t; }, text);
            await page.click('#addButton');
        }
        await page.click('#saveList');
        const list = await downloaded('tazu.txd');
        check(list !== null, 'page: the list is saved as a file');
        if (list) {
            const listed = native(['--list', join(downloads, 'tazu.txd')]).out.trim().split('\n');
            check(listed.length === 2 && listed[0].includes(lines[4].split('\n')[0]) && listed[1].includes(lines[0]) &&
                  listed[0].includes('Amiri Tazu'),
                  'page: tazu-convert --list reads the saved list', listed.join(' | '));
            await page.click('#newList');
            const input = await page.$('#listFile');
            await input.uploadFile(join(downloads, 'tazu.txd'));
            await page.waitForFunction(() => document.querySelectorAll('#historyList tbody tr').length === 2, { timeout: 30000 });
            const rowTexts = await page.$$eval('#historyList tbody tr td:first-child', (tds) => tds.map((t) => t.textContent));
            check(rowTexts[0] === lines[4].split('\n')[0] && rowTexts[1] === lines[0], 'page: the saved list loads back',
                  rowTexts.join(' | '));
            // Markup in a list file stays text.
            await page.reload({ waitUntil: 'load' });
            await page.evaluate(async () => { await window.tazuPage; return true; });
            const stored = await page.$$eval('#historyList tbody tr', (trs) => trs.length);
            check(stored === 2, 'page: the history is kept in the browser across a reload');
            const kept = await page.$$eval('#fontBox option', (os) => os.map((o) => o.value));
            check(fonts.every((f) => kept.includes(f.face)) && kept.includes('Amiri Tazu') &&
                  await page.$eval('#fontBox', (e) => e.value) === 'Amiri Tazu' &&
                  await page.$eval('#presetBox', (e) => e.value) === '3',
                  'page: the fonts picked and the choices made are kept across a reload', kept.join(', '));
        }
        const hostile = join(outDir, 'hostile.txd');
        const rows = await page.evaluate(async () => {
            const { tazu } = await window.tazuPage;
            return Array.from(tazu.writeList([{ text: '<img src=x onerror="window.hacked=1">', font: '<b>f</b>', size: '30',
                                                justifyWidth: '0', tabWidth: '8', settings: 0x2030 }]));
        });
        (await import('node:fs')).writeFileSync(hostile, Buffer.from(rows));
        await (await page.$('#listFile')).uploadFile(hostile);
        await page.waitForFunction(() => document.querySelector('#historyList tbody td')?.textContent.startsWith('<img'), { timeout: 30000 });
        check(await page.evaluate(() => window.hacked === undefined && document.querySelector('#historyList img') === null),
              'page: markup in a list file is shown as text');

        check(errors.length === 0, 'page: no script errors', errors.join('\n     '));
        const foreign = requests.filter((r) => !/^\/(index\.html|page\.mjs|page\.css|texts\.mjs|tazu\.mjs|worker\.mjs|tazu-core\.mjs|tazu-core\.wasm|favicon\.ico)$/.test(r));
        check(foreign.length === 0, 'page: it asks for nothing but its own files', foreign.join(' '));

        // How soon a text typed as the page opens is converted (printed, not asserted).
        {
            const started = Date.now();
            await page.reload({ waitUntil: 'load' });
            await page.waitForFunction(() => document.querySelector('#fontBox option') !== null, { timeout: 60000 });
            await page.$eval('#originalText', (e, t) => { e.value = t; e.dispatchEvent(new Event('input')); }, lines[1]);
            await page.click('#convertButton');
            await page.waitForFunction(() => document.querySelector('#convertedText').value !== '', { timeout: 60000 });
            console.log(`figure: page opened to first conversion ${Date.now() - started} ms`);
        }

        // Screenshots, to look at.
        await page.$eval('#originalText', (e, t) => { e.value = t; e.dispatchEvent(new Event('input')); }, lines[4]);
        await page.select('#fontBox', 'Amiri');
        await new Promise((r) => setTimeout(r, 800));
        await page.screenshot({ path: join(outDir, 'page-1366x768.png') });
        await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
        await page.evaluate(async () => { await window.tazuPage; return true; });  // a phone's viewport reloads
        await page.waitForFunction(() => document.querySelector('#fontBox option') !== null, { timeout: 60000 });
        await page.$eval('#originalText', (e, t) => { e.value = t; e.dispatchEvent(new Event('input')); }, lines[4]);
        await new Promise((r) => setTimeout(r, 800));
        await page.screenshot({ path: join(outDir, 'page-390x844.png') });
        await page.waitForFunction(() => document.querySelector('#matchFigure').dataset.total !== undefined,
                                   { timeout: 60000 });
        const inkNarrow = await shownInk();
        check(inkNarrow.shown >= 14, 'page: the preview shows Amiri at 30 legibly on a phone', JSON.stringify(inkNarrow));
        await page.screenshot({ path: join(outDir, 'page-390-full.png'), fullPage: true });
        const narrow = await page.evaluate(() => ({
            scrollWidth: document.documentElement.scrollWidth,
            rows: [...document.querySelectorAll('textarea')].map((t) => t.clientHeight / (1.2 * parseFloat(getComputedStyle(t).fontSize))),
        }));
        check(narrow.scrollWidth <= 390 && narrow.rows.every((r) => r >= 3), 'page: nothing runs past a 390 px screen; the text boxes show three lines', JSON.stringify(narrow));
        await page.close();

        // The single file from disk.
        const single = await openPage(browser, pathToFileURL(join(webDir, 'tazu.html')).href);
        await single.page.setViewport({ width: 1366, height: 768 });
        await loadFonts(single.page);
        const singleCases = cases.filter((c, i) => i % 7 === 0);
        const singleGot = await runTable(single.page, singleCases);
        check(singleCases.every((c, i) => singleGot[i] === c.expected),
              `tazu.html from file://: ${singleCases.length} conversions equal tazu-convert's`);
        check(single.errors.length === 0, 'tazu.html: no script errors', single.errors.join('\n     '));
    } finally {
        await browser.close();
        server.close();
    }
    console.log(`${checks - failures} of ${checks} checks passed`);
    process.exit(failures === 0 ? 0 : 1);
}

main().catch((e) => {
    console.error(e);
    process.exit(1);
});
