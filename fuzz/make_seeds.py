#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into fuzz/corpus/.

The GEDCOM seeds taken from real trees are copied by hand (see README.md);
this script makes the argument lists, the records and a few small hostile
GEDCOM files. Run it from anywhere; it overwrites only the files it names.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# Argument lists: a flag byte (bit 0: the first word is the option string),
# then NUL-separated words, entry 0 first.
ARGUMENT_LISTS = {
    "plain": [b"pedcascade", b"family.ged"],
    "all_options": [b"pedcascade", b"-f", b"fam", b"-r", b"12x", b"-s", b"2", b"-S", b"10", b"-C", b"3",
                    b"-m", b"9", b"-R", b"1", b"-p", b"-1", b"-n", b"1", b"-M", b"3", b"-L", b"4", b"-d",
                    b"family.ged"],
    "grouped": [b"pedcascade", b"-dfabc", b"-df", b"abc", b"x.ged"],
    "missing_value": [b"pedcascade", b"-f"],
    "value_looks_like_option": [b"pedcascade", b"-f", b"-d", b"x"],
    "double_dash": [b"pedcascade", b"-d", b"--", b"-r", b"x"],
    "lone_dash": [b"pedcascade", b"-", b"-d"],
    "illegal": [b"pedcascade", b"-xd", b"-:", b"a"],
    "printer": [b"pedcascade", b"-p", b"2", b"a.ged"],
    "private": [b"pedcascade", b"-P", b"110", b"-P0", b"-P", b"-40", b"-P", b"32768", b"a.ged"],
    "numbers": [b"pedcascade", b"-r", b"70000", b"-s", b" \t-32769", b"-S", b"+7", b"-C", b"abc", b"a"],
    "long_prefix": [b"pedcascade", b"-f", b"p" * 80, b"a"],
    "wild_ged": [b"pedcascade", b"-r", b"1", b"*.ged", b"sub/*.GED"],
    "wild_everything": [b"pedcascade", b"*", b"*.*", b"sub/", b"sub", b"?", b"UPPER/*"],
    "wild_nothing": [b"pedcascade", b"nothing*", b"dir.*", b"empty/*"],
    "wild_cut": [b"pedcascade", b"L" * 100, b"*.TXT", b"L" * 90 + b"*"],
    "wild_program": [b"ped*", b"-d", b"what?.ged"],
    "wild_in_value": [b"pedcascade", b"-f", b"p*", b"a.ged"],
}

OWN_OPTION_STRINGS = {
    "own_string": [b"ab:c::", b"prog", b"-a", b"-b", b"x", b"-cb", b"-c"],
    "own_string_colon_first": [b":x", b"prog", b"-x", b"-:", b"-y"],
    "own_string_empty": [b"", b"prog", b"-a", b"--"],
}


def argument_seeds():
    for name, words in ARGUMENT_LISTS.items():
        write("arguments", name, b"\x00" + b"\x00".join(words))
    for name, words in OWN_OPTION_STRINGS.items():
        write("arguments", name, b"\x01" + b"\x00".join(words))


def field(text, width):
    return text.ljust(width, b"\x00")[:width]


def event(place=b"", date=b""):
    return field(place, 50) + field(date, 20)


def person(surname=b"", other=b"", first=b"", sex=b"M", events=(), fams=0, famc=0, rin=0):
    events = list(events) + [event()] * (4 - len(events))
    data = field(surname, 50) + field(other, 50) + field(first, 50) + sex + b"".join(events)
    data += b"\x00"  # padding before fams
    return data + struct.pack("<iii", fams, famc, rin)


def family(husband=0, wife=0, child=0, marriage=event(), mrin=0):
    return struct.pack("<iii", husband, wife, child) + marriage + b"\x00\x00" + struct.pack("<i", mrin)


def controls(position=0, rin=1, show_rin=0, chart=1, prefix=b"ped", name_width=95, place_width=99,
             overlay_max=36, overlay_offset=10, row_length=69, escape_limit=36, flags=0,
             placement=(0, 0, 0), placed_rin=0):
    alphabet = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."
    data = bytes([position]) + struct.pack("<ihh", rin, show_rin, chart) + bytes([len(prefix)])
    data += bytes(alphabet.index(c) for c in prefix)
    data += bytes([name_width, place_width]) + struct.pack("<h", overlay_max)
    data += bytes([overlay_offset, row_length, escape_limit, flags])
    data += struct.pack("<hBB", *placement) + bytes([placed_rin])
    return data


def record_seeds():
    john = person(b"Smith", b"Henry", b"John", b"M",
                  [event(b"Boston, Suffolk, Massachusetts, ", b"1 JAN 1900"), event(), event(b"Salem,", b"2 FEB 1970")],
                  fams=1, famc=2, rin=1)
    mary = person(b"Jones", b"", b"Mary", b"F", [event(b"York", b"5 MAY 1875")], fams=1, rin=2)
    wedding = family(1, 2, 0, event(b"Church & Hall", b"7 JUL 1895"), 1)
    write("records", "person1_with_spouse", controls(position=0, rin=1) + john + mary + wedding)
    write("records", "father_show_rin", controls(position=1, rin=1, show_rin=1) + john + mary + wedding)
    write("records", "cross_reference", controls(position=4, rin=3, flags=1, placement=(2, 8, 1), placed_rin=3)
          + john + mary + wedding)
    long = b"x" * 49
    write("records", "longest_fields",
          controls(position=14, rin=-2147483648, chart=-32768, prefix=b"p" * 79, name_width=4, place_width=0,
                   overlay_max=-1, escape_limit=255)
          + person(long, long, long, b"D", [event(b"&" * 49, b"<" * 19)] * 4, fams=-1, rin=7)
          + person(b"&<>" * 16, b"", b"", b"F", rin=8) + family(marriage=event(b"," * 49, b">" * 19)))
    write("records", "blanks_and_commas",
          controls(position=7, rin=4, name_width=12, place_width=5, overlay_max=100, row_length=5)
          + person(b"   ", b"", b"", b"\x00", [event(b"a,b,c,d,e,f,g,h,i,j,k,l", b"ABT 1800")])
          + person() + family())


# Small GEDCOM files of the kinds that break readers.
HOSTILE_GEDCOM = {
    "own_ancestor.ged": b"0 HEAD\n0 @I1@ INDI\n1 NAME A /Loop/\n1 SEX M\n1 FAMC @F1@\n1 FAMS @F1@\n"
                        b"0 @I2@ INDI\n1 NAME B /Loop/\n1 SEX F\n1 FAMS @F1@\n1 FAMC @F1@\n"
                        b"0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I1@\n1 CHIL @I2@\n0 TRLR\n",
    "no_trailer.ged": b"0 @I1@ INDI\n1 NAME No /Trailer/\n1 BIRT\n2 DATE 1 JAN 1900\n1 DEAT",
    "duplicates.ged": b"0 @I1@ INDI\n1 NAME First /Dup/\n1 FAMC @F1@\n0 @I1@ INDI\n1 NAME Second /Dup/\n"
                      b"0 @F1@ FAM INDI\n1 HUSB @I1@\n1 WIFE @F1@\n0 @N1@ NOTE FAM\n0 TRLR\n",
    "long_xref.ged": b"0 @" + b"I" * 300 + b"@ INDI\n1 NAME Long /Tag/\n1 FAMC @" + b"F" * 300 + b"@\n"
                     b"0 @" + b"F" * 300 + b"@ FAM\n1 CHIL @" + b"I" * 300 + b"@\n0 TRLR\n",
    "long_lines.ged": b"0 @I1@ INDI\n1 NAME " + b"Very " * 80 + b"/Long/\n1 BIRT\n2 PLAC " + b"p," * 200 +
                      b"\n2 DATE " + b"9" * 300 + b"\n1 SEX F\n0 TRLR\n",
    "nul_bytes.ged": b"0 @I1@ INDI\n1 NAME Nul\x00In /Side/\n1 SEX\x00M\n0 @F\x001@ FAM\n1 CHIL @I1@\n0 TRLR\n",
    "cr_only.ged": b"0 HEAD\r0 @I1@ INDI\r1 NAME Mac /Lines/\r1 FAMC @F1@\r0 @I2@ INDI\r1 SEX M\r1 FAMS @F1@\r"
                   b"0 @F1@ FAM\r1 HUSB @I2@\r1 CHIL @I1@\r0 TRLR\r",
    "html_text.ged": b"0 @I1@ INDI\n1 NAME Tom & <b>Co</b> /Bar & Grill/\n1 BIRT\n2 DATE <1900 & >1890\n"
                     b"2 PLAC A & B, <C>,\n0 TRLR\n",
}


# Index edits: a selector (file + 3 * kind), a position, then the kind's payload.
def edit(file, kind, position, payload=b""):
    return bytes([file + 3 * kind]) + struct.pack("<I", position) + payload


TAG_INDEX, RIN_FILE, MRIN_FILE = 0, 1, 2
HEAD_OF_I1 = 4 * 2545          # bucket of I1
FIRST_RECORD = 65536           # hashTagRecord 1
INDEX_EDITS = {
    "unchanged": b"",
    "bucket_area_cut": edit(TAG_INDEX, 2, 65535),
    "records_cut": edit(TAG_INDEX, 2, FIRST_RECORD + 40),
    "huge_head": edit(TAG_INDEX, 1, HEAD_OF_I1, struct.pack("<i", 0x7FFFFFFF)),
    "negative_head": edit(TAG_INDEX, 1, HEAD_OF_I1, struct.pack("<i", -5)),
    "next_to_itself": edit(TAG_INDEX, 1, FIRST_RECORD + 24, struct.pack("<i", FIRST_RECORD)),
    "next_misaligned": edit(TAG_INDEX, 1, FIRST_RECORD + 24, struct.pack("<i", FIRST_RECORD + 7)),
    "name_unterminated": edit(TAG_INDEX, 0, FIRST_RECORD, bytes([20]) + b"X" * 20),
    "rin_offset_negative": edit(RIN_FILE, 1, 20, struct.pack("<i", -100)),
    "rin_offset_past_end": edit(RIN_FILE, 1, 20, struct.pack("<i", 0x7FFFFFF0)),
    "rin_file_odd_size": edit(RIN_FILE, 3, 0, bytes([13])),
    "mrin_removed": edit(MRIN_FILE, 4, 0),
    "mrin_offset_mid_line": edit(MRIN_FILE, 1, 20, struct.pack("<i", 3)),
    # every bucket leads to record 1, whose chain loops back to itself
    "all_heads_one_loop": edit(TAG_INDEX, 5, 0, struct.pack("<Hi", 16384, 1))
                          + edit(TAG_INDEX, 1, FIRST_RECORD + 24, struct.pack("<i", FIRST_RECORD)),
}


def index_seeds():
    for name, data in INDEX_EDITS.items():
        write("index", name, data)


def gedcom_seeds():
    for name, data in HOSTILE_GEDCOM.items():
        write("gedcom", name, data)


if __name__ == "__main__":
    argument_seeds()
    record_seeds()
    gedcom_seeds()
    index_seeds()
