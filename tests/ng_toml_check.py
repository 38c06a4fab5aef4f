#!/usr/bin/env python3
"""Holds an areas.toml against the MSGAREA.CTL of the same run.

    ng_toml_check.py MSGAREA.CTL areas.toml

The TOML file is parsed by Python's own strict parser (tomllib), its bytes
read as Latin-1 so that the raw code page 437 bytes the BBS keeps pass as
characters; a duplicate table or key fails the parse. The MSGAREA.CTL is
read here on its own, as the BBS's compiler reads it: words split on blanks
and tabs, inside an area a line read up to a ';' or '%' (the description
excepted, which areas.toml keeps whole), the last of two equal statements
counting. Every [[area]] must carry the values its area has there, in the
same order. Exit status 0 when they agree, 1 with the differences listed,
2 when this Python has no tomllib.
"""

import re
import sys

try:
    import tomllib
except ImportError:  # Python before 3.11
    sys.exit(2)

BLANKS = re.compile(r"[ \t]+")
STORAGE = {"squish", "*.msg", "sdm"}


def words(text):
    return [w for w in BLANKS.split(text) if w]


def first_and_rest(text):
    """The first word of text and what follows it and its blanks."""
    text = text.lstrip(" \t")
    match = re.match(r"([^ \t]*)[ \t]*", text)
    return match.group(1), text[match.end():]


def leading_number(word):
    match = re.match(r"[+-]?[0-9]+", word)
    return int(match.group(0)) if match else 0


def ctl_areas(text):
    areas = []
    divisions = []
    area = None
    for line in text.split("\n"):
        line = line[:-1] if line.endswith("\r") else line
        if area is None:
            stripped = line.lstrip(" \t")
            if not stripped or stripped[0] in ";%":
                continue
            keyword, rest = first_and_rest(stripped)
            keyword = keyword.lower()
            if keyword == "msgarea":
                name, _ = first_and_rest(rest)
                area = {"name": name, "description": "", "acs": "", "tag": "", "path": "", "owner": "",
                        "attach_path": "", "origin": "", "menu": "", "barricade": "", "style": [],
                        "renum_max": 0, "renum_days": 0, "division": ".".join(divisions)}
            elif keyword == "msgdivisionbegin":
                name, _ = first_and_rest(rest)
                divisions.append(name)
            elif keyword == "msgdivisionend" and divisions:
                divisions.pop()
            continue
        read = re.split(r"[;%]", line, maxsplit=1)[0]
        keyword, rest = first_and_rest(read)
        _, written = first_and_rest(line)
        keyword = keyword.lower()
        if keyword == "end":
            areas.append(area)
            area = None
        elif keyword in ("acs", "tag", "path", "owner", "attachpath"):
            area["attach_path" if keyword == "attachpath" else keyword] = first_and_rest(rest)[0]
        elif keyword in ("desc", "description"):
            area["description"] = written.rstrip(" \t")
        elif keyword == "style":
            area["style"] = words(rest)
        elif keyword == "renum":
            form, number = first_and_rest(rest)
            value = leading_number(first_and_rest(number)[0])
            if form.lower() == "max":
                area["renum_max"] = value
            elif form.lower() == "days":
                area["renum_days"] = value
        elif keyword == "origin":
            given = words(rest)
            if len(given) >= 2 and all(w[0].isdigit() or w[0] == "." for w in given[:2]):
                _, after = first_and_rest(written)
                _, after = first_and_rest(after)
                area["origin"] = after.rstrip(" \t")
            else:
                area["origin"] = ""
        elif keyword in ("menuname", "barricade"):
            given = words(rest)
            area["menu" if keyword == "menuname" else "barricade"] = given[1] if len(given) > 1 else ""
    for area in areas:
        if not any(w.lower() in STORAGE for w in area["style"]):
            area["style"] = ["Squish"] + area["style"]
    return areas


def main():
    ctl_path, toml_path = sys.argv[1:3]
    with open(ctl_path, "rb") as f:
        expected = ctl_areas(f.read().decode("latin-1"))
    with open(toml_path, "rb") as f:
        try:
            parsed = tomllib.loads(f.read().decode("latin-1"))
        except tomllib.TOMLDecodeError as error:
            print(f"{toml_path}: {error}")
            return 1
    tables = parsed.get("area", [])
    keys = ["name", "description", "acs", "menu", "division", "tag", "path", "owner", "origin", "attach_path",
            "barricade", "style", "renum_max", "renum_days"]
    faults = []
    if len(tables) != len(expected):
        faults.append(f"{len(tables)} [[area]] tables for {len(expected)} areas")
    for number, (table, area) in enumerate(zip(tables, expected)):
        if list(table) != keys:
            faults.append(f"area {number}: keys {list(table)}")
        for key in keys:
            if table.get(key) != area.get(key):
                faults.append(f"area {number} ({area['name']!r}): {key} is {table.get(key)!r}, "
                              f"MSGAREA.CTL gives {area.get(key)!r}")
    divisions = {d.get("key") for d in parsed.get("division", [])}
    for number, table in enumerate(tables):
        if table.get("division") and table["division"] not in divisions:
            faults.append(f"area {number}: division {table['division']!r} has no [[division]] table")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
