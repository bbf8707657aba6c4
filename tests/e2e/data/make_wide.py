#!/usr/bin/env python3
"""Writes wide.ged: a complete pedigree of six generations whose names, places
and dates put multi-byte, wide and combining characters right at every limit
(49 and 19 columns of a field, 36 of a cell, 32 and 14 of an index line, 32 of
the progress line, 100 of a fitted name, 169 bytes of a canvas row, 254 bytes
of a line)."""
import os

E = "\u00e9"            # e acute, 2 bytes
NFD = "e\u0301"         # e and a combining acute, 3 bytes, 1 column
HAN = "\u4e2d"          # wide, 3 bytes
FULL = "\uff21"         # fullwidth A
EMOJI = "\U0001F600"    # wide, 4 bytes
RING = "\u20dd"         # enclosing mark

given = [
    ("A" * 48 + E + "z", "B" * 47 + HAN + "q"),
    (HAN * 24, FULL * 24),
    (NFD * 49 + "x", "Ann"),
    ("Jo" + EMOJI * 30, "Lee" + RING + "x"),
    ("&" * 40, "<" + E + ">" * 47),
    ("Zo" + E, "Mar" + NFD + "a"),
    ("\u00c9mile", "Emile"),
]
surnames = [
    "C" * 30 + HAN + "d",                  # the index name's 32 columns end inside the wide character
    EMOJI * 24,
    "de M\u00c9DICIS",
    "de MEDICIS",
    "de ME\u0301DICIS",
    "\u00d8rsted" + "x" * 43 + E,
    "S" * 31 + E + "t",
    "\u4e2d\u6587\u540d\u5b57",
]
places = [
    "P" * 35 + E + "Q",                    # the cell's 36th column
    "P" * 34 + HAN + "Q",                  # a wide character over the cell's end
    "R" * 48 + HAN,                        # over the field's 49th column
    E * 130,                               # a line of more than 254 bytes, cut inside a character
    "Cork & Kerry, <" + NFD * 30 + ">",
    HAN * 30,
]
dates = [
    "ABT 1 JAN 190" + E,                   # 14 columns in 15 bytes
    "FROM 1 JAN 1900 " + HAN + HAN,        # 20 columns: the last wide character passes 19
    "1900" + NFD * 20,
    "BEF 1 " + EMOJI * 6,
    "12 & 13 <" + E + ">",
    "",
]

people = 2 ** 6 - 1
lines = ["0 HEAD", "1 SOUR hand-made", "1 CHAR UTF-8"]
for n in range(1, people + 1):
    first, other = given[n % len(given)]
    lines.append(f"0 @I{n}@ INDI")
    surname = surnames[n % len(surnames)]
    if n == 1:  # three parts of 24 wide characters: 98 columns once fitted
        first, other, surname = HAN * 24, FULL * 24, "\u6587" * 24
    lines.append(f"1 NAME {first} {other} /{surname}/")
    lines.append("1 SEX " + ("M" if n % 2 == 0 or n == 1 else "F"))
    lines.append("1 BIRT")
    if dates[n % len(dates)]:
        lines.append("2 DATE " + dates[n % len(dates)])
    lines.append("2 PLAC " + places[n % len(places)])
    lines.append("1 DEAT")
    lines.append("2 DATE " + dates[(n + 2) % len(dates)])
    lines.append("2 PLAC " + places[(n + 3) % len(places)])
    if 2 * n + 1 <= people:
        lines.append(f"1 FAMC @F{n}@")
    if n > 1:
        lines.append(f"1 FAMS @F{n // 2}@")
for n in range(1, people // 2 + 1):
    lines.append(f"0 @F{n}@ FAM")
    lines.append(f"1 HUSB @I{2 * n}@")
    lines.append(f"1 WIFE @I{2 * n + 1}@")
    lines.append("1 MARR")
    lines.append("2 DATE " + dates[(n + 4) % len(dates)])
    lines.append("2 PLAC " + places[(n + 1) % len(places)])
lines.append("0 TRLR")
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "wide.ged"), "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
