// SPDX-License-Identifier: MIT
#include "platform/sockets/openfiles.h"

#include <dirent.h>
#include <sys/resource.h>

namespace {

// Plenty for everything the window opens besides connections; small beside the 1024 that is
// the least any desktop allows.
constexpr long Reserve = 64;

long SoftLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return static_cast<long>(limit.rlim_cur);
}

// The descriptors this process holds, the one that lists them left out; -1 when unknown.
long OpenDescriptors() {
    DIR* const listing = ::opendir("/proc/self/fd");
    if (!listing)
        return -1;
    long open = 0;
    while (const dirent* const entry = ::readdir(listing))
        open += entry->d_name[0] == '.' ? 0 : 1;
    ::closedir(listing);
    return open - 1;
}

} // namespace

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool LeavesReserve(long more) {
    const long limit = SoftLimit();
    if (limit < 0)
        return true;
    // Without /proc nothing can be counted, and at the limit the listing cannot even be opened.
    const long open = OpenDescriptors();
    return open >= 0 && open + more + Reserve <= limit;
}
