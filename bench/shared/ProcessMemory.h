#pragma once
// The process's memory as the long-running benchmarks report it: what is
// resident now, and the most it ever was; and the C library's heap in use,
// which a structure's memory changes byte for byte where the resident size
// also carries what the library keeps for later.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace benchsupport {

inline double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

inline double heapInUseMegabytes()
{
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace benchsupport
