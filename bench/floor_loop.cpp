// The job's floor as a program of its own for bench/peers.sh: every 100 ms after the last
// refresh ended, the least a whole refresh does (bench/floor.h, JobFloor): the dumps the
// interface-table library and the address query need, the texts of every line, and the status
// file replaced in the working folder. One timer wake-up per refresh.

#include "bench/floor.h"

#include <cstdio>
#include <fcntl.h>
#include <time.h>

int main()
{
    const timespec interval{0, 100'000'000};
    for (;;) {
        if (vesparo::bench::JobFloor(AT_FDCWD) == 0) {
            std::fputs("vesparo_floor_loop: a refresh failed\n", stderr);
            return 1;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, 0, &interval, nullptr);
    }
}
