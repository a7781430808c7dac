// Under Node.js the loader must read gorlax.wasm from the disk: Node's own fetch (there since
// Node 18) would be taken for a browser's and fail on a file path. This hides it from the
// loader, so `node gorlax.js` needs no flags.
var fetch = undefined;
