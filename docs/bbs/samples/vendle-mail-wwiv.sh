#!/bin/sh
# A WWIV stdio chain: $1 is the instance (node) number. WWIV writes DOOR.SYS
# line 1 as COM1, without the colon, which reads as a local call: --remote
# makes the call remote on standard input and output. Its relay rewrites LF
# to CR LF: --transfer-escape controls keeps LF out of the Zmodem stream.
cd /srv/bbs/vmail || exit 1
exec /usr/local/bin/vendle-mail --remote --line stdio \
    --transfer-escape controls --console none "/srv/bbs/vmail/node$1.cfg"
