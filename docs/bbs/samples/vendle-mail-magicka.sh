#!/bin/sh
# Magicka's stdio door (stdio = true): $1 is the node number. Magicka relays
# the door's standard input and output; the door cannot see that relay, so
# its transfer escapes every control byte (Magicka passes CR NUL raw to
# callers that drop the NUL). The door runs in its own directory, where its
# mail-box index files, HOLTRANE.ERR and 1.NUM are kept.
cd /srv/bbs/vmail || exit 1
exec /usr/local/bin/vendle-mail --line stdio --console none "/srv/bbs/vmail/node$1.cfg"
