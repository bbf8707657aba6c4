// Opens the index page of one pedcascade run in headless Chromium and checks
// that its columns line up as the reader sees them: the RIN column of every
// entry starts at the same x, whatever accents the names before it hold.
//
//   node check_index_columns.mjs OUTDIR
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';

const outDir = path.resolve(process.argv[2] ?? '.');
const prefix = process.env.PEDCASCADE_PREFIX ?? 'ped';

// In the page: where the RIN column starts on each entry, just after the
// blank that follows the link, with the entry's text.
function rinColumns() {
  return [...document.querySelectorAll('pre a[href]')].map((a) => {
    const text = a.nextSibling;
    if (!text || text.nodeType !== Node.TEXT_NODE || text.length < 2) return { entry: a.textContent, x: null };
    const range = document.createRange();
    range.setStart(text, 1);
    range.setEnd(text, 2);
    return { entry: a.textContent + text.textContent.split('\n')[0], x: range.getBoundingClientRect().left };
  });
}

const browser = await launchBrowser();
let failures = 0;
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(pathToFileURL(path.join(outDir, `${prefix}_ndx.html`)).href);
  const columns = await page.evaluate(rinColumns);
  if (columns.length === 0) {
    console.error('FAIL: the index page has no entries');
    failures += 1;
  }
  const first = columns[0]?.x;
  for (const { entry, x } of columns) {
    if (x === null || Math.abs(x - first) > 0.5) {
      failures += 1;
      if (failures <= 20) console.error(`FAIL: the RIN column of "${entry}" starts at ${x}, not at ${first}`);
    }
  }
  console.log(`${outDir}: ${columns.length} index entries, ${failures} out of line`);
} finally {
  await browser.close();
}
process.exit(failures === 0 ? 0 : 1);
