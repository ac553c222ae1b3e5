#!/bin/sh
# Magicka's socket door (stdio = false): $1 is the node number, $2 the
# caller's socket, which the DOOR32.SYS named in node$1.cfg names too; the
# door speaks telnet on it. The door runs in its own directory, where its
# mail-box index files, HOLTRANE.ERR and 1.NUM are kept. --charset auto
# asks the caller's terminal for CP437 or UTF-8.
cd /srv/bbs/vmail || exit 1
exec /usr/local/bin/vendle-mail --console none --charset auto "/srv/bbs/vmail/node$1.cfg"
