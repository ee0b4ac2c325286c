// The page: the window's work in the browser. Fonts come from the machine (Local Font
// Access) or from a file picked or dropped, and never leave it; the history lives in the
// browser's storage and in list files opened and saved here. Text from outside (list
// files, font names) is only ever shown as text.
import { Tazu } from './tazu.mjs';
import { texts } from './texts.mjs';

const historyKey = 'tazu.history';
const choicesKey = 'tazu.choices';
const fitShare = 0.90;  // below it, the companion font is offered
const legibleEm = 24;  // CSS pixels to the em of the preview's letters, at the least, as --preview

function el(tag, props = {}, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(props)) {
        if (key === 'class') node.className = value;
        else if (key.startsWith('data-') || key.startsWith('aria-') || key === 'for') {
            node.setAttribute(key, value);
        } else node[key] = value;
    }
    node.append(...children);
    return node;
}

const itemText = (name) => texts.items.find((i) => i.name === name)?.text ?? '';

// The engine of the page: the module on this thread for what is quick, and a worker with
// its own copy of the module (and of every font) for conversions and previews. Without a
// worker (the page saved as one file, or a browser that refuses it) everything runs here.
class Engine {
    constructor(tazu, useWorker) {
        this.tazu = tazu;
        this.pending = new Map();
        this.next = 0;
        this.worker = null;
        if (!useWorker) return;
        try {
            this.worker = new Worker(new URL('./worker.mjs', import.meta.url), { type: 'module' });
            this.worker.onmessage = ({ data }) => {
                if (data.id === -2) {
                    this.fallBack();
                    return;
                }
                const call = this.pending.get(data.id);
                if (!call) return;
                this.pending.delete(data.id);
                if (data.error !== undefined) call.reject(new Error(data.error));
                else call.resolve(data.result);
            };
            this.worker.onerror = (e) => {
                e.preventDefault?.();
                this.fallBack();
            };
        } catch {
            this.worker = null;
        }
    }

    // The worker failed: what it was asked runs here.
    fallBack() {
        this.worker?.terminate();
        this.worker = null;
        for (const call of this.pending.values()) {
            try {
                call.resolve(this.tazu[call.method](...call.args));
            } catch (e) {
                call.reject(e);
            }
        }
        this.pending.clear();
    }

    addFont(bytes, family = '', options = {}) {
        const names = this.tazu.addFont(bytes, family, options);
        // Posted with no answer awaited (id -1); the worker takes messages in order.
        if (names.length > 0) this.worker?.postMessage({ id: -1, method: 'addFont', args: [bytes, family, options] });
        return names;
    }

    call(method, ...args) {
        if (!this.worker) return Promise.resolve().then(() => this.tazu[method](...args));
        return new Promise((resolve, reject) => {
            const id = this.next++;
            this.pending.set(id, { resolve, reject, method, args });
            this.worker.postMessage({ id, method, args });
        });
    }
}

class Page {
    constructor(tazu, engine) {
        this.tazu = tazu;
        this.engine = engine;
        this.sequence = 0;
        this.previewSequence = 0;
        this.controls = {};
        this.flags = tazu.flagsOfWord(tazu.presets()[0].word);
        // The option controls by name, and the converter flags they set.
        this.optionControls = new Map(tazu.optionControls().map((o) => [o.control, o]));
        this.face = '';
        this.families = [];
        this.rows = this.loadHistory();
        this.selected = new Set();
        this.timer = 0;
        this.conversions = 0;
        this.lastResult = null;
    }

    build() {
        const c = this.controls;
        document.title = texts.title + ' - اكتب بالعربية';
        document.getElementById('title').textContent = texts.title;

        // The font, its size and the presets.
        c.fontBox = el('select', { id: 'fontBox', 'aria-label': itemText('fontLabel') });
        c.fontFile = el('input', { type: 'file', id: 'fontFile', accept: '.ttf,.otf,.ttc,.otc',
                                   multiple: true, hidden: true });
        c.pickFont = el('button', { id: 'pickFont', type: 'button' }, 'فتح ملف خط…');
        c.localFonts = el('button', { id: 'localFonts', type: 'button' }, 'خطوط الجهاز');
        c.localFonts.hidden = !('queryLocalFonts' in window);
        c.sizeBox = el('input', { id: 'sizeBox', type: 'number', min: 10, max: 70, value: 30,
                                  'aria-label': itemText('sizeLabel') });
        c.presetBox = el('select', { id: 'presetBox', 'aria-label': itemText('presetLabel') });
        this.tazu.presets().forEach((preset, i) => {
            c.presetBox.append(el('option', { value: String(i) }, preset.name));
        });
        document.getElementById('fontRow').append(
            el('label', { class: 'field' }, el('span', {}, itemText('fontLabel')), c.fontBox),
            c.pickFont, c.localFonts, c.fontFile,
            el('label', { class: 'field' }, el('span', {}, itemText('sizeLabel')), c.sizeBox),
            el('label', { class: 'field' }, el('span', {}, itemText('presetLabel')), c.presetBox));

        // The two texts, the buttons and the warning line.
        c.originalText = el('textarea', { id: 'originalText', rows: 4, dir: 'rtl',
                                          spellcheck: false });
        c.convertedText = el('textarea', { id: 'convertedText', rows: 4, dir: 'ltr',
                                           spellcheck: false });
        c.warningLine = el('p', { id: 'warningLine', role: 'status' });
        c.companionOffer = el('button', { id: 'companionOffer', type: 'button', hidden: true },
                              texts.companionOffer);
        const button = (name) => (c[name] = el('button', { id: name, type: 'button' }, itemText(name)));
        const check = (name, checked) => {
            c[name] = el('input', { type: 'checkbox', id: name, checked });
            return el('label', { class: 'check' }, c[name], itemText(name));
        };
        document.getElementById('texts').append(
            el('label', { for: 'originalText', class: 'boxLabel' }, itemText('originalLabel')),
            c.originalText,
            el('div', { class: 'row buttons' }, button('convertButton'), button('restoreButton'),
               button('copyButton'), check('autoConvert', true), check('autoCopy', false)),
            el('label', { for: 'convertedText', class: 'boxLabel' }, itemText('convertedLabel')),
            el('div', { class: 'row' }, c.warningLine, c.companionOffer),
            c.convertedText);

        // The preview as the target draws it.
        c.previewShown = el('input', { type: 'checkbox', id: 'previewShown', checked: true });
        c.matchFigure = el('span', { id: 'matchFigure' });
        c.previewCanvas = el('canvas', { id: 'previewCanvas', width: 1, height: 1 });
        document.getElementById('previewArea').append(
            el('div', { class: 'row' }, el('label', { class: 'check' }, c.previewShown,
                                           texts.previewShown), c.matchFigure),
            el('div', { id: 'previewScroll' }, c.previewCanvas));

        this.buildOptions();
        this.buildHistory();
        this.connect();
        this.applyPreset(0);
        this.restoreChoices();
        this.choicesShown = true;
        for (const name of ['autoConvert', 'autoCopy', 'previewShown']) {
            this.controls[name].addEventListener('change', () => this.saveChoices());
        }
        this.showHistory();
    }

    // Every option of the window, in its groups, in its order, in its words.
    buildOptions() {
        const c = this.controls;
        const options = document.getElementById('options');
        let group = null;
        let inOptions = false;
        for (const item of texts.items) {
            if (item.name === 'digitsGroup') inOptions = true;
            if (item.name === 'historyGroup') break;
            if (!inOptions) continue;
            if (item.kind === 'Group') {
                group = el('fieldset', { id: item.name }, el('legend', {}, item.text));
                options.append(group);
            } else if ((item.kind === 'Check' || item.kind === 'Radio') &&
                       !this.optionControls.has(item.name)) {
                // A control of the window this page does not know yet: left out, never dead.
                console.warn(`tazu: the option ${item.name} is not in the page`);
            } else if (item.kind === 'Check' || item.kind === 'Radio') {
                const input = el('input', { type: item.kind === 'Check' ? 'checkbox' : 'radio',
                                            id: item.name });
                if (item.kind === 'Radio') input.name = group.id;
                c[item.name] = input;
                group.append(el('label', { class: 'check' }, input, item.text));
            } else if (item.kind === 'Number') {
                c[item.name] = el('input', { type: 'number', id: item.name, min: 0,
                                             max: item.name === 'tabWidth' ? 100 : 10000,
                                             value: item.name === 'tabWidth' ? 8 : 0 });
                group.append(c[item.name]);
            } else if (item.kind === 'Label') {
                group.append(el('span', { class: 'unit' }, item.text));
            }
        }
    }

    buildHistory() {
        const c = this.controls;
        const button = (name, text) => (c[name] = el('button', { id: name, type: 'button' }, text));
        c.listFile = el('input', { type: 'file', id: 'listFile', accept: '.txd', hidden: true });
        c.historyBody = el('tbody');
        c.historyList = el('table', { id: 'historyList' },
                           el('thead', {}, el('tr', {}, ...texts.columns.map((t) => el('th', {}, t)))),
                           c.historyBody);
        document.getElementById('history').append(
            el('fieldset', { id: 'historyGroup' }, el('legend', {}, itemText('historyGroup')),
               el('div', { class: 'row buttons' },
                  button('redoButton', itemText('redoButton')),
                  button('addButton', itemText('addButton')),
                  button('deleteButton', itemText('deleteButton')),
                  button('newList', texts.newList), button('loadList', texts.loadList),
                  button('saveList', texts.saveList), c.listFile),
               el('div', { id: 'historyScroll' }, c.historyList)));
    }

    connect() {
        const c = this.controls;
        c.originalText.addEventListener('input', () => this.schedule());
        c.convertButton.addEventListener('click', () => this.convertNow());
        c.restoreButton.addEventListener('click', () => this.restore());
        c.copyButton.addEventListener('click', () => this.copy());
        c.fontBox.addEventListener('change', () => { this.face = c.fontBox.value; this.schedule(0); });
        c.sizeBox.addEventListener('change', () => this.schedule(0));
        c.presetBox.addEventListener('change', () => this.applyPreset(Number(c.presetBox.value)));
        c.pickFont.addEventListener('click', () => c.fontFile.click());
        c.fontFile.addEventListener('change', () => this.addFontFiles([...c.fontFile.files]));
        c.localFonts.addEventListener('click', () => this.addLocalFonts());
        c.companionOffer.addEventListener('click', () => this.makeCompanion());
        c.previewShown.addEventListener('change', () => this.drawPreview());
        for (const name of [...this.optionControls.keys(), 'justifyWidth', 'tabWidth']) {
            c[name].addEventListener('change', () => this.optionChanged(name));
        }
        c.addButton.addEventListener('click', () => this.addRow());
        c.redoButton.addEventListener('click', () => this.redoRow());
        c.deleteButton.addEventListener('click', () => this.deleteRows());
        c.newList.addEventListener('click', () => { this.rows = []; this.selected.clear(); this.saveHistory(); });
        c.loadList.addEventListener('click', () => c.listFile.click());
        c.listFile.addEventListener('change', () => this.loadListFile(c.listFile.files[0]));
        c.saveList.addEventListener('click', () => this.saveListFile());
        document.addEventListener('dragover', (e) => e.preventDefault());
        document.addEventListener('drop', (e) => {
            const files = [...(e.dataTransfer?.files ?? [])].filter((f) => /\.(ttf|otf|ttc|otc)$/i.test(f.name));
            if (files.length > 0) {
                e.preventDefault();
                this.addFontFiles(files);
            }
        });
    }

    // The controls from the flags, and the flags from the controls.
    showFlags() {
        const c = this.controls;
        for (const [name, o] of this.optionControls) {
            c[name].checked = o.kind === 'switch' ? !!this.flags[o.flag] : this.flags[o.flag] === o.value;
        }
    }

    optionChanged(name) {
        const c = this.controls;
        const o = this.optionControls.get(name);
        if (o?.kind === 'switch') {
            this.flags[o.flag] = c[name].checked;
            // One escape at a time, as the converter writes either the same way.
            if (o.excludes && c[name].checked) this.flags[o.excludes] = false;
        } else if (o?.kind === 'radio') {
            if (c[name].checked) this.flags[o.flag] = o.value;
        } else if (o) {
            this.flags[o.flag] = c[name].checked ? o.value : o.none;
        }
        this.showFlags();
        this.schedule(0);
    }

    applyPreset(index) {
        this.flags = this.tazu.flagsOfWord(this.tazu.presets()[index].word);
        this.controls.presetBox.value = String(index);
        this.showFlags();
        this.schedule(0);
    }

    word() {
        return this.tazu.wordOfFlags(this.flags);
    }

    // The converter's options of the current controls.
    options(text) {
        const c = this.controls;
        const size = Math.min(70, Math.max(10, Number(c.sizeBox.value) || 30));
        const tab = Math.min(100, Math.max(0, Number(c.tabWidth.value) || 0));
        const options = { text, settings: this.word(), size, tab };
        if (this.face) options.font = this.face;
        if (this.flags.justify) options.justify = Math.min(10000, Math.max(0, Number(c.justifyWidth.value) || 0));
        return options;
    }

    saveChoices() {
        if (!this.choicesShown) return;  // not over the stored ones before they are read
        const c = this.controls;
        const choices = {
            face: this.face, size: c.sizeBox.value, preset: c.presetBox.value, flags: this.flags,
            justifyWidth: c.justifyWidth.value, tabWidth: c.tabWidth.value,
            autoConvert: c.autoConvert.checked, autoCopy: c.autoCopy.checked,
            previewShown: c.previewShown.checked,
        };
        try {
            localStorage.setItem(choicesKey, JSON.stringify(choices));
        } catch {
            // Storage refused: the choices serve this visit.
        }
    }

    restoreChoices() {
        let choices;
        try {
            choices = JSON.parse(localStorage.getItem(choicesKey) ?? 'null');
        } catch {
            choices = null;
        }
        if (!choices || typeof choices !== 'object') return;
        const c = this.controls;
        const number = (value, fallback) => (Number.isFinite(Number(value)) ? String(Number(value)) : fallback);
        this.face = typeof choices.face === 'string' ? choices.face : '';
        c.sizeBox.value = number(choices.size, '30');
        c.justifyWidth.value = number(choices.justifyWidth, '0');
        c.tabWidth.value = number(choices.tabWidth, '8');
        if (choices.preset in this.tazu.presets()) c.presetBox.value = String(choices.preset);
        if (choices.flags && typeof choices.flags === 'object') {
            this.flags = this.tazu.flagsOfWord(this.tazu.wordOfFlags(choices.flags));
        }
        for (const name of ['autoConvert', 'autoCopy', 'previewShown']) {
            if (typeof choices[name] === 'boolean') c[name].checked = choices[name];
        }
        this.showFlags();
    }

    schedule(delay = 150) {
        this.saveChoices();
        if (!this.controls.autoConvert.checked && delay !== 0) return;
        clearTimeout(this.timer);
        this.timer = setTimeout(() => this.convertNow(), delay);
    }

    showMessages(messages) {
        this.controls.warningLine.textContent =
            messages.map((m) => this.tazu.userMessage(m.text)).join('\n');
    }

    async convertNow() {
        clearTimeout(this.timer);
        const c = this.controls;
        const text = c.originalText.value;
        if (text === '') {
            this.showMessages([]);
            this.drawPreview();
            return;
        }
        if (!this.face && this.flags.mode !== 'table') {
            this.showMessages([{ kind: 'error', text: texts.noFace }]);
            this.drawPreview();
            return;
        }
        const sequence = ++this.sequence;
        const result = await this.engine.call('convert', this.options(text));
        if (sequence !== this.sequence) return;  // a later conversion is on its way
        this.conversions += 1;
        if (this.conversions === 1) this.firstConversion = performance.now();
        this.lastResult = result;
        if (result.exitCode !== 2) c.convertedText.value = result.text;
        this.showMessages(result.messages);
        this.updateOffer();
        if (c.autoCopy.checked && result.exitCode !== 2) this.copy(true);
        document.dispatchEvent(new CustomEvent('tazu-converted', { detail: result }));
        // The preview waits for a pause, so typing is never held up by it.
        clearTimeout(this.previewTimer);
        this.previewTimer = setTimeout(() => this.drawPreview(), 60);
    }

    async drawPreview() {
        const c = this.controls;
        const sequence = ++this.previewSequence;
        const canvas = c.previewCanvas;
        const text = c.originalText.value;
        if (!c.previewShown.checked || text === '' || !this.face) {
            canvas.hidden = true;
            c.matchFigure.textContent = '';
            return;
        }
        const preview = await this.engine.call('preview', this.options(text));
        if (sequence !== this.previewSequence) return;
        if (!preview.pixels) {
            canvas.hidden = true;
            c.matchFigure.textContent = '';
            return;
        }
        canvas.hidden = false;
        canvas.width = preview.width;
        canvas.height = preview.height;
        const image = new ImageData(new Uint8ClampedArray(preview.pixels.buffer), preview.width,
                                    preview.height);
        canvas.getContext('2d').putImageData(image, 0, 0);
        // Drawn at the conversion's size, where a tall face's letters are a few pixels high;
        // shown enlarged so that its em is at least legibleEm, never smaller than drawn.
        const scale = Math.min(8, Math.max(1, legibleEm / Math.max(1, preview.pixelsPerEm || 0)));
        canvas.style.width = `${Math.round(preview.width * scale)}px`;
        canvas.style.height = `${Math.round(preview.height * scale)}px`;
        canvas.dataset.scale = String(scale);
        c.matchFigure.textContent = texts.matchFormat.replace('%1', String(preview.total));
        c.matchFigure.className = preview.total >= 95 ? 'good' : preview.total >= 80 ? 'fair' : 'poor';
        c.matchFigure.dataset.total = String(preview.total);
        document.dispatchEvent(new CustomEvent('tazu-previewed', { detail: preview.total }));
    }

    restore() {
        const c = this.controls;
        const converted = c.convertedText.value;
        if (converted === '') {
            this.showMessages([{ kind: 'warning', text: texts.nothingToRestore }]);
            return;
        }
        const result = this.tazu.restore({ ...this.options(converted) });
        if (result.exitCode !== 2) c.originalText.value = result.text;
        this.showMessages(result.messages);
    }

    async copy(quiet = false) {
        const text = this.controls.convertedText.value;
        try {
            await navigator.clipboard.writeText(text);
        } catch {
            if (!quiet) this.showMessages([{ kind: 'error', text: 'تعذر وضع النص في الحافظة' }]);
        }
    }

    // Fonts.
    showFonts(select) {
        const c = this.controls;
        this.families = this.tazu.families();
        c.fontBox.replaceChildren(...this.families.map((f) => el(
            'option', { value: f.face },
            `\u2068${f.face}\u2069  \u2066${f.total ? Math.round(f.share * 100) : 0} %\u2069`)));
        if (select) this.face = select;
        if (!this.families.some((f) => f.face === this.face)) this.face = this.families[0]?.face ?? '';
        c.fontBox.value = this.face;
        this.schedule(0);
    }

    async addFontFiles(files) {
        let first = '';
        for (const file of files) {
            const bytes = new Uint8Array(await file.arrayBuffer());
            const names = this.engine.addFont(bytes);
            if (names.length === 0) {
                this.showMessages([{ kind: 'error', text: `«${file.name}» ليس ملف خط` }]);
            } else {
                await this.keepFont(names[0], bytes);
            }
            first ||= names[0] ?? '';
        }
        this.showFonts(first);
    }

    // Fonts picked, dropped or made here are kept in the browser's own database, so the
    // next visit finds them; they never leave the machine.
    fontStore() {
        return new Promise((resolve, reject) => {
            const request = indexedDB.open('tazu', 1);
            request.onupgradeneeded = () => request.result.createObjectStore('fonts');
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
        });
    }

    async keepFont(family, bytes) {
        try {
            const db = await this.fontStore();
            await new Promise((resolve, reject) => {
                const tx = db.transaction('fonts', 'readwrite');
                tx.objectStore('fonts').put(bytes, family);
                tx.oncomplete = resolve;
                tx.onerror = () => reject(tx.error);
            });
            db.close();
        } catch {
            // No database here (a page from disk in some browsers): the font serves this visit.
        }
    }

    async restoreFonts() {
        try {
            const db = await this.fontStore();
            const fonts = await new Promise((resolve, reject) => {
                const request = db.transaction('fonts').objectStore('fonts').getAll();
                request.onsuccess = () => resolve(request.result);
                request.onerror = () => reject(request.error);
            });
            db.close();
            for (const bytes of fonts) this.engine.addFont(bytes);
        } catch {
            // Nothing kept.
        }
    }

    // The installed fonts, through the browser's permission prompt: the regular face of
    // each family, kept when it writes Arabic.
    async addLocalFonts() {
        let fonts;
        try {
            fonts = await window.queryLocalFonts();
        } catch (e) {
            this.showMessages([{ kind: 'error', text: 'لم يسمح المتصفح بقراءة خطوط الجهاز' }]);
            return;
        }
        const byFamily = new Map();
        for (const font of fonts) {
            const best = byFamily.get(font.family);
            if (!best || /^(regular|normal|book|roman)$/i.test(font.style)) byFamily.set(font.family, font);
        }
        for (const font of byFamily.values()) {
            try {
                const bytes = new Uint8Array(await (await font.blob()).arrayBuffer());
                this.engine.addFont(bytes, '', { arabicOnly: true });
            } catch {
                // A font the browser cannot hand over is left out.
            }
        }
        this.showFonts(this.face);
    }

    updateOffer() {
        const family = this.families.find((f) => f.face === this.face);
        const layout = this.flags.mode !== 'table';
        this.controls.companionOffer.hidden = !(family && layout && family.share < fitShare);
    }

    makeCompanion() {
        const made = this.tazu.makeCompanionFont({ font: this.face });
        if (!made.bytes) {
            this.showMessages(made.messages);
            return;
        }
        this.download(made.bytes, made.fileName, 'font/ttf');
        this.engine.addFont(made.bytes);
        this.keepFont(made.family, made.bytes);
        this.showFonts(made.family);
        this.showMessages([{ kind: 'note', text: `أُنشئ الخط «${made.family}» ونُزّل ملفه ${made.fileName}` }]);
    }

    download(bytes, name, type) {
        const url = URL.createObjectURL(new Blob([bytes], { type }));
        const link = el('a', { href: url, download: name });
        document.body.append(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 10000);
    }

    // The history: kept in the browser's storage, in list files opened and saved here.
    loadHistory() {
        try {
            const rows = JSON.parse(localStorage.getItem(historyKey) ?? '[]');
            return Array.isArray(rows) ? rows : [];
        } catch {
            return [];
        }
    }

    saveHistory() {
        try {
            localStorage.setItem(historyKey, JSON.stringify(this.rows));
        } catch {
            // Storage refused (private mode, full): the list stays for this visit.
        }
        this.showHistory();
    }

    showHistory() {
        const body = this.controls.historyBody;
        body.replaceChildren(...this.rows.map((row, i) => {
            const tr = el('tr', { class: this.selected.has(i) ? 'selected' : '' },
                          ...[row.text.split(/\r?\n/)[0], row.font, row.size, row.justifyWidth,
                              row.tabWidth].map((t) => el('td', {}, String(t ?? ''))));
            tr.addEventListener('click', (e) => {
                if (!e.ctrlKey && !e.metaKey) this.selected.clear();
                if (this.selected.has(i)) this.selected.delete(i); else this.selected.add(i);
                this.showHistory();
            });
            tr.addEventListener('dblclick', () => { this.selected = new Set([i]); this.redoRow(); });
            return tr;
        }));
    }

    addRow() {
        const c = this.controls;
        if (c.originalText.value === '') return;
        this.rows.unshift({
            text: c.originalText.value.replace(/\r?\n/g, '\r\n'), font: this.face,
            size: String(c.sizeBox.value), justifyWidth: String(c.justifyWidth.value),
            tabWidth: String(c.tabWidth.value), settings: this.word(),
        });
        this.selected = new Set([0]);
        this.saveHistory();
    }

    redoRow() {
        const [index] = [...this.selected];
        const row = this.rows[index];
        if (!row) {
            this.showMessages([{ kind: 'warning', text: 'اختر من القائمة النص الذي تريد تحويله' }]);
            return;
        }
        const c = this.controls;
        c.originalText.value = row.text.replace(/\r\n/g, '\n');
        c.sizeBox.value = row.size;
        c.justifyWidth.value = row.justifyWidth;
        c.tabWidth.value = row.tabWidth;
        this.flags = this.tazu.flagsOfWord(row.settings);
        if (this.families.some((f) => f.face === row.font)) {
            this.face = row.font;
            c.fontBox.value = row.font;
        }
        this.showFlags();
        this.convertNow();
    }

    deleteRows() {
        if (this.selected.size === 0) {
            this.showMessages([{ kind: 'warning', text: 'اختر من القائمة التحويلات التي تريد حذفها' }]);
            return;
        }
        this.rows = this.rows.filter((_, i) => !this.selected.has(i));
        this.selected.clear();
        this.saveHistory();
    }

    async loadListFile(file) {
        if (!file) return;
        const list = this.tazu.readList(new Uint8Array(await file.arrayBuffer()));
        this.controls.listFile.value = '';
        if (!list.list || !list.complete) {
            this.showMessages([{ kind: 'error', text: 'هناك خطأ في ملف التحويلات السابقة' }]);
            if (!list.list) return;
        }
        this.rows = list.rows;
        this.selected.clear();
        this.saveHistory();
    }

    saveListFile() {
        this.download(this.tazu.writeList(this.rows), 'tazu.txd', 'application/octet-stream');
    }
}

const loading = document.getElementById('loading');
const started = performance.now();
window.tazuPage = (async () => {
    try {
        // The page saved as one file carries its WebAssembly inside.
        const embedded = globalThis.tazuEmbeddedWasm;
        const tazu = await Tazu.load(embedded ? { wasmBinary: await embedded } : {});
        const page = new Page(tazu, new Engine(tazu, !embedded));
        page.build();
        await page.restoreFonts();
        page.showFonts(page.face);
        page.loadTime = performance.now() - started;
        loading.textContent = '';
        document.getElementById('page').setAttribute('aria-busy', 'false');
        return page;
    } catch (e) {
        loading.textContent = 'تعذر تحميل تازو: ' + e;
        throw e;
    }
})();
