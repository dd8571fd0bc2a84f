// The peer DXF parsers, for comparison with zarn_probe cad scene: prints, as one JSON object, the
// entities per type and the layer names as dxf-parser reads them and the bounding box of the
// polylines dxf makes of the drawing. With --parse-only it only parses the file with dxf-parser
// (the peer's side of the timing in compare.sh). A bench tool only.
//   node peer.js MODULES FILE [--parse-only]
// MODULES is the node_modules folder that make bench-cad-peer installs into the build folder.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, file, flag] = process.argv.slice(2);
if (!modules || !file) {
  process.stderr.write('Aufruf: node peer.js <node_modules> <Datei> [--parse-only]\n');
  process.exit(1);
}
if (!fs.existsSync(file)) {
  process.stderr.write(`Die Datei ${file} fehlt.\n`);
  process.exit(1);
}
const DxfParser = require(path.join(path.resolve(modules), 'dxf-parser'));
// Drawings before AC1021 are stored in a code page, mostly Windows-1252, later ones in UTF-8.
const bytes = fs.readFileSync(file);
let text;
try {
  text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
} catch (e) {
  text = bytes.toString('latin1');
}
const started = process.hrtime.bigint();
const parsed = new DxfParser().parseSync(text);
const parseMs = Number(process.hrtime.bigint() - started) / 1e6;
if (flag === '--parse-only') {
  process.stdout.write(JSON.stringify({ parseMs, entities: parsed.entities.length }) + '\n');
  process.exit(0);
}
const types = {};
for (const e of parsed.entities) types[e.type] = (types[e.type] || 0) + 1;
const layerTable = parsed.tables && parsed.tables.layer ? parsed.tables.layer.layers : {};
const layers = Object.keys(layerTable || {});
const { Helper } = require(path.join(path.resolve(modules), 'dxf'));
const { bbox, polylines } = new Helper(text).toPolylines();
const box = polylines.length > 0 ? { min: [bbox.min.x, bbox.min.y], max: [bbox.max.x, bbox.max.y] } : null;
process.stdout.write(
  JSON.stringify({ parseMs, entities: parsed.entities.length, types, layers, polylines: polylines.length, bbox: box }) +
    '\n');
