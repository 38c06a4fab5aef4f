; ARECON.CTL - example control file
;
; Lines starting with a semicolon are comments. Each command is a word, one
; blank, and its argument. Template blocks run from a [matcharea or
; [matchgroup line to a line holding [endmatch]; their lines are written
; as they stand, with the macros filled in.
;
; The tosser's groups on this system:
;   0  NetMail and local areas
;   1  FidoNet echoes     (division "fido")
;   2  fsxNet echoes      (division "fsx", users with key X)
;   5  areas the BBS does not carry

; Where the output goes: change this line first when you copy this file.
; A relative path is taken from the current directory, which suits trying
; the example (it writes build/msgarea.ctl); for the BBS give the absolute
; path of a file of its own, such as /srv/max/msgarea.gen, and Include that
; file from the hand-kept area file.
msgareactl build/msgarea.ctl

; Line ends of the output: lf for the BBS's Unix build, which reads a carriage
; return as part of the text (style flags, division ends, names, tags and
; paths would come out wrong). Write crlf instead when the file is compiled
; by the BBS's DOS or OS/2 build and edited with their editors; those builds
; take lf too.
lineends lf

; The tosser runs under DOS (here in an emulator) and writes its paths as
; C:\MAX\MSG\LOCAL; the BBS's Unix build needs the same directory by its
; Linux name. Each pathmap line replaces the start of a path, in any case,
; and turns the backslashes of the rest into slashes; the longest match
; wins. "lower" lower-cases the rest as well, for a tree whose names the
; emulator made in lower case; leave it out where they keep the tosser's
; case.
pathmap C:\MAX\ /srv/max/ lower

; Leave out the tosser's own areas and a group the BBS does not carry.
excludearea BAD_MSGS DUPE*
excludegroup 5

; Group by group, and by tag within a group.
sortby grouptag

; Area names come from @MAXTAG: a prefix per group and a running number of
; three digits (L000, F000, F001, ...). Tags may hold dots, which the BBS
; does not accept in area names.
groupconversion 0 L 1 F 2 X
counterlength 3

; Per-group values of @ACSKEY and @USER (here: how many messages to keep).
acskey 0 Normal 1 Normal 2 Normal/X
user 1 500 2 300

; One message division per echo network.
groupprefix 1 MsgDivisionBegin fido Normal . FidoNet EchoMail
groupsuffix 1 MsgDivisionEnd
groupprefix 2 MsgDivisionBegin fsx Normal/X . fsxNet EchoMail
groupsuffix 2 MsgDivisionEnd

; NetMail keeps its well-known name and private messages.
[matcharea NETMAIL]
MsgArea NETMAIL
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pvt
        Path    @AREAPATH
        Origin  @MATRIX @FULLSEENBY
End MsgArea
[endmatch]

; Newsletters are read, not written.
[matcharea *NEWS]
MsgArea @MAXTAG
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pub ReadOnly
        Tag     @AREATAG
        Path    @AREAPATH
        Origin  @MATRIX @FULLSEENBY
        Renum   Max @USER
End MsgArea
[endmatch]

; Local areas: no echo tag, old messages go after 60 days.
[matchgroup 0]
MsgArea @MAXTAG
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pub
        Path    @AREAPATH
        Renum   Days 60
End MsgArea
[endmatch]

; fsxNet: no high-bit characters. Its origin and seen-by addresses are the
; area's own in that network, zone 21: @FULLSEENBY gives the seen-by address
; whole, where @SEENBY gives net/node only and the BBS would complete it with
; the zone of its own main address.
[matchgroup 2]
MsgArea @MAXTAG
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pub
        Tag     @AREATAG
        Path    @AREAPATH
        Origin  @MATRIX @FULLSEENBY
        Renum   Max @USER
End MsgArea
[endmatch]

; Every other area: a public echo with high-bit characters allowed.
[matcharea default]
MsgArea @MAXTAG
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pub HiBit
        Tag     @AREATAG
        Path    @AREAPATH
        Origin  @MATRIX @FULLSEENBY
        Renum   Max @USER
End MsgArea
[endmatch]
