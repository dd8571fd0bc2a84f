// The peer reader, for comparison with zarn_probe ifc index: opens an IFC file and prints the
// number of entities, the entities per type (upper-case names, as the STEP file writes them) and
// the GlobalIds of the rooted entities, as one JSON object. A bench tool only.
//   node peer.js MODULES FILE [--open-only]
// MODULES is the node_modules folder that make bench-ifc-peer installs into the build folder.
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, file, flag] = process.argv.slice(2);
if (!modules || !file) {
  process.stderr.write('Aufruf: node peer.js <node_modules> <Datei> [--open-only]\n');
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
  process.stdout.write(JSON.stringify({
    schema: api.GetModelSchema(model),
    entities: ids.size(),
    types,
    guids,
    openMs,
  }) + '\n');
  api.CloseModel(model);
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
