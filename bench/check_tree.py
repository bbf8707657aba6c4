#!/usr/bin/env python3
"""Checks a GEDCOM tree written by gen_tree.py (or by hand) before it is used
for benchmarks or tests.

    check_tree.py [--generations N] [--extra M] [--charts [--max-generations G]] FILE.ged

Always checked: HEAD first and TRLR last, one kind of line end, every line
well formed and short enough for pedcascade's line reader, unique
cross-references, DATE and PLAC values that fit the program's record fields,
every FAMC/FAMS/HUSB/WIFE/CHIL pointing at a record of the right kind, and
the links agreeing in both directions (FAMS <-> HUSB/WIFE, FAMC <-> CHIL).

--generations N: the file must hold a complete pedigree of N generations in
ahnentafel order (RIN k has the parents RIN 2k and 2k+1), followed by the
other people, who must not be linked to the pedigree.
--extra M: exactly M people besides the pedigree.
--charts: also print how many chart pages, continuation links and index
entries a pedcascade run from RIN 1 makes, with default options or with the
generation limit of --max-generations (pedcascade's -m).

Prints a summary line and exits 0 when all holds; prints every problem found
(up to a limit) and exits 1 otherwise.
"""

import argparse
import re
import sys

LINE_LIMIT = 254          # the longest line the program reads in one piece
DATE_LIMIT = 19
PLACE_LIMIT = 49
XREF_LIMIT = 19
MAX_PROBLEMS = 50

LINE_RE = re.compile(rb"^(0|[1-9][0-9]?) (?:(@[^@ ]+@) )?([A-Za-z0-9_]+)(?: (.*))?$")


class Problems:
    def __init__(self):
        self.items = []
        self.count = 0

    def add(self, text):
        self.count += 1
        if len(self.items) < MAX_PROBLEMS:
            self.items.append(text)


class Record:
    __slots__ = ("xref", "kind", "line", "sex", "names", "famc", "fams",
                 "husb", "wife", "chil")

    def __init__(self, xref, kind, line):
        self.xref = xref
        self.kind = kind
        self.line = line
        self.sex = None
        self.names = 0
        self.famc = []
        self.fams = []
        self.husb = []
        self.wife = []
        self.chil = []


def split_lines(data, problems):
    if not data:
        problems.add("file is empty")
        return []
    if not data.endswith(b"\n"):
        problems.add("last line has no line end")
    crlf = data.count(b"\r\n")
    lf = data.count(b"\n")
    if crlf and crlf != lf:
        problems.add("mixed line ends: %d CR LF of %d" % (crlf, lf))
    if data.count(b"\r") != crlf:
        problems.add("carriage return outside a CR LF pair")
    text = data.replace(b"\r\n", b"\n")
    lines = text.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def parse(lines, problems):
    """Returns the level-0 records in file order, with their links."""
    records = []
    current = None
    event = None            # the level-1 tag that the level-2 lines belong to
    for number, line in enumerate(lines, 1):
        if len(line) > LINE_LIMIT:
            problems.add("line %d: %d characters" % (number, len(line)))
        match = LINE_RE.match(line)
        if not match:
            problems.add("line %d: malformed: %r" % (number, line[:60]))
            continue
        level, xref, tag, value = match.groups()
        level = int(level)
        value = value or b""
        if level == 0:
            event = None
            if xref is None:
                current = None
                continue
            if len(xref) - 2 > XREF_LIMIT:
                problems.add("line %d: cross-reference longer than %d" % (number, XREF_LIMIT))
            current = Record(xref[1:-1].decode("latin-1"), tag, number)
            records.append(current)
            continue
        if xref is not None:
            problems.add("line %d: cross-reference on a level %d line" % (number, level))
        if current is None:
            continue
        if level == 1:
            event = tag
            pointer = value[1:-1].decode("latin-1") if value.startswith(b"@") else None
            if tag in (b"FAMC", b"FAMS", b"HUSB", b"WIFE", b"CHIL"):
                if pointer is None or not value.endswith(b"@"):
                    problems.add("line %d: %s without a pointer" % (number, tag.decode()))
                    continue
                getattr(current, tag.decode().lower()).append(pointer)
            elif tag == b"SEX":
                current.sex = value
            elif tag == b"NAME":
                current.names += 1
        elif level == 2 and event in (b"BIRT", b"DEAT", b"CHR", b"BURI", b"MARR"):
            if tag == b"DATE" and len(value) > DATE_LIMIT:
                problems.add("line %d: DATE longer than %d" % (number, DATE_LIMIT))
            if tag == b"PLAC" and len(value) > PLACE_LIMIT:
                problems.add("line %d: PLAC longer than %d" % (number, PLACE_LIMIT))
    return records


def check_frame(lines, problems):
    if not lines or lines[0] != b"0 HEAD":
        problems.add("first line is not 0 HEAD")
    if not lines or lines[-1] != b"0 TRLR":
        problems.add("last line is not 0 TRLR")
    elif b"0 TRLR" in lines[:-1]:
        problems.add("a trailer before the last line")


def check_links(records, problems):
    """Returns (people by xref, families by xref, RIN list, MRIN list)."""
    by_xref = {}
    for record in records:
        if record.xref in by_xref:
            problems.add("line %d: cross-reference @%s@ used twice" % (record.line, record.xref))
        by_xref[record.xref] = record
    people = [r for r in records if r.kind == b"INDI"]
    families = [r for r in records if r.kind == b"FAM"]

    def target(record, field, xref, kind):
        other = by_xref.get(xref)
        if other is None or other.kind != kind:
            problems.add("line %d: %s @%s@ names no %s record"
                         % (record.line, field, xref, kind.decode()))
            return None
        return other

    for person in people:
        if person.names != 1:
            problems.add("line %d: @%s@ has %d NAME lines" % (person.line, person.xref, person.names))
        if person.sex not in (None, b"M", b"F"):
            problems.add("line %d: @%s@ has SEX %r" % (person.line, person.xref, person.sex))
        for xref in person.fams:
            family = target(person, "FAMS", xref, b"FAM")
            if family and person.xref not in family.husb + family.wife:
                problems.add("@%s@ names @%s@ as FAMS, which has it neither as HUSB nor WIFE"
                             % (person.xref, xref))
        for xref in person.famc:
            family = target(person, "FAMC", xref, b"FAM")
            if family and person.xref not in family.chil:
                problems.add("@%s@ names @%s@ as FAMC, which does not list it as CHIL"
                             % (person.xref, xref))
    for family in families:
        if len(family.husb) > 1 or len(family.wife) > 1:
            problems.add("line %d: @%s@ has more than one HUSB or WIFE" % (family.line, family.xref))
        for field, members, back in (("HUSB", family.husb, "fams"), ("WIFE", family.wife, "fams"),
                                     ("CHIL", family.chil, "famc")):
            for xref in members:
                person = target(family, field, xref, b"INDI")
                if person and family.xref not in getattr(person, back):
                    problems.add("@%s@ names @%s@ as %s, which lacks the %s link back"
                                 % (family.xref, xref, field, back.upper()))
    return by_xref, people, families


def check_pedigree(generations, extra, by_xref, people, problems):
    ancestors = (1 << generations) - 1
    if extra is not None and len(people) != ancestors + extra:
        problems.add("%d people, expected %d + %d" % (len(people), ancestors, extra))
    if len(people) < ancestors:
        problems.add("%d people, fewer than the %d ancestors" % (len(people), ancestors))
        return
    rin_of = {person.xref: rin for rin, person in enumerate(people, 1)}
    for k in range(1, ancestors + 1):
        person = people[k - 1]
        if k > 1 and person.sex != (b"M" if k % 2 == 0 else b"F"):
            problems.add("RIN %d: SEX %r in a %s position" % (k, person.sex, "father" if k % 2 == 0 else "mother"))
        if 2 * k > ancestors:
            if person.famc:
                problems.add("RIN %d: the last generation has parents" % k)
            continue
        if len(person.famc) != 1:
            problems.add("RIN %d: %d FAMC lines, expected 1" % (k, len(person.famc)))
            continue
        family = by_xref.get(person.famc[0])
        if family is None or family.kind != b"FAM":
            continue            # reported by check_links
        father = [rin_of.get(x) for x in family.husb]
        mother = [rin_of.get(x) for x in family.wife]
        if father != [2 * k] or mother != [2 * k + 1]:
            problems.add("RIN %d: parents are RIN %s and %s, expected %d and %d"
                         % (k, father, mother, 2 * k, 2 * k + 1))
    for rin in range(ancestors + 1, len(people) + 1):
        person = people[rin - 1]
        for xref in person.famc + person.fams:
            family = by_xref.get(xref)
            if family is None:
                continue
            for member in family.husb + family.wife + family.chil:
                if rin_of.get(member, 0) <= ancestors:
                    problems.add("RIN %d, outside the pedigree, shares @%s@ with RIN %d"
                                 % (rin, xref, rin_of.get(member, 0)))


class Cascade:
    """Follows the chart cascade from RIN 1 the way pedcascade makes it: who
    stands where, cross-references to earlier charts, and continuation links
    from the fourth generation of each chart. A chart that the generation
    limit keeps from being queued gets no link and no chart number."""

    def __init__(self, by_xref, people, max_generations):
        self.max_generations = max_generations
        self.rin_of = {person.xref: rin for rin, person in enumerate(people, 1)}
        self.people = people
        self.by_xref = by_xref
        self.placed = set()

    def last_rin(self, xrefs):
        return self.rin_of.get(xrefs[-1], 0) if xrefs else 0

    def famc(self, rin):
        xrefs = self.people[rin - 1].famc
        family = self.by_xref.get(xrefs[-1]) if xrefs else None
        return family if family is not None and family.kind == b"FAM" else None

    def find(self, root, position):
        if root > len(self.people):
            return 0
        mask = 1
        while mask <= position:
            mask <<= 1
        mask >>= 1
        current, steps = root, 0
        while mask > 1:
            mask >>= 1
            if steps > 0 and current in self.placed:
                return 0
            family = self.famc(current)
            if family is None:
                return 0
            current = self.last_rin(family.wife if position & mask else family.husb)
            if current == 0:
                return 0
            steps += 1
        return current

    def run(self):
        queue = [(1, 1)]
        links = entries = 0
        for root, generation in queue:
            found = []
            for j in range(1, 16):
                rin = self.find(root, j)
                if rin == 0:
                    continue
                full = j == 1 or rin not in self.placed
                if full:
                    entries += 1
                if full and j >= 8 and (self.find(root, 2 * j) or self.find(root, 2 * j + 1)) \
                        and generation + 4 < self.max_generations:
                    links += 1
                    queue.append((rin, generation + 4))
                found.append(rin)
            self.placed.update(found)
        return len(queue), links, entries


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--generations", type=int)
    parser.add_argument("--extra", type=int)
    parser.add_argument("--charts", action="store_true")
    parser.add_argument("--max-generations", type=int, default=32767)
    parser.add_argument("gedcom")
    args = parser.parse_args(argv)

    with open(args.gedcom, "rb") as stream:
        data = stream.read()
    problems = Problems()
    lines = split_lines(data, problems)
    check_frame(lines, problems)
    records = parse(lines, problems)
    by_xref, people, families = check_links(records, problems)
    if args.generations is not None:
        check_pedigree(args.generations, args.extra, by_xref, people, problems)
    summary = "%s: %d bytes, %d lines, %d people, %d families" % (
        args.gedcom, len(data), len(lines), len(people), len(families))
    if args.charts and people:
        charts, links, entries = Cascade(by_xref, people, args.max_generations).run()
        summary += "; from RIN 1: %d charts, %d continuation links, %d index entries" % (
            charts, links, entries)
        if links + 1 > 32767:
            summary += " (chart numbers past 32767)"
    if problems.count:
        for item in problems.items:
            print(item)
        if problems.count > len(problems.items):
            print("... %d more" % (problems.count - len(problems.items)))
        print("%s: %d problems" % (args.gedcom, problems.count))
        return 1
    print(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main())
