// The example's pages on a phone (390 px, with its viewport rules) and on a
// desktop (1280 px): the page never runs past the screen's edge, every chart
// row and index line can be scrolled into view inside the page, and the names
// of the index stay in view while it is scrolled to the dates. Also the title
// and heading of a start chart and a continuation chart. Screenshots of each
// layout go to SCREENSHOT_DIR.
//
//   node check_layouts.mjs OUTDIR SCREENSHOT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { makeChecks } from './checks.mjs';

const outDir = path.resolve(process.argv[2] ?? '.');
const shotDir = path.resolve(process.argv[3] ?? '.');
fs.mkdirSync(shotDir, { recursive: true });
const url = (name) => pathToFileURL(path.join(outDir, name)).href;

const { expect, finish } = makeChecks();

// In the page: how the page and its list fit the screen, with the list
// scrolled sideways to `scroll` ("start" or "end").
function fit(scroll) {
  const list = document.querySelector('pre');
  list.scrollLeft = scroll === 'end' ? list.scrollWidth : 0;
  const text = document.createRange();
  text.selectNodeContents(list);
  const all = text.getBoundingClientRect();
  const box = list.getBoundingClientRect();
  const name = list.querySelector('a[href]');
  const nameBox = name?.getBoundingClientRect();
  const atName = nameBox && document.elementFromPoint(nameBox.left + nameBox.width / 2, nameBox.top + nameBox.height / 2);
  return {
    width: innerWidth,
    pageWidth: document.documentElement.scrollWidth,
    listLeft: box.left, listRight: box.right, textLeft: all.left, textRight: all.right,
    nameShown: Boolean(nameBox && nameBox.left >= 0 && nameBox.right <= innerWidth && name.contains(atName)),
  };
}

const pages = [
  { name: 'ped_ndx.html', shot: 'index', isIndex: true },
  { name: 'ped_001.html', shot: 'chart', title: 'Chart 1: Margaret Ellen Hartwell' },
  { name: 'ped_005.html', title: 'Chart 5: Rebecca Sayre' },
];
const shots = [];
const browser = await launchBrowser();
try {
  for (const width of [390, 1280]) {
    const phone = width < 600;
    const context = await browser.newContext({ viewport: { width, height: phone ? 844 : 900 }, isMobile: phone, hasTouch: phone });
    const page = await context.newPage();
    for (const p of pages) {
      await page.goto(url(p.name));
      const where = `${p.name} at ${width} px`;
      for (const scroll of ['start', 'end']) {
        const f = await page.evaluate(fit, scroll);
        expect(f.width === width, `${where}: the page is laid out ${f.width} px wide (no viewport rule?)`);
        expect(f.pageWidth <= width, `${where}: the page is ${f.pageWidth} px wide, past the screen`);
        expect(f.listLeft >= 0 && f.listRight <= width, `${where}: the list lies at ${f.listLeft} to ${f.listRight}`);
        // Scrolled to its start the lines begin in view; scrolled to its end they end in view.
        if (scroll === 'start') expect(f.textLeft >= f.listLeft - 0.5, `${where}: the lines begin left of the list`);
        if (scroll === 'end') expect(f.textRight <= f.listRight + 0.5, `${where}: the lines end at ${f.textRight}, past the list's ${f.listRight}`);
        if (p.isIndex) expect(f.nameShown, `${where}, scrolled to the ${scroll}: the first name is not in view`);
        if (p.shot && (scroll === 'start' || phone)) {
          const file = path.join(shotDir, `${p.shot}-${width}${scroll === 'end' ? '-scrolled' : ''}.png`);
          await page.screenshot({ path: file });
          shots.push(file);
        }
      }
      if (p.title) {
        expect(await page.title() === p.title, `${where}: the title is "${await page.title()}", not "${p.title}"`);
        const heading = await page.evaluate(() => {
          const h = document.querySelector('h1');
          return h && { text: h.textContent, aboveChart: h.compareDocumentPosition(document.querySelector('pre')) === Node.DOCUMENT_POSITION_FOLLOWING };
        });
        expect(heading?.text === p.title && heading.aboveChart, `${where}: the heading above the chart is "${heading?.text}", not "${p.title}"`);
      }
    }
    await context.close();
  }
} finally {
  await browser.close();
}
console.log(`screenshots:\n  ${shots.join('\n  ')}`);
finish('layouts at 390 and 1280 px');
