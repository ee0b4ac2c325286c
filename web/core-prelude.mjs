// Put before emscripten's module: under node its code calls require and reads __dirname,
// which an ES module has not; the browser never runs these lines' imports.
const tazuUnderNode = typeof process === 'object' && typeof process.versions?.node === 'string' &&
    typeof window === 'undefined';
const require = tazuUnderNode ? (await import('node:module')).createRequire(import.meta.url)
                              : undefined;
const __dirname = tazuUnderNode ? (await import('node:url')).fileURLToPath(new URL('.', import.meta.url))
                                : '';
