// vendle-guess: the guessing-game door. Host options set up the Linux
// layer; the words after them are the door's command tail.

#include <holtrane/frame/run_door.h>

#include "guess/game.h"

int main(int argc, char** argv) {
  return holtrane::RunDoor(holtrane::kGuessDoor, argc, argv, holtrane::GuessVisit);
}
