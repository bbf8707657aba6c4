// Opens the pages of one pedcascade run in headless Chromium and follows their
// links: a sample of the index entries and every continuation link of the
// start chart. Each must land on an existing anchor of the right page, next to
// the right person.
//
//   node check_pages.mjs OUTDIR [SCREENSHOT_DIR]
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const outDir = path.resolve(process.argv[2] ?? '.');
const shotDir = process.argv[3] ? path.resolve(process.argv[3]) : null;
const prefix = process.env.PEDCASCADE_PREFIX ?? 'ped';

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch { /* try the next name */ }
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

let failures = 0;
let checks = 0;
function expect(ok, message) {
  checks += 1;
  if (!ok) {
    failures += 1;
    console.error(`FAIL: ${message}`);
  }
}

// The two rows that follow the anchor: the rest of the anchor row and the name row.
async function rowsAfterAnchor(page, name) {
  return page.evaluate((anchorName) => {
    const anchor = document.getElementsByName(anchorName)[0];
    if (!anchor) return null;
    let text = '';
    for (let node = anchor.nextSibling; node && text.split('\n').length < 3; node = node.nextSibling) {
      text += node.textContent;
    }
    const rows = text.split('\n');
    return { anchorRow: rows[0], nameRow: rows[1] ?? '' };
  }, name);
}

async function landsOn(page, href, from) {
  const url = new URL(href, from);
  await page.goto(url.href);
  const fragment = url.hash.slice(1);
  const rows = await rowsAfterAnchor(page, fragment);
  expect(rows !== null, `${href} (from ${path.basename(from.pathname)}): no anchor ${fragment} on ${url.pathname}`);
  return rows;
}

const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
  const indexUrl = pathToFileURL(path.join(outDir, `${prefix}_ndx.html`));
  const startUrl = pathToFileURL(path.join(outDir, `${prefix}_001.html`));

  // Index entries: a sample spread over the whole page, first and last included.
  await page.goto(indexUrl.href);
  const entries = await page.$$eval('pre a[href]', (links) =>
    links.map((a) => ({ href: a.getAttribute('href'), text: a.textContent })));
  expect(entries.length > 0, 'the index page has no entries');
  const step = Math.max(1, Math.floor(entries.length / 40));
  const sample = entries.filter((_, i) => i % step === 0 || i === entries.length - 1);
  for (const entry of sample) {
    const rows = await landsOn(page, entry.href, indexUrl);
    const surname = entry.text.trim().split(/\s+/)[0];
    if (rows && surname) {
      expect(rows.nameRow.includes(surname.slice(0, 30)),
        `${entry.href}: "${surname}" is not on the row after the anchor: "${rows.nameRow.trim()}"`);
    }
  }
  if (shotDir) {
    await page.goto(indexUrl.href);
    await page.screenshot({ path: path.join(shotDir, 'index-page.png') });
  }

  // Every continuation link of the start chart leads to person 1 of its chart.
  await page.goto(startUrl.href);
  if (shotDir) await page.screenshot({ path: path.join(shotDir, 'chart-page.png'), fullPage: true });
  const continuations = await page.$$eval('pre a[href]', (links) =>
    links.filter((a) => a.textContent.endsWith(' ->'))
      .map((a) => ({ href: a.getAttribute('href'), text: a.textContent.slice(0, -3) })));
  for (const link of continuations) {
    expect(link.href.endsWith('#p01n01'), `${link.href}: a continuation link must name anchor p01n01`);
    const rows = await landsOn(page, link.href, startUrl);
    if (rows) {
      const name = link.text.trim().slice(0, 36).trim();
      expect(rows.nameRow.trim().startsWith(name),
        `${link.href}: person 1 is "${rows.nameRow.trim()}", the link says "${name}"`);
    }
  }
  console.log(`browser: ${sample.length} index links and ${continuations.length} continuation links followed`);
} finally {
  await browser.close();
}
console.log(`${checks - failures} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
