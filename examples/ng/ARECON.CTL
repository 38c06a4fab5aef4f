; ARECON.CTL for Maximus NG: the next generation of the BBS reads its
; message areas from config/areas/msg/areas.toml under its system
; directory instead of a compiled MSGAREA.CTL. The templates are the area
; statements of the old file; `format toml` translates each area they give
; into an [[area]] table, and each MsgDivisionBegin into a [[division]].
;
; Try it from the top of the source tree:
;     IMAIL=examples/imail build/arecon -c examples/ng/ARECON.CTL
; For the BBS, give msgareactl the absolute path of its areas.toml and
; includefile the absolute path of the file of your own areas.

msgareactl build/areas.toml
format toml

; The BBS has no Include: it reads one file. Your own areas (comments to
; the sysop, local areas) go in a file of their own, written as it is
; after the header.
includefile examples/ng/own-areas.toml

; The tosser writes DOS paths; the BBS wants its own.
pathmap C:\MAX\ /srv/max/ lower

excludearea BAD_MSGS DUPE*
excludegroup 5
sortby grouptag

groupconversion 0 L 1 F 2 X
counterlength 3
acskey 0 Normal 1 Normal 2 Normal/X
user 1 500 2 300

groupprefix 1 MsgDivisionBegin fido Normal . FidoNet EchoMail
groupsuffix 1 MsgDivisionEnd
groupprefix 2 MsgDivisionBegin fsx Normal/X . fsxNet EchoMail
groupsuffix 2 MsgDivisionEnd

; The BBS takes every area's addresses from its matrix settings: an
; Origin line gives areas.toml only the origin's text, and the addresses
; are written as "." for the system's own.
[matcharea NETMAIL]
MsgArea NETMAIL
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pvt
        Path    @AREAPATH
End MsgArea
[endmatch]

[matchgroup 0]
MsgArea @MAXTAG
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pub
        Path    @AREAPATH
        Renum   Days 60
End MsgArea
[endmatch]

[matchgroup 2]
MsgArea @MAXTAG
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pub
        Tag     @AREATAG
        Path    @AREAPATH
        Origin  . . The Example BBS, on fsxNet
        Renum   Max @USER
End MsgArea
[endmatch]

[matcharea default]
MsgArea @MAXTAG
        ACS     @ACSKEY
        Desc    @AREADESC
        Style   @STORAGETYPE @AREATYPE Pub HiBit
        Tag     @AREATAG
        Path    @AREAPATH
        Renum   Max @USER
End MsgArea
[endmatch]
