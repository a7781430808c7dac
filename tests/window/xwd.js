// Turns what `xwd` writes (an X window dump of a 24- or 32-bit TrueColor screen) into a PNG,
// for the window tests' screenshots; no image tool needed.
'use strict';
const zlib = require('zlib');

// { width, height, rgb: Buffer } of a ZPixmap dump.
function decode(buf) {
  const u = (i) => buf.readUInt32BE(i * 4);
  const headerSize = u(0), format = u(2), width = u(4), height = u(5), byteOrder = u(7);
  const bpp = u(11), bytesPerLine = u(12), redMask = u(14), greenMask = u(15), blueMask = u(16);
  const ncolors = u(19);
  if (u(1) !== 7 || format !== 2 || (bpp !== 32 && bpp !== 24)) throw new Error('not a 24/32-bit ZPixmap xwd');
  const shift = (m) => 31 - Math.clz32(m & -m);
  const [rs, gs, bs] = [redMask, greenMask, blueMask].map(shift);
  let pos = headerSize + ncolors * 12;
  const rgb = Buffer.alloc(width * height * 3);
  const step = bpp / 8;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = pos + y * bytesPerLine + x * step;
      let v = 0;
      for (let k = 0; k < step; k++) {
        const byte = buf[at + k];
        v += byteOrder === 0 ? byte * 2 ** (8 * k) : byte * 2 ** (8 * (step - 1 - k));
      }
      const o = (y * width + x) * 3;
      rgb[o] = (v & redMask) >>> rs;
      rgb[o + 1] = (v & greenMask) >>> gs;
      rgb[o + 2] = (v & blueMask) >>> bs;
    }
  }
  return { width, height, rgb };
}

function crc32(buf) {
  let c, crc = 0xffffffff;
  for (let n = 0; n < buf.length; n++) {
    c = (crc ^ buf[n]) & 0xff;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

// An 8-bit RGB PNG of `img`.
function png(img) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0);
  ihdr.writeUInt32BE(img.height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc((img.width * 3 + 1) * img.height);
  for (let y = 0; y < img.height; y++) {
    img.rgb.copy(raw, y * (img.width * 3 + 1) + 1, y * img.width * 3, (y + 1) * img.width * 3);
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

module.exports = { decode, png };
