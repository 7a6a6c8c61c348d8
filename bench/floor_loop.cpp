// The kernel floor as a program of its own for bench/peers.sh: every 100 ms after the last
// refresh ended, the dumps that the interface-table library and the address query need (one
// link dump, the statistics dump where the kernel leaves the counters out of it, one IPv4
// address dump) on one fresh netlink socket, parsed for what the window shows, and one short
// line on standard output so the refresh is seen.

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
