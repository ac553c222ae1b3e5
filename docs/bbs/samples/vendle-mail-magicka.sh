#!/bin/sh
# Magicka runs a door with the node number and the caller's socket
# descriptor. The door runs in its own directory, where its mail-box index
# files, HOLTRANE.ERR and 1.NUM are kept.
node=$1
cd /srv/bbs/vmail || exit 1
# A stdio door (stdio = true). For a socket door (stdio = false) leave out
# "--line stdio": the DOOR32.SYS named in node$node.cfg names the socket.
exec /usr/local/bin/vendle-mail --line stdio --console none "/srv/bbs/vmail/node$node.cfg"
