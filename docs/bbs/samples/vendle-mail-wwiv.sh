#!/bin/sh
# A WWIV chain of Exec Mode DOOR32 (Socket), command
#   /srv/bbs/vmail/vendle-mail-wwiv.sh %N %H
# $1 is the instance (node) number, $2 the caller's telnet socket: the door
# speaks telnet on it. WWIV writes DOOR.SYS line 1 as COM1, without the
# colon, which reads as a local call: --remote makes the call remote on the
# socket. --charset auto asks the caller's terminal for CP437 or UTF-8.
cd /srv/bbs/vmail || exit 1
exec /usr/local/bin/vendle-mail --remote --line "telnet:$2" \
    --console none --charset auto "/srv/bbs/vmail/node$1.cfg"
