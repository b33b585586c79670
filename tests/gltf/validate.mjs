// Runs the glTF validator over one .glb or .gltf and fails on any error or warning.
// Informational messages and hints are printed but allowed.
//
// usage: node validate.mjs FILE.glb|FILE.gltf
import fs from 'node:fs';
import validator from 'gltf-validator';

const path = process.argv[2];
const bytes = new Uint8Array(fs.readFileSync(path));
const options = { uri: path, maxIssues: 0, format: path.toLowerCase().endsWith('.glb') ? 'glb' : 'gltf' };
const report = await validator.validateBytes(bytes, options);
const { numErrors, numWarnings, numInfos, numHints, messages } = report.issues;
for (const m of messages)
  console.log(`${['error', 'warning', 'info', 'hint'][m.severity]} ${m.code} ${m.pointer ?? ''}: ${m.message}`);
console.log(`${path}: ${numErrors} errors, ${numWarnings} warnings, ${numInfos} infos, ${numHints} hints` +
  ` (validator ${report.validatorVersion})`);
process.exit(numErrors === 0 && numWarnings === 0 ? 0 : 1);
