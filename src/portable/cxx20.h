// The C++ standard the framework's headers are written in. Every public
// header includes this one, so that a door compiled under C++17 or older
// is told at once what to change (holtrane.pc names the standard too:
// pkg-config --variable=cxx_std holtrane).
#pragma once

#if __cplusplus <= 201703L
#error "the Holtrane headers need C++20: compile the door with -std=c++20"
// A missing header is fatal: the compiler stops here, in place of going on
// through the headers' C++20 with dozens of errors more.
#include <holtrane-headers-need-std-c++20>
#endif
