// The search box and the letter bar that the example frames' script puts on
// the index page, checked on the index of a tree full of accents: each letter
// leads to the first entry of its letter, in view below the bar; a search
// typed without accents or in other letter case finds the accented names; and
// without script the page is the plain list.
//
//   node check_index_search.mjs OUTDIR
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { makeChecks } from './checks.mjs';
import { entriesFound, fold, indexEntries, shownNames } from './index_entries.mjs';

const outDir = path.resolve(process.argv[2] ?? '.');
const file = path.join(outDir, 'ped_ndx.html');
const url = pathToFileURL(file).href;
const entries = indexEntries(file);

const { expect, finish } = makeChecks();
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// Queries with names they must find (the accented ones typed without accents).
const searches = [
  { query: 'medicis', mustFind: ['de MÉDICIS Catherine'] },
  { query: 'FRANCOIS', mustFind: ['CAPET François', 'de MONTFORT François'] },
  { query: 'françois capet', mustFind: ['CAPET François'] },
  { query: 'orleans marg', mustFind: ["d' ORLÉANS Marguerite"] },
  { query: 'therese', mustFind: ['HABSBOURG Marie-Thérèse'] },
  { query: 'no such name', mustFind: [] },
  { query: '', mustFind: entries.map((e) => e.name) },
];

const browser = await launchBrowser();
try {
  // Without script: the list as the program wrote it, and nothing else.
  const plain = await (await browser.newContext({ javaScriptEnabled: false })).newPage();
  await plain.goto(url);
  expect(await plain.$('#find') === null, 'without script the page has a search bar');
  const plainNames = await plain.$$eval('pre a[href]', (links) => links.map((a) => a.textContent.trimEnd()));
  expect(same(plainNames, entries.map((e) => e.name)), 'without script the list is not the entries of the file');

  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url);

  // The letter bar: one link per initial letter, in the order of the index.
  const initials = [];
  for (const { name } of entries) {
    const letter = [...fold(name)][0];
    if (/\p{L}/u.test(letter) && !initials.includes(letter)) initials.push(letter);
  }
  const bar = await page.$$eval('#find nav a', (links) => links.map((a) => a.textContent));
  expect(same(bar, initials.map((l) => l.toUpperCase())), `the letters are ${bar.join(' ')}, not ${initials.join(' ')}`);
  for (let i = 0; i < bar.length; i += 1) {
    await page.locator('#find nav a').nth(i).click();
    const landed = await page.evaluate(() => {
      const target = document.getElementById(decodeURIComponent(location.hash.slice(1)));
      const line = target?.getBoundingClientRect();
      return target && { name: target.querySelector('a').textContent.trimEnd(), top: line.top, bottom: line.bottom,
        barBottom: document.getElementById('find').getBoundingClientRect().bottom };
    });
    const first = entries.find((e) => [...fold(e.name)][0] === initials[i]);
    expect(landed && landed.name === first?.name, `letter ${bar[i]} leads to "${landed?.name}", not to "${first?.name}"`);
    if (landed) {
      expect(landed.top >= landed.barBottom - 1 && landed.bottom <= 700,
        `letter ${bar[i]}: the entry is not in view below the bar (${landed.top} to ${landed.bottom}, bar ends at ${landed.barBottom})`);
    }
  }

  // The search, as typed.
  const box = page.locator('#find input');
  for (const { query, mustFind } of searches) {
    await box.fill(query);
    const expected = entriesFound(entries, query).map((e) => e.name);
    const shown = await shownNames(page);
    expect(same(shown, expected), `"${query}" shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
    for (const name of mustFind) expect(shown.includes(name), `"${query}" does not find "${name}"`);
    const count = await page.textContent('#find output');
    const wanted = query ? `${expected.length} of ${entries.length} names` : `${entries.length} names`;
    expect(count === wanted, `"${query}": the count says "${count}", not "${wanted}"`);
  }

  // A letter during a search shows the whole list again, at that letter.
  await box.fill('medicis');
  await page.locator('#find nav a').first().click();
  expect(await box.inputValue() === '', 'a letter does not clear the search');
  expect(same(await shownNames(page), entries.map((e) => e.name)), 'after a letter not every entry is shown');
} finally {
  await browser.close();
}
finish(`${outDir}: index search and letters, ${entries.length} entries`);
