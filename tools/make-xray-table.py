#!/usr/bin/python3
"""Generates resources/XrayDataBase2.txt, the X-ray table compiled into Tarvoq.

    tools/make-xray-table.py [output]      (default: resources/XrayDataBase2.txt)

Needs Debian's python3-xraydb (apt-get install python3-xraydb); the build does
not run this script, the generated file is committed. Running it again with the
same xraydb release reproduces the file byte for byte.

Layout: 91 comma-separated columns; a line of the column numbers, the
column-definition line ("#, IDLINE, ..."), a header line of Japanese column
titles, one row per element from H (1) to Cf (98) and a closing note line.
"=" marks a value that has no published source.

Where each column comes from (xraydb 4.4.x, the xraydb.sqlite it ships):
  0, 23     element symbol                 xraydb.atomic_symbol
  1, 24     atomic number
  2         atomic weight                  xraydb.atomic_mass (its "elements" table)
  3, 7, 11, 15, 19
            K, L1, L2, L3, M1 edge in keV  xraydb.xray_edges: Elam, Ravel and Sieber,
                                           Radiat. Phys. Chem. 63 (2002) 121
  4, 8, 12, 16, 20
            edge wavelengths in A          hc/E with hc = 12.398424360742055 keV A,
                                           from the edge columns of this table
  5, 6, 9, 10, 13, 14, 17, 18, 21, 22
            absorption coefficients C1..C5, D1..D5: "=" (xraydb carries tabulated
            cross sections, not these fit coefficients)
  25..31    Ka2, Ka1, Kb1, La2, La1, Lb1, Lb2,15 energies in eV
                                           xraydb.xray_lines (Elam et al. 2002)
  32..34    K, L3, L2 edges in eV          the edge columns of this table x 1000
  35..38    fluorescence yields K, L1, L2, L3
                                           xraydb.xray_edges (Elam et al. 2002)
  39..90    emission-line energy (eV) and relative rate pairs, grouped by the
            edge the hole starts in        xraydb.xray_lines: energy, intensity
                                           ("LI" is xraydb's Ll, "Lb215" its Lb2,15)

Values held as this table has always held them, which differ from xraydb
(OVERRIDES below; derived columns follow the held value):
  Fe AE-K 7.11326288, AE-L1 0.849, AE-L2 0.722, AE-L3 0.709, w-K 0.34
  Cu AE-K 8.98436029
  Pb AE-K 88.054, AE-L3 13.03
  H  no edge and no line values at all (xraydb lists a 13.6 eV K "edge",
     the ionisation energy, which no beamline measures)
Fe Ka1 6405.2 eV with rate 0.580277 is xraydb's own value; it is checked, not
overridden.
"""

import sys
from pathlib import Path

import xraydb

HC = 12.398424360742055  # keV A, the value the program converts with
LAST_Z = 98
MISSING = "="

EDGES = ["K", "L1", "L2", "L3", "M1"]  # edge columns 3, 7, 11, 15, 19
YIELD_EDGES = ["K", "L1", "L2", "L3"]  # columns 35..38
SUMMARY_LINES = ["Ka2", "Ka1", "Kb1", "La2", "La1", "Lb1", "Lb2,15"]  # columns 25..31

# (edge name in the table, [(line name in the table, xraydb's name), ...])
LINE_GROUPS = [
    ("K", ["Ka3", "Ka2", "Ka1", "Kb3", "Kb1", "Kb5", "Kb2", "Kb4"]),
    ("L1", ["Lb4", "Lb3", "Lg2", "Lg3"]),
    ("L2", ["Ln", "Lb1", "Lg1", "Lg6"]),
    ("L3", ["LI", "La2", "La1", "Lb6", "Lb215", "Lb5"]),
    ("M", ["Mg", "Mz", "Mb", "Ma"]),
]
XRAYDB_LINE_NAME = {"LI": "Ll", "Lb215": "Lb2,15"}

# Values held exactly as written: symbol -> {quantity: text}.
OVERRIDES = {
    "Fe": {"AE-K": "7.11326288", "AE-L1": "0.849", "AE-L2": "0.722", "AE-L3": "0.709",
           "w-K": "0.34"},
    "Cu": {"AE-K": "8.98436029"},
    "Pb": {"AE-K": "88.054", "AE-L3": "13.03"},
}
# Values that must come out of xraydb unchanged: symbol -> {quantity: text}.
EXPECTED = {"Fe": {"E-K-Ka1": "6405.2", "Rate-K-Ka1": "0.580277"}}
NO_DATA = {"H"}

COLUMN_COUNT = 91


def fmt(value, digits=10):
    """A number as the table writes it; missing and non-positive values are "="."""
    if value is None or value <= 0:
        return MISSING
    text = "%.*g" % (digits, value)
    return text


def definitions():
    defs = ["#"] * COLUMN_COUNT
    defs[0] = "#"
    defs[1] = "IDLINE"
    for i, edge in enumerate(EDGES[:4]):
        defs[3 + 4 * i] = "AE-" + edge
    for i, edge in enumerate(YIELD_EDGES):
        defs[35 + i] = "w-" + edge
    column = 39
    for edge, lines in LINE_GROUPS:
        for line in lines:
            defs[column] = "E-%s-%s" % (edge, line)
            defs[column + 1] = "Rate-%s-%s" % (edge, line)
            column += 2
    assert column == COLUMN_COUNT
    return defs


def header():
    titles = ["#元素記号", "原子番号", "原子量"]
    for i, edge in enumerate(EDGES, start=1):
        titles += ["%s吸収端(keV)" % edge, "%s吸収端波長(Å)" % edge, "係数C%d" % i, "係数D%d" % i]
    titles += ["元素記号", "原子番号"]
    titles += ["%s線(eV)" % name.replace(",", "") for name in SUMMARY_LINES]
    titles += ["K吸収端(eV)", "L3吸収端(eV)", "L2吸収端(eV)"]
    titles += ["%s蛍光収率" % edge for edge in YIELD_EDGES]
    for edge, lines in LINE_GROUPS:
        for line in lines:
            titles += ["%s線エネルギー(eV)" % line, "%s線相対強度" % line]
    assert len(titles) == COLUMN_COUNT
    return titles


def element_row(z, defs):
    symbol = xraydb.atomic_symbol(z)
    no_data = symbol in NO_DATA
    edges = {} if no_data else xraydb.xray_edges(symbol)
    lines = {} if no_data else xraydb.xray_lines(symbol)
    held = OVERRIDES.get(symbol, {})

    def edge_text(edge):
        key = "AE-" + edge
        if key in held:
            return held[key]
        return fmt(edges[edge].energy / 1000.0) if edge in edges else MISSING

    def yield_text(edge):
        key = "w-" + edge
        if key in held:
            return held[key]
        return fmt(edges[edge].fyield) if edge in edges else MISSING

    def line_of(name):
        return lines.get(XRAYDB_LINE_NAME.get(name, name))

    def as_number(text):
        return None if text == MISSING else float(text)

    row = [MISSING] * COLUMN_COUNT
    row[0] = symbol
    row[1] = str(z)
    row[2] = fmt(xraydb.atomic_mass(z))
    for i, edge in enumerate(EDGES):
        text = edge_text(edge)
        energy = as_number(text)
        row[3 + 4 * i] = text
        row[4 + 4 * i] = fmt(HC / energy, 7) if energy else MISSING
    row[23] = symbol
    row[24] = str(z)
    for i, name in enumerate(SUMMARY_LINES):
        line = lines.get(name)
        row[25 + i] = fmt(line.energy) if line else MISSING
    for i, edge in enumerate(["K", "L3", "L2"]):
        energy = as_number(edge_text(edge))
        row[32 + i] = fmt(energy * 1000.0) if energy else MISSING
    for i, edge in enumerate(YIELD_EDGES):
        row[35 + i] = yield_text(edge)
    for column in range(39, COLUMN_COUNT, 2):
        name = defs[column].split("-")[2]
        line = line_of(name)
        if line and line.energy > 0 and line.intensity > 0:
            row[column] = fmt(line.energy)
            row[column + 1] = fmt(line.intensity)

    for key, text in EXPECTED.get(symbol, {}).items():
        column = defs.index(key)
        if row[column] != text:
            sys.exit("%s %s is %s in xraydb, expected %s" % (symbol, key, row[column], text))
    for key, text in held.items():
        assert row[defs.index(key)] == text
    return row


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "resources" / "XrayDataBase2.txt"
    defs = definitions()
    rows = [[str(i) for i in range(COLUMN_COUNT)], defs, header()]
    rows += [element_row(z, defs) for z in range(1, LAST_Z + 1)]
    rows.append(["#注", "出典 xraydb %s (Elam Ravel Sieber 2002 ほか)" % xraydb.__version__,
                 "=は値なし", "波長はhc/E (hc=12.398424360742055 keV*A)"])
    text = "".join(", ".join(row) + "\n" for row in rows)
    out.write_bytes(text.encode("utf-8"))


if __name__ == "__main__":
    main()
