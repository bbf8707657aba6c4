// Opens the pages of one pedcascade run in headless Chromium and follows their
// links the way a reader does.
//  - Clicks: a sample of the index entries and every continuation link of the
//    start chart. Each must land on the linked page, on an existing anchor that
//    the browser scrolled into view, next to the person named.
//  - Walk: from the start chart through every continuation link, every chart
//    page is reached; each is titled and headed with its number and person 1;
//    on each, every link names a written page and an anchor on
//    it, every continuation link leads to a chart whose person 1 is the person
//    linked, and every cross reference to a position showing the same person.
//
//   node check_pages.mjs OUTDIR [SCREENSHOT_DIR]
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { makeChecks } from './checks.mjs';

const outDir = path.resolve(process.argv[2] ?? '.');
const shotDir = process.argv[3] ? path.resolve(process.argv[3]) : null;
const prefix = process.env.PEDCASCADE_PREFIX ?? 'ped';
const startChart = process.env.PEDCASCADE_START ?? '001';

const { expect, finish } = makeChecks(40);

// A name as a row shows it: without the pedigree lines before it and the arrow of a link.
const bareName = (row) => row.replace(/^[ |_]*/, '').replace(/ ->$/, '').trimEnd();
const sameName = (a, b) => a === b || (a.length > 0 && b.length > 0 && (a.startsWith(b) || b.startsWith(a)));
const pageOf = (url) => decodeURIComponent(new URL(url).pathname);

// In the page: for every anchor, the row below it (the name row of its
// position) and whether the browser has it in view.
function readAnchors() {
  const rows = {};
  for (const anchor of document.querySelectorAll('a[name]')) {
    let text = '';
    for (let node = anchor.nextSibling; node && text.split('\n').length < 3; node = node.nextSibling) {
      text += node.textContent;
    }
    const top = anchor.getBoundingClientRect().top;
    rows[anchor.getAttribute('name')] = { nameRow: text.split('\n')[1] ?? '', inView: top >= 0 && top < innerHeight };
  }
  return rows;
}

// In the page: every link, with the name row of the position a cross reference stands for.
function readLinks() {
  return [...document.querySelectorAll('a[href]')].map((a) => {
    let before = '';
    for (let node = a.previousSibling; node && before.split('\n').length < 5; node = node.previousSibling) {
      before = node.textContent + before;
    }
    const lines = before.split('\n');
    return { href: a.href, text: a.textContent, inChart: a.closest('pre') !== null, rowAbove3: lines[lines.length - 4] ?? '' };
  });
}

// Opens a page; a page that cannot be opened is a failure, and the check goes on.
async function visit(page, url) {
  try {
    await page.goto(url);
    return true;
  } catch (error) {
    expect(false, `cannot open ${url}: ${error.message.split('\n')[0]}`);
    return false;
  }
}

// Clicks the link and waits for the page it leads to.
async function click(page, locator, href) {
  try {
    await Promise.all([page.waitForURL(href, { timeout: 10000 }), locator.click()]);
    return true;
  } catch (error) {
    expect(false, `the click on ${href} did not land there: ${error.message.split('\n')[0]}`);
    return false;
  }
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  const indexUrl = pathToFileURL(path.join(outDir, `${prefix}_ndx.html`)).href;
  const startUrl = pathToFileURL(path.join(outDir, `${prefix}_${startChart}.html`)).href;

  // Clicks on a sample of index entries spread over the whole page, first and last included.
  await page.goto(indexUrl);
  const entries = await page.$$eval('pre a[href]', (links) => links.map((a) => ({ href: a.href, text: a.textContent })));
  expect(entries.length > 0, 'the index page has no entries');
  const step = Math.max(1, Math.floor(entries.length / 30));
  const sample = [...entries.keys()].filter((i) => i % step === 0 || i === entries.length - 1);
  for (const i of sample) {
    if (!await visit(page, indexUrl) || !await click(page, page.locator('pre a[href]').nth(i), entries[i].href)) continue;
    const fragment = new URL(entries[i].href).hash.slice(1);
    const row = (await page.evaluate(readAnchors))[fragment];
    expect(row !== undefined, `${entries[i].href}: no anchor ${fragment} there`);
    if (!row) continue;
    expect(row.inView, `${entries[i].href}: the anchor is not scrolled into view`);
    // The surname comes first in the index and last on the chart, unless the 36 columns cut it off there.
    const words = entries[i].text.trim().split(/\s+/);
    const name = bareName(row.nameRow);
    const found = name.length < 36 ? row.nameRow.includes(words[0]) : words.some((w) => name.includes(w.slice(0, 3)));
    expect(found, `${entries[i].href}: "${entries[i].text.trim()}" is not on "${row.nameRow.trim()}"`);
  }
  if (shotDir) {
    await page.goto(indexUrl);
    await page.screenshot({ path: path.join(shotDir, 'index-page.png') });
  }

  // Clicks on every continuation link of the start chart.
  await page.goto(startUrl);
  const startLinks = (await page.evaluate(readLinks)).filter((l) => l.inChart && l.text.endsWith(' ->'));
  for (const link of startLinks) {
    const locator = page.locator('pre a[href]', { hasText: link.text }).first();
    if (!await visit(page, startUrl) || !await click(page, locator, link.href)) continue;
    const row = (await page.evaluate(readAnchors)).p01n01;
    expect(row && row.inView, `${link.href}: person 1 not in view after the click`);
    if (row) expect(sameName(bareName(row.nameRow), bareName(link.text)), `${link.href}: person 1 is "${row.nameRow.trim()}", the link says "${link.text}"`);
  }
  if (shotDir) {
    await page.setViewportSize({ width: 760, height: 900 });
    await page.goto(startUrl);
    await page.screenshot({ path: path.join(shotDir, 'chart-page.png'), fullPage: true });
    await page.setViewportSize({ width: 1000, height: 900 });
  }

  // The walk through the cascade.
  const anchors = new Map();  // page path -> anchor name -> row
  const links = new Map();    // page path -> links
  const queue = [startUrl];
  for (let at = 0; at < queue.length; at += 1) {
    if (!await visit(page, queue[at])) continue;
    const here = pageOf(queue[at]);
    anchors.set(here, await page.evaluate(readAnchors));
    // The title and the heading name the chart and its person 1.
    const number = Number(/_(-?\d+)\.html$/.exec(here)[1]);
    const person = bareName(anchors.get(here).p01n01?.nameRow ?? '');
    const title = await page.title();
    const heading = await page.evaluate(() => document.querySelector('h1')?.textContent);
    expect(title === `Chart ${number}${person ? ': ' + person : ''}` && heading === title,
      `${path.basename(here)}: the title is "${title}" and the heading "${heading}", person 1 "${person}"`);
    links.set(here, await page.evaluate(readLinks));
    for (const link of links.get(here)) {
      const target = link.href.split('#')[0];
      if (link.inChart && link.text.endsWith(' ->') && !queue.includes(target)) queue.push(target);
    }
  }
  const written = fs.readdirSync(outDir).filter((n) => n.startsWith(`${prefix}_`) && n.endsWith('.html'));
  const chartPages = written.filter((n) => n !== `${prefix}_ndx.html`);
  expect(queue.length === chartPages.length, `${queue.length} chart pages reached from the start chart, ${chartPages.length} written`);
  let continuations = 0;
  let crossReferences = 0;
  for (const [from, list] of links) {
    for (const link of list) {
      const target = pageOf(link.href);
      const fragment = new URL(link.href).hash.slice(1);
      expect(written.includes(path.basename(target)) && path.dirname(target) === outDir,
        `${path.basename(from)}: ${link.href} is not a written page`);
      if (!fragment || !anchors.has(target)) continue;
      const row = anchors.get(target)[fragment];
      expect(row !== undefined, `${path.basename(from)}: no anchor ${fragment} on ${path.basename(target)}`);
      if (!row || !link.inChart) continue;
      if (link.text.endsWith(' ->')) {
        continuations += 1;
        expect(fragment === 'p01n01' && sameName(bareName(row.nameRow), bareName(link.text)),
          `${path.basename(from)}: "${link.text}" leads to "${row.nameRow.trim()}"`);
      } else if (/^as no\. \d+ on chart no\. \d+$/.test(link.text)) {
        crossReferences += 1;
        expect(sameName(bareName(row.nameRow), bareName(link.rowAbove3)),
          `${path.basename(from)}: "${bareName(link.rowAbove3)}" refers to "${row.nameRow.trim()}"`);
      }
    }
  }
  console.log(`browser: ${sample.length} index entries and ${startLinks.length} continuation links clicked; ` +
    `${queue.length} pages walked, ${continuations} continuation links and ${crossReferences} cross references followed`);
} finally {
  await browser.close();
}
finish('');
