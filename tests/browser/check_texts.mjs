// Opens every page of one pedcascade run in headless Chromium and checks what
// a reader sees on them: each text given is shown on some page, and no page
// shows a calendar escape of the GEDCOM file ("@#D").
//
//   node check_texts.mjs OUTDIR TEXT...
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';

const outDir = path.resolve(process.argv[2] ?? '.');
const wanted = process.argv.slice(3);
const pages = fs.readdirSync(outDir).filter((n) => n.endsWith('.html')).sort();

const browser = await launchBrowser();
let failures = 0;
try {
  const page = await browser.newPage();
  const seen = new Set();
  for (const name of pages) {
    await page.goto(pathToFileURL(path.join(outDir, name)).href);
    const shown = await page.evaluate(() => document.body.innerText);
    if (shown.includes('@#D')) {
      failures += 1;
      console.error(`FAIL: ${name} shows a calendar escape: ${shown.slice(shown.indexOf('@#D') - 20, shown.indexOf('@#D') + 30)}`);
    }
    for (const text of wanted) {
      if (shown.includes(text)) seen.add(text);
    }
  }
  for (const text of wanted) {
    if (!seen.has(text)) {
      failures += 1;
      console.error(`FAIL: no page shows "${text}"`);
    }
  }
  console.log(`${outDir}: ${pages.length} pages, ${wanted.length} texts looked for, ${failures} failures`);
} finally {
  await browser.close();
}
process.exit(failures === 0 ? 0 : 1);
