#include "platform/InterruptedSaves.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace gyrelle {

namespace {

// Fixed slots, as a signal handler may neither allocate nor lock: a slot's
// name is read by the handler only while its state says it is complete.
constexpr int kSlots = 16;
enum SlotState : int { kFree = 0, kFilling = 1, kWatched = 2 };
std::atomic<int> gStates[kSlots];
char gNames[kSlots][PATH_MAX];

constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction gPrevious[2];

void removeWatched()
{
    for (int i = 0; i < kSlots; ++i)
        if (gStates[i].load() == kWatched)
            ::unlink(gNames[i]);
}

void onInterrupt(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    removeWatched();
    const struct sigaction& previous = gPrevious[sig == SIGINT ? 0 : 1];
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(sig);
    } else {
        // The default action: end the process as the signal would have.
        ::sigaction(sig, &previous, nullptr);
        ::raise(sig);
    }
    errno = savedErrno;
}

void installHandlers()
{
    for (int i = 0; i < 2; ++i) {
        struct sigaction previous {};
        if (::sigaction(kSignals[i], nullptr, &previous) != 0)
            continue;
        // A process started with the signal ignored (nohup, a background
        // job) is not interrupted by it: nothing to clean up then.
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
            continue;
        gPrevious[i] = previous;
        struct sigaction ours {};
        ours.sa_sigaction = onInterrupt;
        ours.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        ::sigaction(kSignals[i], &ours, nullptr);
    }
}

} // namespace

int watchTemporary(const std::string& name)
{
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!gStates[i].compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(gNames[i], name.c_str(), name.size() + 1);
        gStates[i].store(kWatched);
        return i;
    }
    return -1;
}

void forgetTemporary(int ticket)
{
    if (ticket >= 0 && ticket < kSlots)
        gStates[ticket].store(kFree);
}

} // namespace gyrelle
