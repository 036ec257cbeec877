// OFD packages built in code for the browser tests: a number of pages, each
// with a few filled rectangles (so previews show something), written as a
// ZIP of stored entries. Also a damaged "package" that is no ZIP at all.
import { writeFileSync } from "node:fs";

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A ZIP of stored (uncompressed) entries.
function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of entries) {
    const nameBytes = Buffer.from(name, "utf8");
    const data = Buffer.from(text, "utf8");
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6);  // UTF-8 names
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    locals.push(local, nameBytes, data);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const centralSize = centrals.reduce((n, b) => n + b.length, 0);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(centralSize, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, ...centrals, end]);
}

const NS = 'xmlns:ofd="http://www.ofdspec.org/2016"';
const COLOURS = ["0 120 212", "16 124 16", "209 52 56", "138 109 0"];

// `pages` pages of A5; `rects` filled rectangles on each; without `docId`
// the document information names no DocID (a second archival fault beside
// the plain DocType); the page numbered `missing` (from 0) is listed but its
// content part is left out of the package.
export function ofdPackage({ pages = 1, rects = 3, docId = true, missing = -1 } = {}) {
  const entries = [];
  let id = 1;
  let pageList = "";
  for (let p = 0; p < pages; p += 1) {
    const loc = `Pages/Page_${p}/Content.xml`;
    pageList += `<ofd:Page ID="${id++}" BaseLoc="${loc}"/>`;
    let objects = "";
    for (let r = 0; r < rects; r += 1) {
      const x = 10 + (r % 4) * 30;
      const y = 10 + Math.floor(r / 4) * 12 + p * 4;
      objects +=
        `<ofd:PathObject ID="${id++}" Boundary="${x} ${y % 180} 26 9" Fill="true" Stroke="false">` +
        `<ofd:FillColor Value="${COLOURS[(r + p) % COLOURS.length]}"/>` +
        "<ofd:AbbreviatedData>M 0 0 L 26 0 L 26 9 L 0 9 C</ofd:AbbreviatedData></ofd:PathObject>";
    }
    if (p === missing) continue;
    entries.push([`Doc_0/${loc}`,
      `<ofd:Page ${NS}><ofd:Content><ofd:Layer ID="${id++}">${objects}</ofd:Layer></ofd:Content></ofd:Page>`]);
  }
  entries.unshift(["Doc_0/Document.xml",
    `<ofd:Document ${NS}><ofd:CommonData><ofd:MaxUnitID>${id}</ofd:MaxUnitID>` +
    "<ofd:PageArea><ofd:PhysicalBox>0 0 148 210</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData>" +
    `<ofd:Pages>${pageList}</ofd:Pages></ofd:Document>`]);
  entries.unshift(["OFD.xml",
    `<ofd:OFD ${NS} Version="1.1" DocType="OFD"><ofd:DocBody><ofd:DocInfo>` +
    (docId ? "<ofd:DocID>a1b2c3d4e5f60718293a4b5c6d7e8f90</ofd:DocID>" : "") +
    "<ofd:Title>测试文档</ofd:Title></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"]);
  return zip(entries);
}

export function writeOfd(path, options) {
  writeFileSync(path, ofdPackage(options));
}

export function writeDamaged(path) {
  writeFileSync(path, "this is not a zip archive");
}
