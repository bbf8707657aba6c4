// The search on a large index page (70,215 entries): each query shows the
// entries it should, also far down the list and after a jump to a letter; and
// the time from a keystroke's input to the next frame, printed (not a test:
// the machine's load decides it).
//
//   node check_large_index.mjs OUTDIR
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { makeChecks } from './checks.mjs';
import { entriesFound, indexEntries } from './index_entries.mjs';

const outDir = path.resolve(process.argv[2] ?? '.');
const file = path.join(outDir, 'ped_ndx.html');
const entries = indexEntries(file);

const { expect, finish } = makeChecks();

// Each query after the one before it, as if typed or deleted: from many
// entries to few and back, and to none.
const queries = ['h', 'ha', 'hart', 'hartwell', 'hartwell j', 'hartwell', 'a', 'e', '', 'zzz', '', 'pierson mary', 'p', ''];

// In the page: the query typed into the box, and the time from its input
// event to the frame after it.
function timeQuery(query) {
  const box = document.querySelector('#find input');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  return frame().then(() => {
    const start = performance.now();
    box.value = query;
    box.dispatchEvent(new Event('input'));
    return frame().then(() => performance.now() - start);
  });
}

// In the page: the names of the entries the reader sees, top to bottom,
// after the view has settled (the entries under the points of a column).
async function namesInView() {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  await frame();
  await frame();
  const x = document.querySelector('pre').getBoundingClientRect().left + 4;
  const names = [];
  for (let y = 0; y < innerHeight; y += 4) {
    const link = document.elementFromPoint(x, y)?.closest('pre a[href]');
    const name = link?.textContent.trimEnd();
    if (name && names[names.length - 1] !== name) names.push(name);
  }
  return names;
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const loadStart = Date.now();
  await page.goto(pathToFileURL(file).href);
  const loaded = Date.now() - loadStart;
  // The times first, with nothing else done to the page between the queries.
  const times = [];
  for (let round = 0; round < 3; round += 1) {
    for (const query of queries) times.push({ query, ms: await page.evaluate(timeQuery, query) });
  }
  for (const query of queries) {
    await page.evaluate(timeQuery, query);
    const found = entriesFound(entries, query);
    const count = await page.textContent('#find output');
    const wanted = query ? `${found.length} of ${entries.length} names` : `${entries.length} names`;
    expect(count === wanted, `"${query}": the count says "${count}", not "${wanted}"`);
    // The top and the end of the list show what the query finds.
    for (const where of ['top', 'end']) {
      await page.evaluate((end) => scrollTo(0, end ? document.documentElement.scrollHeight : 0), where === 'end');
      const names = await page.evaluate(namesInView);
      const allowed = new Set(found.map((e) => e.name));
      expect(names.length > 0 || found.length === 0, `"${query}": nothing in view at the ${where}`);
      expect(names.every((n) => allowed.has(n)), `"${query}": at the ${where}, ${names.find((n) => !allowed.has(n))} is shown`);
      const edge = where === 'top' ? found[0]?.name : found[found.length - 1]?.name;
      expect(found.length === 0 || names.includes(edge), `"${query}": "${edge}" is not in view at the ${where}`);
    }
  }
  // A letter far down during a search: the whole list again, at the letter.
  await page.evaluate(timeQuery, 'hartwell j');
  const letters = page.locator('#find nav a');
  const lastLetter = await letters.last().textContent();
  await letters.last().click();
  const first = entries.find((e) => e.name.startsWith(lastLetter));
  const landed = await page.evaluate(namesInView);
  expect(first && landed.includes(first.name), `the last letter does not lead to "${first?.name}" (in view: ${landed[0]})`);
  // And a search right after it, there and at the end.
  for (const where of ['here', 'end']) {
    await page.evaluate(timeQuery, 'william');
    if (where === 'end') await page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight));
    const names = await page.evaluate(namesInView);
    expect(names.length > 0 && names.every((n) => n.toLowerCase().includes('william')),
      `"william" after a letter, ${where}: ${names.find((n) => !n.toLowerCase().includes('william')) ?? 'nothing'} is shown`);
  }

  if (process.env.SHOW_TIMES) console.log(times.map((t) => `${t.query}:${t.ms.toFixed(0)}`).join(" "));
  const ms = times.map((t) => t.ms).sort((a, b) => a - b);
  const worst = times.reduce((a, b) => (b.ms > a.ms ? b : a));
  console.log(`${entries.length} entries, page loaded in ${loaded} ms; filtering, input to next frame over ` +
    `${ms.length} queries: median ${ms[ms.length >> 1].toFixed(1)} ms, worst ${worst.ms.toFixed(1)} ms ("${worst.query}")`);
} finally {
  await browser.close();
}
finish(`${outDir}: large index`);
