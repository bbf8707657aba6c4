// Opens the index page of one pedcascade run in headless Chromium and checks
// that its columns line up as the reader sees them: the RIN column of every
// entry starts at the same x, whatever accents the names before it hold, and
// dates of up to 14 columns end where those of every other entry end.
//
//   node check_index_columns.mjs OUTDIR
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';

const outDir = path.resolve(process.argv[2] ?? '.');
const prefix = process.env.PEDCASCADE_PREFIX ?? 'ped';

// In the page: where the RIN column starts on each entry, just after the
// blank that follows the link, with the entry's text; and, when both dates
// keep to their 14 columns (the rest of the line is " %5d %14s %14s"), where
// the last character of each date that is there ends.
function rinColumns() {
  return [...document.querySelectorAll('pre a[href]')].map((a) => {
    const text = a.nextSibling;
    if (!text || text.nodeType !== Node.TEXT_NODE || text.length < 2) return { entry: a.textContent, x: null };
    const range = document.createRange();
    const at = (start, end) => {
      range.setStart(text, start);
      range.setEnd(text, end);
      return range.getBoundingClientRect();
    };
    const line = text.textContent.split('\n')[0];
    const end = (from, to) => {
      const last = line.slice(from, to).trimEnd().length;
      return last === 0 ? null : at(from + last - 1, from + last).right;
    };
    const dates = line.length === 36 ? [end(7, 21), end(22, 36)] : null;
    return { entry: a.textContent + line, x: at(1, 2).left, dates };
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
  // Where the first entry with such a date has each of them end.
  const dateEnds = [0, 1].map((i) => columns.find((c) => c.dates && c.dates[i] !== null)?.dates[i]);
  let shortDates = 0;
  for (const { entry, x, dates } of columns) {
    if (x === null || Math.abs(x - first) > 0.5) {
      failures += 1;
      if (failures <= 20) console.error(`FAIL: the RIN column of "${entry}" starts at ${x}, not at ${first}`);
    }
    if (!dates) continue;
    shortDates += 1;
    for (const i of [0, 1]) {
      if (dates[i] === null || Math.abs(dates[i] - dateEnds[i]) <= 0.5) continue;
      failures += 1;
      if (failures <= 20) console.error(`FAIL: a date of "${entry}" ends at ${dates[i]}, not at ${dateEnds[i]}`);
    }
  }
  if (dateEnds.includes(undefined)) {
    console.error('FAIL: no entry has both dates of up to 14 columns');
    failures += 1;
  }
  console.log(`${outDir}: ${columns.length} index entries (${shortDates} with short dates), ${failures} out of line`);
} finally {
  await browser.close();
}
process.exit(failures === 0 ? 0 : 1);
