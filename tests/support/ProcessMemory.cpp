/*
 * Reads the resident page count, the second field of /proc/self/statm, and converts it to
 * kilobytes.
 */
#include "support/ProcessMemory.h"

#include <cstdio>

#include <unistd.h>

long residentKilobytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long pages = 0, resident = 0;
    const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    // With 4096-byte pages, 1000 resident pages give 4000 kB.
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}
