// The entries of an index page as the file holds them, and the folding the
// index is sorted by (decomposed, marks removed, letter case folded).
import fs from 'node:fs';

export const fold = (text) => text.normalize('NFD').replace(/\p{Mn}/gu, '').toLowerCase();

const decode = (html) => html.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');

/// Every entry of the index page `file`: its link and its name without the padding.
export function indexEntries(file) {
  const entries = [];
  for (const match of fs.readFileSync(file, 'utf8').matchAll(/^<A HREF = "([^"]*)">([^<]*)<\/A>/gm)) {
    entries.push({ href: match[1], name: decode(match[2]).trimEnd() });
  }
  return entries;
}

/// The entries a search for `query` keeps: every word of it is in the name.
export function entriesFound(entries, query) {
  const words = fold(query).split(/\s+/).filter(Boolean);
  return entries.filter((e) => words.every((w) => fold(e.name).includes(w)));
}

/// In the page: the names of the entries shown, after every part of the list
/// has been scrolled into view once (parts far from the view follow later).
export async function shownNames(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const list = document.querySelector('pre');
    const top = list.getBoundingClientRect().top + scrollY;
    for (let y = top; y < top + list.offsetHeight; y += innerHeight) {
      scrollTo(0, y);
      await frame();
      await frame();
    }
    scrollTo(0, 0);
    await frame();
    return [...list.querySelectorAll('a[href]')].filter((a) => a.offsetParent !== null).map((a) => a.textContent.trimEnd());
  });
}
