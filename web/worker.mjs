// The page's conversions away from the page's thread, so typing never waits for them:
// the same module, called by name with the page's arguments, answered in order. A message
// with id -1 (a font added) gets no answer; id -2 says the module could not load.
import { Tazu } from './tazu.mjs';

const ready = Tazu.load();
ready.catch((e) => self.postMessage({ id: -2, error: String(e) }));

self.onmessage = async ({ data }) => {
    let tazu;
    try {
        tazu = await ready;
    } catch {
        return;  // said once above; the page runs the call itself
    }
    const { id, method, args } = data;
    try {
        const result = tazu[method](...args);
        if (id < 0) return;
        const transfer = result?.pixels instanceof Uint8Array ? [result.pixels.buffer] : [];
        self.postMessage({ id, result }, transfer);
    } catch (e) {
        if (id >= 0) self.postMessage({ id, error: String(e) });
    }
};
