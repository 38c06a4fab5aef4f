#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: realistic control files, tosser files
and pattern/tag pairs. Run it from anywhere; it rewrites the files it owns
under fuzz/corpus/ and leaves other files (saved regressions) alone.

A conversion seed is: control file, SEPARATOR, IMAIL.CF, SEPARATOR, IMAIL.AR.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SEPARATOR = b"\n=8<=\n"
RECORD_SIZE = 2228
CONFIG_SIZE = 12632


def area_record(tag, description=b"", group=0, origin=1, seen_by=1, type_byte=0x02, path=b"", flags=0x01,
                fill_to_end=False):
    record = bytearray(RECORD_SIZE)
    record[0:len(tag[:51])] = tag[:51]
    record[51:51 + len(description[:125])] = description[:125]
    record[176] = group
    record[177] = origin
    record[178] = seen_by
    record[228] = type_byte
    if fill_to_end:
        # A path without its zero runs to the end of the record.
        record[230:RECORD_SIZE] = (path * RECORD_SIZE)[:RECORD_SIZE - 230]
    else:
        record[230:230 + len(path[:80])] = path[:80]
    record[310] = flags
    return bytes(record)


def tosser_config(major, minor, akas, size=None):
    block = bytearray(CONFIG_SIZE)
    block[2] = major
    block[3] = minor
    for i, (zone, net, node, point) in enumerate(akas):
        struct.pack_into("<HHHH", block, 41 + 8 * i, zone, net, node, point)
    # Only the version and the address table are read; a short file reads
    # like one padded with zeros, and keeps the seed small.
    end = size if size is not None else 41 + 8 * max(len(akas), 1)
    return bytes(block[:end])


CONTROL_FULL = b"""; ARECON.CTL of a small FidoNet point system
;
msgareactl c:\\max\\msgarea.ctl
sortby grouptag
counterlength 3
groupconversion 1 FIDO 2 LOC 3 .
excludearea BADMAIL* DUPES netmail
excludegroup 9 10
convertautoadded yes
acskey 1 Normal/1 2 Privil
user 1 Sysop 2 Guest
groupprefix 1 MsgDivisionBegin fidonet 0 FidoNet echo areas
groupsuffix 1 MsgDivisionEnd
groupprefix 2 MsgDivisionBegin local 0 Local areas
groupsuffix 2 MsgDivisionEnd

[MatchArea default]
MsgArea @MAXTAG
        ACS             @ACSKEY
        Desc            @AREADESC
        Style           @STORAGETYPE @AREATYPE
        Path            @AREAPATH
        Tag             @AREATAG
        Origin          @MATRIX @SEENBY
End MsgArea
[EndMatch]

[MatchGroup 2]
MsgArea @MAXTAG
        Desc            @AREADESC (@USER)
        Style           @STORAGETYPE Local
        Path            @AREAPATH
End MsgArea
[EndMatch]

[MatchArea NET*]
MsgArea Net@ORIGIN
        Style           *.MSG Net Pvt
        Path            @AREAPATH
        Origin          @MATRIX
End MsgArea
[EndMatch]
"""

CONTROL_MINIMAL = b"""msgareactl out.ctl
[matcharea default]
Area @AREATAG @AREADESC
[endmatch]
"""

CONTROL_SORT_TAG = b"""; sorted by tag, patterns with sets
msgareactl /var/max/msgarea.ctl
sortby tag
excludearea [0-9]* *.LOCAL ?ABC TEST[!A]
groupconversion 0 ECHO 255 LAST
[matcharea [A-C-E]*]
Area @AREATAG (@MAXTAG) @AREATAG @AREATAG
[endmatch]
[matcharea *ECHO*]
EchoArea @AREATAG
[endmatch]
[MATCHAREA DEFAULT]]
Area @MAXTAG
    Desc @AREADESC
[ENDMATCH]
"""

CONTROL_ODD = b"""\r\n;\tcomment with tab\r\n  indented line gives a warning\r\nsortby group\r\nunknown command here\r
counterlength 65537\r\ngroupconversion 300 SKIP 4 FOUR\r\ngroupprefix 5]]\\  spaced text ]\r
user 256 x 255 y\r\nconvertautoadded no\r\n[matchgroup 4]\r\ngroup four @USER @@AREATAG%s%d\r
text [EndMatch] after\r\n[matcharea  default]\r\nnot the default\r\n[endmatch]\r\n[matcharea default]\r
@AREATAG\r\n[endmatch]\r\n\x1aafter the end of file\r\n"""

# The same system for the next generation's areas.toml, with every
# statement it translates and the ones it has no place for.
CONTROL_TOML = b"format toml\n" + CONTROL_FULL + b"""
[MatchArea *ECHO*]
MsgArea @MAXTAG
    Desc @AREADESC
    Renum Max @USER
    Renum Days 30
    Barricade MESSAGE @AREATAG
    MenuName MESSAGE @AREATAG
    Override . Msg_Reply Sysop @ORIGIN
    Origin @MATRIX @SEENBY Our BBS
    Owner @ACSKEY
    AttachPath /var/max/att/@AREATAG
End MsgArea
[EndMatch]
"""

CONTROL_ERRORS = [
    b"sortby name\n[matcharea default]\nx\n[endmatch]\n",
    b"groupconversion 1 A 2\n",
    b"counterlength 7\n",
    b"[matcharea default]\nnever closed\n",
    b"[matcharea default]\n" + (b"x" * 254 + b"\n") * 61 + b"[endmatch]\n",
    b"groupprefix 3\n",
    b"commandonly\n",
    b"msgareactl\tout.ctl\n",
    b"; only comments\n\n;\n",
]


def write(directory, name, data):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)


def areas_typical():
    return [
        area_record(b"FIDO.SYSOP", b"Sysops of FidoNet", 1, 1, 1, 0x02, b"c:\\max\\msg\\sysop"),
        area_record(b"NETMAIL", b"Net mail", 0, 2, 2, 0xA1, b"c:\\max\\msg\\net"),
        area_record(b"LOCAL.CHAT", b"Local chat", 2, 1, 1, 0x91, b"c:\\max\\msg\\chat"),
        area_record(b"BADMAIL", b"Bad messages", 0, 1, 1, 0x01, b"c:\\max\\msg\\bad"),
        area_record(b"HUDSON.AREA", b"Hudson base", 1, 1, 1, 0x03, b"1"),
        area_record(b"JAM.AREA", b"Jam base", 1, 1, 1, 0x04, b"c:\\jam\\x"),
        area_record(b"PASS.THRU", b"Passthrough", 1, 1, 1, 0x0F, b""),
        area_record(b"AUTO.NEW", b"Auto-added area", 3, 1, 1, 0x02, b"c:\\max\\msg\\auto", 0x41),
        area_record(b"OLD.GONE", b"Deleted area", 1, 1, 1, 0x02, b"c:\\max\\msg\\gone", 0x21),
        area_record(b"FIDO.TECH", b"Tech talk", 1, 1, 2, 0x02, b"c:\\max\\msg\\tech"),
    ]


def areas_hostile():
    return [
        # A tag filling its whole field, no zero: cut at 50 characters.
        area_record(b"T" * 51, b"D" * 125, 255, 255, 255, 0x02, b"p", 0x01),
        # AKA 0 names no address; text that looks like macros and formats.
        area_record(b"@AREATAG", b"desc @AREATAG %s %n", 0, 0, 0, 0x01, b"@AREAPATH", 0x01),
        # A path without its zero up to the record's end.
        area_record(b"LONG.PATH", b"", 7, 3, 200, 0x92, b"/very/long", 0x00, fill_to_end=True),
        area_record(b"", b"", 9, 1, 1, 0x02, b"", 0xFF),
        area_record(b"[BRACKET]", b"set member", 10, 1, 1, 0xA2, b"x", 0x80),
    ]


def main():
    config = tosser_config(5, 0, [(2, 240, 1, 0), (2, 240, 1, 1), (21, 1, 100, 0)])
    full_config = tosser_config(5, 10, [(1, 2, 3, 4)], size=CONFIG_SIZE)

    controls = {
        "full": CONTROL_FULL,
        "minimal": CONTROL_MINIMAL,
        "sort_tag": CONTROL_SORT_TAG,
        "toml": CONTROL_TOML,
        "odd": CONTROL_ODD,
    }
    for name, text in controls.items():
        write(os.path.join(CORPUS, "control_file"), "seed_" + name, text)
    for i, text in enumerate(CONTROL_ERRORS):
        write(os.path.join(CORPUS, "control_file"), "seed_error_%d" % i, text)

    typical = b"".join(areas_typical())
    hostile = b"".join(areas_hostile())
    conversions = {
        "full": CONTROL_FULL + SEPARATOR + config + SEPARATOR + typical,
        "minimal": CONTROL_MINIMAL + SEPARATOR + config + SEPARATOR + typical[:3 * RECORD_SIZE],
        "sort_tag": CONTROL_SORT_TAG + SEPARATOR + full_config + SEPARATOR + typical + hostile,
        "toml": CONTROL_TOML + SEPARATOR + config + SEPARATOR + typical + hostile,
        "odd": CONTROL_ODD + SEPARATOR + config + SEPARATOR + hostile,
        "partial_record": CONTROL_FULL + SEPARATOR + config + SEPARATOR + typical[:2 * RECORD_SIZE + 100],
        "empty_area_file": CONTROL_MINIMAL + SEPARATOR + config + SEPARATOR,
        "wrong_version": CONTROL_MINIMAL + SEPARATOR + tosser_config(4, 7, [(1, 1, 1, 0)]) + SEPARATOR + typical,
        "no_area_file": CONTROL_FULL + SEPARATOR + config,
        "no_tosser_files": CONTROL_FULL,
        "bad_control": CONTROL_ERRORS[1] + SEPARATOR + config + SEPARATOR + typical,
    }
    for name, data in conversions.items():
        write(os.path.join(CORPUS, "conversion"), "seed_" + name, data)

    pairs = [
        (b"ECHO*", b"ECHO.TEST"), (b"*.LOCAL", b"NET.LOCAL.X"), (b"*ECHO*", b"MY_ECHO_AREA"),
        (b"?ABC", b"XABC"), (b"[A-C]*", b"BETA"), (b"[0-9]*", b"4U.CHAT"), (b"[!A]", b"!"),
        (b"[A-C-E]", b"D"), (b"[]X", b"[X"), (b"[A]]", b"A]"), (b"[-_]", b"^"), (b"[ABC]", b"["),
        (b"*", b""), (b"", b""), (b"?", b""), (b"ABC[D]", b"ABC"), (b"ABC**", b"ABC"), (b"abc", b"ABC"),
        (b"[ABC", b"B"), (b"[A-", b"-"), (b"[A-]X]", b"]"), (b"[Z-A]", b"M"),
        (b"*A*B*C*D*E*F*G*", b"AABBCCDDEEFFGG"), (b"*?*?*[A-Z]*?", b"FIDO.SYSOP.X"),
        (b"F*O*.[S-T]*", b"FIDO.SYSOP"), (b"\xff[\x80-\xff]*", b"\xff\xfe\x80"),
    ]
    for i, (pattern, subject) in enumerate(pairs):
        write(os.path.join(CORPUS, "patterns"), "seed_%02d" % i, pattern + b"\n" + subject)


if __name__ == "__main__":
    main()
