// The kernel floor as a program of its own for bench/peers.sh: every 100 ms after the last
// refresh ended, one link dump and one IPv4 address dump on one fresh netlink socket, parsed
// for what the window shows, and one short line on standard output so the refresh is seen.

#include "bench/floor.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main()
{
    for (;;) {
        std::printf("%zu\n", vesparo::bench::KernelFloor(true));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
