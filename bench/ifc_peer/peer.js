// The peer reader, for comparison with zarn_probe ifc index: opens an IFC file and prints the
// number of entities, the entities per type (upper-case names, as the STEP file writes them) and
// the GlobalIds of the rooted entities, as one JSON object; with --structure also the storeys,
// the spaces and the contained elements followed by their parts, as the peer reads them. A bench
// tool only.
//   node peer.js MODULES FILE [--open-only | --structure]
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

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
