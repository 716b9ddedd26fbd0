#include "MappedFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace quarn {

namespace {

// The live mappings as the signal handler sees them. A handler may only read what it can
// read without a lock, so each mapping has a slot of atomics, taken and given back by
// compare-and-swap. A mapping that finds no free slot is not made (the caller reads the
// file instead): the handler must know every mapping it could be asked about.
struct TMappingSlot {
    std::atomic<bool> Taken{false};
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0}; // page-aligned: the mapping covers whole pages
    std::atomic<bool> Cut{false};
};

constexpr int SlotCount = 64;
TMappingSlot Slots[SlotCount];
static_assert(std::atomic<uintptr_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free);

struct sigaction PreviousAction;
uintptr_t PageSize = 4096;

// Hands a fault that is not ours to whatever handled SIGBUS before.
void PassOn(int signal, siginfo_t* info, void* context) {
    if (PreviousAction.sa_flags & SA_SIGINFO) {
        if (PreviousAction.sa_sigaction) {
            PreviousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (PreviousAction.sa_handler != SIG_DFL && PreviousAction.sa_handler != SIG_IGN) {
        PreviousAction.sa_handler(signal);
        return;
    }
    // The default: put it back, so that the faulting access, run again on return, ends the
    // program as it would have without us. A SIGBUS sent by a process is raised again.
    ::sigaction(SIGBUS, &PreviousAction, nullptr);
    if (info->si_code <= 0)
        ::raise(SIGBUS);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code > 0) {
        for (TMappingSlot& slot : Slots) {
            const uintptr_t begin = slot.Begin.load(std::memory_order_acquire);
            const uintptr_t end = slot.End.load(std::memory_order_acquire);
            if (begin == 0 || address < begin || address >= end)
                continue;
            const uintptr_t from = address / PageSize * PageSize;
            const int savedErrno = errno;
            void* zeros = ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            errno = savedErrno;
            if (zeros == MAP_FAILED)
                break;
            slot.Cut.store(true, std::memory_order_release);
            return;
        }
    }
    PassOn(signal, info, context);
}

void InstallHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        PageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &PreviousAction);
    });
}

int TakeSlot() {
    for (int i = 0; i < SlotCount; ++i) {
        bool expected = false;
        if (Slots[i].Taken.compare_exchange_strong(expected, true))
            return i;
    }
    return -1;
}

} // namespace

TMappedFile::TMappedFile(int fd, uint64_t size) {
    InstallHandler();
    fSlot = TakeSlot();
    if (fSlot < 0)
        return;
    void* map = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        Slots[fSlot].Taken.store(false);
        fSlot = -1;
        return;
    }
    fData = static_cast<char*>(map);
    fSize = size;
    TMappingSlot& slot = Slots[fSlot];
    slot.Cut.store(false);
    slot.End.store((reinterpret_cast<uintptr_t>(fData) + size + PageSize - 1) / PageSize *
                   PageSize);
    slot.Begin.store(reinterpret_cast<uintptr_t>(fData), std::memory_order_release);
}

TMappedFile::~TMappedFile() {
    if (fSlot < 0)
        return;
    TMappingSlot& slot = Slots[fSlot];
    slot.Begin.store(0, std::memory_order_release);
    slot.End.store(0);
    ::munmap(fData, size_t(fSize));
    slot.Taken.store(false, std::memory_order_release);
}

bool TMappedFile::CutShort() const {
    return fSlot >= 0 && Slots[fSlot].Cut.load(std::memory_order_acquire);
}

} // namespace quarn
