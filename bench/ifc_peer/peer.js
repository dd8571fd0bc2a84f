// The peer reader, for comparison with zarn_probe ifc index: opens an IFC file and prints the
// number of entities, the entities per type (upper-case names, as the STEP file writes them) and
// the GlobalIds of the rooted entities, as one JSON object; with --structure also the storeys,
// the spaces and the contained elements followed by their parts, as the peer reads them. A bench
// tool only. With --mesh it meshes every product instead (StreamAllMeshes with the flat
// transformation of each placed geometry) and prints, per GlobalId, the extents in model metres
// (Z up) and the enclosed volume, the model's extents and the time taken.
//   node peer.js MODULES FILE [--open-only | --structure | --mesh]
// MODULES is the node_modules folder that make bench-ifc-peer installs into the build folder.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, file, flag] = process.argv.slice(2);
if (!modules || !file) {
  process.stderr.write('Aufruf: node peer.js <node_modules> <Datei> [--open-only]\n');
  process.exit(1);
}
if (!fs.existsSync(file)) {
  process.stderr.write(`Die Datei ${file} fehlt.\n`);
  process.exit(1);
}
const WebIFC = require(path.join(path.resolve(modules), 'web-ifc', 'web-ifc-api-node.js'));

async function main() {
  const api = new WebIFC.IfcAPI();
  api.SetWasmPath(path.join(path.resolve(modules), 'web-ifc') + path.sep, true);
  await api.Init();
  const bytes = new Uint8Array(fs.readFileSync(file));
  const started = process.hrtime.bigint();
  const model = api.OpenModel(bytes, { COORDINATE_TO_ORIGIN: false });
  const openMs = Number(process.hrtime.bigint() - started) / 1e6;
  if (flag === '--mesh') {
    process.stdout.write(JSON.stringify(Object.assign({ openMs }, meshes(api, model))) + '\n');
    api.CloseModel(model);
    return;
  }
  if (flag === '--open-only') {
    process.stdout.write(JSON.stringify({ openMs }) + '\n');
    api.CloseModel(model);
    return;
  }
  const types = {};
  const ids = api.GetAllLines(model);
  for (let i = 0; i < ids.size(); ++i) {
    const id = ids.get(i);
    const name = api.GetNameFromTypeCode(api.GetLineType(model, id)).toUpperCase();
    types[name] = (types[name] || 0) + 1;
  }
  const guids = [];
  for (let i = 0; i < ids.size(); ++i) {
    const line = api.GetLine(model, ids.get(i));
    if (line && line.GlobalId && typeof line.GlobalId.value === 'string') guids.push(line.GlobalId.value);
  }
  const result = { schema: api.GetModelSchema(model), entities: ids.size(), types, guids, openMs };
  if (flag === '--structure') Object.assign(result, structure(api, model));
  process.stdout.write(JSON.stringify(result) + '\n');
  api.CloseModel(model);
}

function value(field) {
  return field && field.value !== undefined ? field.value : null;
}

function idsOf(api, model, type) {
  const ids = api.GetLineIDsWithType(model, type);
  const list = [];
  for (let i = 0; i < ids.size(); ++i) list.push(ids.get(i));
  return list.sort((a, b) => a - b);
}

// Storeys, spaces and the elements in containment order, each followed by its parts.
function structure(api, model) {
  const line = (id) => api.GetLine(model, id);
  const storeys = idsOf(api, model, WebIFC.IFCBUILDINGSTOREY).map((id) => {
    const s = line(id);
    return { guid: value(s.GlobalId), name: value(s.Name), longName: value(s.LongName), elevation: value(s.Elevation) };
  });
  const spaces = idsOf(api, model, WebIFC.IFCSPACE).map((id) => {
    const s = line(id);
    return { guid: value(s.GlobalId), number: value(s.Name), name: value(s.LongName) };
  });
  const children = new Map();
  for (const id of idsOf(api, model, WebIFC.IFCRELAGGREGATES)) {
    const r = line(id);
    const whole = value(r.RelatingObject);
    for (const part of r.RelatedObjects || []) {
      if (!children.has(whole)) children.set(whole, []);
      children.get(whole).push(value(part));
    }
  }
  const order = [];
  const seen = new Set();
  for (const id of idsOf(api, model, WebIFC.IFCRELCONTAINEDINSPATIALSTRUCTURE))
    for (const element of line(id).RelatedElements || []) {
      if (!seen.has(value(element))) order.push(value(element));
      seen.add(value(element));
    }
  const skipped = new Set(['IFCOPENINGELEMENT', 'IFCOPENINGSTANDARDCASE', 'IFCSPACE', 'IFCBUILDINGSTOREY',
    'IFCBUILDING', 'IFCSITE', 'IFCPROJECT', 'IFCVIRTUALELEMENT', 'IFCANNOTATION', 'IFCGRID', 'IFCZONE']);
  const elements = [];
  const visited = new Set();
  const visit = (id, depth) => {
    if (visited.has(id) || depth >= 7) return;
    visited.add(id);
    const type = api.GetNameFromTypeCode(api.GetLineType(model, id)).toUpperCase();
    if (skipped.has(type)) return;
    const e = line(id);
    elements.push({ guid: value(e.GlobalId), type, name: value(e.Name) });
    for (const child of children.get(id) || []) visit(child, depth + 1);
  };
  for (const id of order) visit(id, 0);
  return { storeys, spaces, elements };
}

// Every product's triangles through the flat transformation of its placed geometries. The peer
// works in a Y-up frame: a point (X, Y, Z) of it is the model point (X, -Z, Y).
function meshes(api, model) {
  const started = process.hrtime.bigint();
  const elements = {};
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  let triangles = 0;
  api.StreamAllMeshes(model, (flat) => {
    const line = api.GetLine(model, flat.expressID);
    const guid = line && line.GlobalId ? line.GlobalId.value : String(flat.expressID);
    const e = elements[guid] || (elements[guid] = {
      type: api.GetNameFromTypeCode(api.GetLineType(model, flat.expressID)).toUpperCase(),
      min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity], volume: 0, triangles: 0 });
    for (let g = 0; g < flat.geometries.size(); ++g) {
      const placed = flat.geometries.get(g);
      const geometry = api.GetGeometry(model, placed.geometryExpressID);
      const v = api.GetVertexArray(geometry.GetVertexData(), geometry.GetVertexDataSize());
      const ix = api.GetIndexArray(geometry.GetIndexData(), geometry.GetIndexDataSize());
      const m = placed.flatTransformation; // column-major 4 x 4
      const at = (i) => {
        const x = v[6 * i], y = v[6 * i + 1], z = v[6 * i + 2];
        const X = m[0] * x + m[4] * y + m[8] * z + m[12];
        const Y = m[1] * x + m[5] * y + m[9] * z + m[13];
        const Z = m[2] * x + m[6] * y + m[10] * z + m[14];
        return [X, -Z, Y];
      };
      for (let t = 0; t + 2 < ix.length; t += 3) {
        const a = at(ix[t]), b = at(ix[t + 1]), c = at(ix[t + 2]);
        for (const p of [a, b, c])
          for (let k = 0; k < 3; ++k) {
            e.min[k] = Math.min(e.min[k], p[k]); e.max[k] = Math.max(e.max[k], p[k]);
            lo[k] = Math.min(lo[k], p[k]); hi[k] = Math.max(hi[k], p[k]);
          }
        e.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
          a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
        ++e.triangles;
        ++triangles;
      }
      if (geometry.delete) geometry.delete();
    }
  });
  for (const e of Object.values(elements)) e.volume = Math.abs(e.volume);
  const meshMs = Number(process.hrtime.bigint() - started) / 1e6;
  return { meshMs, elements, triangles, min: lo, max: hi };
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
