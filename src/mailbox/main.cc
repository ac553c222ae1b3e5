// vendle-mail: the mail-box door. Host options set up the Linux layer; the
// words after them are the door's command tail.

#include <holtrane/frame/run_door.h>

#include "mailbox/visit.h"

int main(int argc, char** argv) {
  return holtrane::RunDoor(holtrane::kMailboxDoor, argc, argv, holtrane::MailboxVisit);
}
