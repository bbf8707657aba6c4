#!/usr/bin/env python3
"""Writes a synthetic GEDCOM 5.5 tree for benchmarks and stress tests.

    gen_tree.py --generations N [--extra M] [--seed S] [--lines lf|crlf] [--scatter] OUT.ged

The file holds a complete pedigree of N generations, 2**N - 1 ancestors in
ahnentafel order: RIN 1 is the start person and the parents of RIN k are
RIN 2k (father) and RIN 2k + 1 (mother). Family F<k> is the one in which
RIN k is the child, so MRIN k belongs to RIN k as well. After the pedigree
come M people who are not related to it, in families of their own that run
over a few generations.

Every person has a name, sex and birth, and most have a death; dates and
places are drawn from fixed lists with a random generator seeded by S, so
the same arguments always give the same bytes.

--scatter writes the same records in a random order (seeded by S too), as
files that grew over years of editing hold them: a person's family and
parents lie anywhere in the file. RINs follow the file order then, so the
start person is named by its cross-reference (-r @I1@).
"""

import argparse
import random
import sys

MALE = ("John William James George Charles Thomas Joseph Henry Samuel David "
        "Robert Edward Daniel Benjamin Jacob Isaac Peter Andrew Richard Frank "
        "Walter Albert Harry Louis Jonathan Elijah Nathaniel Josiah Hiram Amos "
        "Caleb Levi Martin Paul Frederick August Heinrich Johann Karl Elias").split()
FEMALE = ("Mary Elizabeth Sarah Margaret Anna Catherine Martha Jane Susan Ann "
          "Hannah Nancy Emma Alice Clara Rebecca Lydia Ruth Abigail Phoebe "
          "Eleanor Ida Helen Rachel Esther Louisa Harriet Emily Frances Lucy "
          "Caroline Julia Eliza Amelia Dorothy Edith Maria Katharina Magdalena Eva").split()
SURNAMES = ("Hartwell Pierson Sayre Brandt Vogt Ashby Greer Lane Moss Keck "
            "Fairbanks Coe Pell Judd Walker Marsh Kuhn Roth Bauer Schneider "
            "Miller Baker Fisher Carter Porter Turner Cooper Mason Fletcher Harper "
            "Whitcomb Ostrander Lindqvist Sorensen Hale Crane Dunbar Ellis Foster Gray "
            "Hughes Irwin Jennings Kimball Lowell Merritt Norris Osgood Prescott Quimby "
            "Ramsey Sutton Talbot Upton Vance Webb Yates Zeller Ackerman Becker").split()

# (town, county, state), used from 1800 on
AMERICA = [
    ("Springfield", "Clark", "Ohio"), ("Enon", "Clark", "Ohio"), ("Xenia", "Greene", "Ohio"),
    ("Dayton", "Montgomery", "Ohio"), ("Hamilton", "Butler", "Ohio"), ("Urbana", "Champaign", "Ohio"),
    ("Troy", "Miami", "Ohio"), ("Lima", "Allen", "Ohio"), ("Marion", "Marion", "Ohio"),
    ("Richmond", "Wayne", "Indiana"), ("Muncie", "Delaware", "Indiana"), ("Peoria", "Peoria", "Illinois"),
    ("Quincy", "Adams", "Illinois"), ("Covington", "Kenton", "Kentucky"), ("Paris", "Bourbon", "Kentucky"),
    ("Erie", "Erie", "Pennsylvania"), ("York", "York", "Pennsylvania"), ("Reading", "Berks", "Pennsylvania"),
    ("Lawrence", "Douglas", "Kansas"), ("Ames", "Story", "Iowa"), ("Utica", "Oneida", "New York"),
]
# (town, county, state) of the colonies and early states, 1650 to 1800
COLONIES = [
    ("Litchfield", "Litchfield", "Connecticut"), ("Woodbury", "Litchfield", "Connecticut"),
    ("Stratford", "Fairfield", "Connecticut"), ("Dedham", "Suffolk", "Massachusetts"),
    ("Ipswich", "Essex", "Massachusetts"), ("Salem", "Essex", "Massachusetts"),
    ("Lancaster", "Lancaster", "Pennsylvania"), ("Germantown", "Philadelphia", "Pennsylvania"),
    ("Trenton", "Hunterdon", "New Jersey"), ("Kingston", "Ulster", "New York"),
    ("Frederick", "Frederick", "Maryland"), ("Winchester", "Frederick", "Virginia"),
]
# (town, region, country), before 1650
EUROPE = [
    ("Ashford", "Kent", "England"), ("Dedham", "Essex", "England"), ("Hingham", "Norfolk", "England"),
    ("Ipswich", "Suffolk", "England"), ("Alzey", "Rheinhessen", "Hesse"),
    ("Kreuznach", "Pfalz", "Germany"), ("Leiden", "Holland", "Netherlands"),
    ("Bergen", "Hordaland", "Norway"), ("Lund", "Skane", "Sweden"),
]

MONTHS = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()
LAST_DEATH_YEAR = 2023


class Person:
    __slots__ = ("given", "surname", "sex", "year", "birth", "death", "famc", "fams")

    def __init__(self, given, surname, sex, year, birth, death):
        self.given = given
        self.surname = surname
        self.sex = sex
        self.year = year
        self.birth = birth
        self.death = death
        self.famc = 0
        self.fams = []


class Tree:
    """Draws names, dates and places from one seeded generator."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.places = {}

    def given_names(self, sex):
        names = MALE if sex == "M" else FEMALE
        first = self.rng.choice(names)
        if self.rng.random() < 0.45:
            return first + " " + self.rng.choice(names)
        return first

    def surname(self):
        return self.rng.choice(SURNAMES)

    def date(self, year):
        """A date text of the forms old records have, rougher the older it is."""
        r = self.rng.random()
        if year < 1750:
            r += 0.35
        if r < 0.62:
            return "%d %s %d" % (self.rng.randint(1, 28), MONTHS[self.rng.randrange(12)], year)
        if r < 0.72:
            return "%s %d" % (MONTHS[self.rng.randrange(12)], year)
        if r < 0.86:
            return str(year)
        if r < 1.02:
            return "ABT %d" % year
        if r < 1.12:
            return ("BEF %d" if r < 1.07 else "AFT %d") % year
        start = year - self.rng.randint(0, 4)
        return "BET %d AND %d" % (start, start + 5)

    def place(self, year):
        if year >= 1800:
            town, county, state = self.rng.choice(AMERICA)
        elif year >= 1650:
            town, county, state = self.rng.choice(COLONIES)
        else:
            town, region, country = self.rng.choice(EUROPE)
            return "%s, %s, %s" % (town, region, country)
        r = self.rng.random()
        if r < 0.40:
            return "%s, %s County, %s" % (town, county, state)
        if r < 0.80:
            return "%s, %s" % (town, state)
        if r < 0.95:
            return "%s County, %s" % (county, state)
        return state

    def event(self, year, date_share, place_share):
        """(date, place) of an event, either of them may be empty; None when
        neither is known."""
        date = self.date(year) if self.rng.random() < date_share else ""
        place = self.place(year) if self.rng.random() < place_share else ""
        return (date, place) if date or place else None

    def person(self, sex, surname, birth_year, earliest_death=0):
        era = record_era(birth_year)
        rng = self.rng
        if rng.random() < 0.08:
            death_year = birth_year + rng.randint(1, 95)
        else:
            death_year = birth_year + rng.randint(38, 92)
        death_year = max(death_year, earliest_death)
        death = None
        if death_year <= LAST_DEATH_YEAR and rng.random() < era[2]:
            death = self.event(death_year, 0.9, era[3])
        birth = self.event(birth_year, era[0], era[1])
        return Person(self.given_names(sex), surname, sex, birth_year, birth, death)

    def marriage(self, year):
        era = record_era(year)
        if self.rng.random() >= era[4]:
            return None
        return self.event(year, 0.95, era[5])


def record_era(year):
    """How complete the records of a year are: shares of births with a date
    and with a place, of deaths known and of those with a place, of marriages
    known and of those with a place. Old parish records are thin."""
    if year >= 1850:
        return (0.98, 0.85, 0.92, 0.80, 0.90, 0.75)
    if year >= 1750:
        return (0.92, 0.60, 0.70, 0.50, 0.75, 0.50)
    return (0.85, 0.40, 0.50, 0.30, 0.60, 0.30)


def pedigree(tree, generations):
    """People 1 .. 2**generations - 1 in ahnentafel order (index 0 unused),
    and the marriage year of family k, the one of child k."""
    count = (1 << generations) - 1
    families = (1 << (generations - 1)) - 1
    rng = tree.rng
    people = [None] * (count + 1)
    years = [0] * (count + 1)
    marriages = [0] * (families + 1)
    years[1] = rng.randint(1935, 1975)
    people[1] = tree.person(rng.choice("MF"), tree.surname(), years[1])
    for k in range(2, count + 1):
        child = k >> 1
        father = k % 2 == 0
        # A father is 24 to 42 at the child's birth and lives to see it; a mother 18 to 38.
        years[k] = years[child] - (rng.randint(24, 42) if father else rng.randint(18, 38))
        surname = people[child].surname if father else tree.surname()
        person = tree.person("M" if father else "F", surname, years[k], years[child])
        person.fams.append(child)
        if k <= families:
            person.famc = k
        people[k] = person
    if families >= 1:
        people[1].famc = 1
    for k in range(1, families + 1):
        youngest = max(years[2 * k], years[2 * k + 1])
        marriages[k] = max(youngest + 17, years[k] - rng.randint(1, 4))
    return people, marriages


def others(tree, count, first_rin, first_mrin):
    """`count` people outside the pedigree, in lines of families: a founding
    couple, their children, and one child's family with a newly met spouse.
    Returns the people and the families as (husband, wife, children, year)."""
    rng = tree.rng
    people = []
    families = []

    def add(person):
        people.append(person)
        return first_rin + len(people) - 1

    def member(rin):
        return people[rin - first_rin]

    line_child = 0
    while len(people) < count:
        if count - len(people) == 1:
            add(tree.person(rng.choice("MF"), tree.surname(), rng.randint(1750, 1990)))
            break
        if line_child:
            married = member(line_child)
            year = married.year
        else:
            married = None
            year = rng.randint(1700, 1930)
        if married is None or married.sex == "F":
            husband = add(tree.person("M", tree.surname(), year + rng.randint(-2, 6)))
            wife = line_child or add(tree.person("F", tree.surname(), year))
        else:
            husband = line_child
            wife = add(tree.person("F", tree.surname(), year + rng.randint(-6, 2)))
        mrin = first_mrin + len(families)
        member(husband).fams.append(mrin)
        member(wife).fams.append(mrin)
        wed = max(member(husband).year, member(wife).year) + rng.randint(18, 30)
        children = []
        surname = member(husband).surname
        for _ in range(rng.randint(1, 5)):
            if len(people) >= count:
                break
            child = tree.person(rng.choice("MF"), surname, wed + rng.randint(1, 18))
            child.famc = mrin
            children.append(add(child))
        families.append((husband, wife, children, wed))
        # Most lines go on through one of the children, some end here.
        line_child = rng.choice(children) if children and rng.random() < 0.75 else 0
    return people, families


def write_person(out, rin, person):
    out.append("0 @I%d@ INDI" % rin)
    out.append("1 NAME %s /%s/" % (person.given, person.surname))
    out.append("1 SEX " + person.sex)
    for tag, event in (("BIRT", person.birth), ("DEAT", person.death)):
        if event is None:
            continue
        out.append("1 " + tag)
        if event[0]:
            out.append("2 DATE " + event[0])
        if event[1]:
            out.append("2 PLAC " + event[1])
    if person.famc:
        out.append("1 FAMC @F%d@" % person.famc)
    for mrin in person.fams:
        out.append("1 FAMS @F%d@" % mrin)


def write_family(out, tree, mrin, husband, wife, children, year):
    out.append("0 @F%d@ FAM" % mrin)
    out.append("1 HUSB @I%d@" % husband)
    out.append("1 WIFE @I%d@" % wife)
    for child in children:
        out.append("1 CHIL @I%d@" % child)
    marriage = tree.marriage(year)
    if marriage is None:
        return
    out.append("1 MARR")
    if marriage[0]:
        out.append("2 DATE " + marriage[0])
    if marriage[1]:
        out.append("2 PLAC " + marriage[1])


HEADER = ["0 HEAD", "1 SOUR GEN_TREE", "2 NAME pedcascade benchmark tree", "1 SUBM @U1@",
          "1 GEDC", "2 VERS 5.5", "2 FORM LINEAGE-LINKED", "1 CHAR ASCII",
          "0 @U1@ SUBM", "1 NAME gen_tree.py"]


def generate(generations, extra, seed, stream, newline, scatter=False):
    tree = Tree(seed)
    ancestors, marriages = pedigree(tree, generations)
    count = len(ancestors) - 1
    outside, outside_families = others(tree, extra, count + 1, len(marriages))

    out = list(HEADER)
    records = []

    def flush():
        if scatter:
            # Records are kept whole, each from its level-0 line on, to be shuffled.
            start = 0
            for i, line in enumerate(out):
                if line.startswith("0 ") and i > start:
                    records.append(out[start:i])
                    start = i
            del out[:start]
            return
        out.append("")
        stream.write(newline.join(out))
        out.clear()

    for rin in range(1, count + 1):
        write_person(out, rin, ancestors[rin])
        if len(out) > 50000:
            flush()
    for offset, person in enumerate(outside):
        write_person(out, count + 1 + offset, person)
        if len(out) > 50000:
            flush()
    for k in range(1, len(marriages)):
        write_family(out, tree, k, 2 * k, 2 * k + 1, [k], marriages[k])
        if len(out) > 50000:
            flush()
    for offset, (husband, wife, children, year) in enumerate(outside_families):
        write_family(out, tree, len(marriages) + offset, husband, wife, children, year)
        if len(out) > 50000:
            flush()
    if scatter:
        flush()
        records.append(list(out))
        out.clear()
        head, body = records[:2], records[2:]  # HEAD and the submitter stay first
        random.Random(seed).shuffle(body)
        for record in head + body:
            stream.write(newline.join(record) + newline)
        stream.write("0 TRLR" + newline)
        return
    out.append("0 TRLR")
    flush()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--generations", type=int, required=True,
                        help="generations of the complete pedigree, the start person included")
    parser.add_argument("--extra", type=int, default=0,
                        help="people outside the pedigree (default 0)")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--lines", choices=("lf", "crlf"), default="lf",
                        help="line ends (default lf)")
    parser.add_argument("--scatter", action="store_true", help="the records in a random order")
    parser.add_argument("output", help="GEDCOM file to write")
    args = parser.parse_args(argv)
    if not 1 <= args.generations <= 24:
        parser.error("--generations must be from 1 to 24")
    if args.extra < 0:
        parser.error("--extra must not be negative")
    newline = "\r\n" if args.lines == "crlf" else "\n"
    with open(args.output, "w", encoding="ascii", newline="") as stream:
        generate(args.generations, args.extra, args.seed, stream, newline, args.scatter)
    return 0


if __name__ == "__main__":
    sys.exit(main())
