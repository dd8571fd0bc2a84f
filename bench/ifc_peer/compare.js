// Sets the engine's mesh of a file beside the peer's: the GlobalId sets (the peer's without
// IfcSite and without entries of no triangle), per element the heights and plan extents (within
// 1 %), the volumes of elements without openings or booleans (within 2 %), and the model's
// extents (within 1 %). A bench tool.
//   node compare.js ENGINE_DUMP.json PEER_MESH.json TRUTH.json [FILE NAME IN TRUTH]
// ENGINE_DUMP is `zarn_probe ifc mesh F --dump`, PEER_MESH `node peer.js MODULES F --mesh`.
'use strict';
const fs = require('fs');

const [enginePath, peerPath, truthPath, name] = process.argv.slice(2);
if (!enginePath || !peerPath) {
  process.stderr.write('Aufruf: node compare.js <Netz.json> <Peer.json> [truth.json <Dateiname>]\n');
  process.exit(1);
}
const engine = JSON.parse(fs.readFileSync(enginePath, 'utf8'));
// The peer writes its own log lines ("[WEB-IFC]…") to standard output, in the JSON's way.
const peer = JSON.parse(
  fs.readFileSync(peerPath, 'utf8')
    .split('\n')
    .filter((line) => !line.startsWith('[WEB-IFC]'))
    .join('\n'),
);
// Elements whose body is a boolean result: known from the test house's truth where given.
const clipped = new Set();
if (truthPath && name) {
  const truth = JSON.parse(fs.readFileSync(truthPath, 'utf8'))[name];
  for (const m of truth ? truth.meshed : []) if (/Ost/.test(m.name)) clipped.add(m.guid);
}
const within = (a, b, share) => Math.abs(a - b) <= share * Math.max(Math.abs(b), 1e-9) + 1e-6;
// An entry the peer streams without a triangle (a face it cannot triangulate) is not a meshed
// element.
const peerGuids = Object.keys(peer.elements).filter(
  (g) => peer.elements[g].type !== 'IFCSITE' && peer.elements[g].triangles > 0);
const ours = new Map(engine.elements.map((e) => [e.g, e]));
const missing = peerGuids.filter((g) => !ours.has(g));
const extra = [...ours.keys()].filter((g) => !peer.elements[g]);
const deviations = [];
for (const g of peerGuids) {
  const e = ours.get(g);
  if (!e) continue;
  const p = peer.elements[g];
  const [lo, hi] = e.bbox;
  for (let k = 0; k < 3; ++k)
    if (!clipped.has(g) && !within(hi[k] - lo[k], p.max[k] - p.min[k], 0.01))
      deviations.push({ guid: g, name: e.n, what: ['x', 'y', 'height'][k], ours: hi[k] - lo[k], peer: p.max[k] - p.min[k] });
  if (e.o.length === 0 && !clipped.has(g) && e.t !== 'IFCRAILING' && !within(e.q[0], p.volume, 0.02))
    deviations.push({ guid: g, name: e.n, what: 'volume', ours: e.q[0], peer: p.volume });
}
const extent = (min, max) => max.map((v, k) => v - min[k]);
const ourExtent = extent(engine.bbox[0], engine.bbox[1]); // Y up: x, height, y
const peerExtent = extent(peer.min, peer.max);
const extentsOk = within(ourExtent[0], peerExtent[0], 0.01) && within(ourExtent[1], peerExtent[2], 0.01) &&
  within(ourExtent[2], peerExtent[1], 0.01);
const result = {
  elements: ours.size, peerElements: peerGuids.length, missing, extra, deviations, extentsOk,
  ok: missing.length === 0 && extra.length === 0 && deviations.length === 0 && extentsOk,
  peerMeshMs: peer.meshMs,
};
process.stdout.write(JSON.stringify(result, null, 1) + '\n');
