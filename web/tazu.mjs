// Tazu in JavaScript: the converter's engine in WebAssembly, for the browser and for node.
//
//   import { Tazu } from './tazu.mjs';
//   const tazu = await Tazu.load();
//   const font = new Uint8Array(await (await fetch('Amiri-Regular.ttf')).arrayBuffer());
//   const { text, messages } = tazu.convert({ text: 'سلام عليكم', font, size: 30,
//                                             preset: 'autocad-standard' });
//
// Every call takes the flags of tazu-convert in camelCase (reverseWords for --reverse-words,
// escape3dsmax for --escape-3dsmax): true gives --flag, false --no-flag, a number or a
// string --flag=value. `font` is a font file's bytes (Uint8Array or ArrayBuffer) or the
// family name of a font given before; `preset` a preset's number, name or alias; `settings`
// a settings word. The text written is tazu-convert's, byte for byte. Messages are
// { kind: 'error' | 'warning' | 'note', text }. No call reaches the network: fonts stay
// in the page.
import TazuCore from './tazu-core.mjs';

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string' &&
    typeof window === 'undefined';

// The flags that are options of their own in the calls, not converter flags.
const ownFields = new Set(['text', 'font']);

function kebab(name) {
    return name.replace(/([a-z])([A-Z0-9])/g, '$1-$2').toLowerCase();
}

// The converter's messages, one a line: "tazu-convert: error: ..." and the like.
function parseMessages(stderr, failed = false) {
    const messages = [];
    const figures = { lines: [], total: null, minimum: null };
    for (const line of stderr.split('\n')) {
        if (line === '') continue;
        const body = line.replace(/^tazu-convert: /, '');
        let m = /^match: (?:.* )?line (\d+): (\d+) %/.exec(body);
        if (m) {
            figures.lines.push(Number(m[2]));
            continue;
        }
        m = /^match: all lines: (\d+) % \(minimum (\d+) %\)/.exec(body);
        if (m) {
            figures.total = Number(m[1]);
            figures.minimum = Number(m[2]);
            continue;
        }
        m = /^(error|warning): (.*)$/.exec(body);
        messages.push(m ? { kind: m[1], text: m[2] } : { kind: failed ? 'error' : 'note', text: body });
    }
    return { messages, figures };
}

export class Tazu {
    // options.wasmBinary: the bytes of tazu-core.wasm, when they are at hand already.
    static async load(options = {}) {
        const moduleOptions = {};
        if (options.wasmBinary) {
            moduleOptions.wasmBinary = options.wasmBinary;
        } else if (isNode) {
            // Node has no fetch for files: the WebAssembly is read beside this module.
            const { readFile } = await import('node:fs/promises');
            moduleOptions.wasmBinary = await readFile(new URL('./tazu-core.wasm', import.meta.url));
        }
        return new Tazu(await TazuCore(moduleOptions));
    }

    constructor(core) {
        this.core = core;
        this.fontNames = new WeakMap();  // font bytes given -> their family
    }

    // Adds a font file's faces; gives their family names (none: not a font). `family`
    // names a single-face font otherwise than its name table does; with `arabicOnly` a font
    // that does not write Arabic is left out.
    addFont(bytes, family = '', { arabicOnly = false } = {}) {
        const array = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
        const names = this.core.addFont(array, family, arabicOnly);
        if (names.length > 0) this.fontNames.set(bytes, names[0]);
        return names;
    }

    // The Arabic families added, each as { face, reachable, total, privateUse, share }:
    // share is how much of the joined forms a program that does not shape can show.
    families() {
        return this.core.families();
    }

    // The presets of the presets box: { name, alias, word }.
    presets() {
        return this.core.presets();
    }

    // The options a settings word holds, as flags; and the word of such flags.
    flagsOfWord(word) {
        return this.core.flagsOfWord(word >>> 0);
    }
    wordOfFlags(flags) {
        return this.core.wordOfFlags(flags) >>> 0;
    }

    // The window's option controls and the flags they set, from the engine's option table:
    // { control, kind, flag, value, none, excludes }. A 'switch' sets its flag on or off and
    // clears the one it excludes; a 'radio' sets its flag to its value; a 'check' too, and
    // to `none` when unticked.
    optionControls() {
        return this.core.optionControls();
    }

    // The window's Arabic text for a message of the engine (some speak English).
    userMessage(text) {
        return this.core.userMessage(text);
    }

    // The converter's command line for a call.
    args(options, extra = []) {
        const args = [];
        if (options.font !== undefined && options.font !== null && options.font !== '') {
            let face = options.font;
            if (typeof face !== 'string') {
                face = this.fontNames.get(face) ?? this.addFont(face)[0];
                if (face === undefined) throw new Error('tazu: the font given is not a font file');
            }
            args.push(`--font=${face}`);
        }
        for (const [name, value] of Object.entries(options)) {
            if (ownFields.has(name) || value === undefined || value === null) continue;
            const flag = kebab(name);
            if (value === true && flag === 'justify') {
                args.push('--justify=0');  // the widest word's width
            } else if (value === true) {
                args.push(`--${flag}`);
            } else if (value === false) {
                args.push(flag === 'visual-embedding' ? '--logical-embedding' : `--no-${flag}`);
            } else {
                args.push(`--${flag}=${value}`);
            }
        }
        args.push(...extra, `--text=${options.text ?? ''}`);
        return args;
    }

    // tazu-convert's run: { exitCode, output, error } as it writes them.
    run(args) {
        return this.core.run(args);
    }

    // Converts options.text: { text, messages, exitCode }. The text is as tazu-convert
    // writes it, without the line end it adds after --text.
    convert(options) {
        const result = this.core.run(this.args(options));
        const { messages } = parseMessages(result.error, result.exitCode === 2);
        return { text: result.output.replace(/\r?\n$/, ''), messages, exitCode: result.exitCode };
    }

    // Converted text back to editable text, for the flags it was converted with.
    restore(options) {
        return this.convert({ ...options, restore: true });
    }

    // How well each line's result matches the line laid out properly, as --match gives it:
    // { lines: [percent...], total, text, messages, exitCode }.
    match(options) {
        const result = this.core.run(this.args(options, ['--match']));
        const { messages, figures } = parseMessages(result.error);
        return {
            lines: figures.lines, total: figures.total,
            text: result.output.replace(/\r?\n$/, ''), messages, exitCode: result.exitCode,
        };
    }

    // The preview as --preview draws it: { width, height, pixels (RGBA), pixelsPerEm, lines,
    // total, messages }, or { messages } when it cannot be drawn. The picture is drawn at the
    // conversion's size; pixelsPerEm is the em of its font, to enlarge it by for reading.
    preview(options) {
        const result = this.core.preview(this.args(options));
        const { messages } = parseMessages(result.error);
        if (result.pixels === undefined) return { messages, exitCode: result.exitCode };
        return {
            width: result.width, height: result.height, pixels: result.pixels,
            pixelsPerEm: result.pixelsPerEm, lines: result.lines, total: result.total, messages,
        };
    }

    // A companion font of `font` as --make-font makes it: { bytes, family, fileName,
    // messages }; bytes is missing when it cannot be made.
    makeCompanionFont({ font, name = '' }) {
        let face = font;
        if (typeof face !== 'string') face = this.fontNames.get(font) ?? this.addFont(font)[0];
        const result = this.core.makeCompanion(face ?? '', name);
        const { messages } = parseMessages(result.error);
        return { bytes: result.bytes, family: result.family, fileName: result.fileName, messages };
    }

    // A list file's rows ({ text, font, size, justifyWidth, tabWidth, settings }), whether
    // the bytes begin like a list, and whether it was read to its end; and a list's bytes.
    readList(bytes) {
        return this.core.readList(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
    }
    writeList(rows) {
        return this.core.writeList(rows);
    }
}

export default Tazu;
