#include "platform/openfiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

} // namespace

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool LeavesReserve(long descriptor) {
    const long limit = SoftLimit();
    return descriptor >= 0 && (limit < 0 || descriptor + Reserve < limit);
}

bool RoomForAnother(long open) {
    const int lowest = ::fcntl(static_cast<int>(open), F_DUPFD_CLOEXEC, 0);
    if (lowest < 0)
        return false;
    ::close(lowest);
    return LeavesReserve(lowest);
}
