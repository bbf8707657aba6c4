#!/usr/bin/env python3
"""Writes src/gedcom/charset_tables.cpp from the character set tables (*.tsv).

    tools/charset_tables.py [TABLE_DIR]   (default: tests/data/charsets)

Each table lists the bytes 0x80-0xFF that a set defines with their Unicode code
points; ansel.tsv also says which bytes are combining marks.
"""
import os
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETS = [("ansel", "kAnsel"), ("cp1252", "kCp1252"), ("cp437", "kCp437"), ("cp850", "kCp850"),
        ("macroman", "kMacRoman")]


def read_table(path):
    points = [0] * 128
    combining = [False] * 128
    with open(path, encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            byte = int(fields[0], 16)
            if byte < 0x80:
                sys.exit(f"{path}: byte {fields[0]} is ASCII")
            points[byte - 0x80] = int(fields[1][2:], 16)
            combining[byte - 0x80] = len(fields) > 3 and fields[2] == "combining"
    return points, combining


def rows(values, per_row, form):
    return "\n".join("    " + " ".join(form(v) + "," for v in values[i:i + per_row])
                     for i in range(0, len(values), per_row))


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "tests", "data", "charsets")
    out = ["// Made by tools/charset_tables.py from the character set tables; do not edit.",
           '#include "gedcom/charset_tables.h"', "", "namespace gedcom {", ""]
    for name, symbol in SETS:
        points, combining = read_table(os.path.join(source, name + ".tsv"))
        out.append(f"// {name}.tsv: bytes 0x80 to 0xFF, 0 where the set defines none.")
        out.append(f"const char32_t {symbol}[128] = {{")
        out.append(rows(points, 8, lambda v: f"0x{v:04X}"))
        out.append("};")
        out.append("")
        if name == "ansel":
            out.append("// The bytes of ansel.tsv that are combining marks.")
            out.append("const bool kAnselCombining[128] = {")
            out.append(rows(combining, 16, lambda v: "1" if v else "0"))
            out.append("};")
            out.append("")
    out.append("}  // namespace gedcom")
    target = os.path.join(TOP, "src", "gedcom", "charset_tables.cpp")
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
