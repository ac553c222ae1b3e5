/* The limit of bench_startup: a trivial C program, one write of one byte. */
#include <unistd.h>

int main(void) { return write(1, "x", 1) == 1 ? 0 : 1; }
