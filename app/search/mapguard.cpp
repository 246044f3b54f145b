#include "app/search/mapguard.hpp"

#include <sqlite3.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace mapguard {

namespace {

// The maps of database files in this process, for the SIGBUS handler: a
// fixed table it reads without a lock.  A slot is free while its end is 0;
// its version is odd while a writer changes it, so that the handler reads
// a slot's two ends as one.  Writers take the mutex.
struct Region {
    std::atomic<unsigned> version{0};
    std::atomic<std::uintptr_t> begin{0}, end{0};
};
constexpr int kRegions = 512;
Region regions[kRegions];
std::mutex regionsMutex;
std::atomic<unsigned long> faultCount{0};
std::uintptr_t systemPage = 4096;
struct sigaction before {};

static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
              std::atomic<unsigned long>::is_always_lock_free);

void writeRegion(Region& r, std::uintptr_t begin, std::uintptr_t end) {
    r.version.fetch_add(1);
    r.begin.store(begin);
    r.end.store(end);
    r.version.fetch_add(1);
}

bool addRegion(const void* at, std::size_t length) {
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    std::lock_guard hold(regionsMutex);
    for (Region& r : regions) {
        if (r.end.load() != 0) continue;
        writeRegion(r, begin, begin + length);
        return true;
    }
    return false;
}

// [at, at + length) is no longer mapped: every region is cut back to what
// lies outside it.
void removeRegion(const void* at, std::size_t length) {
    const auto from = reinterpret_cast<std::uintptr_t>(at), to = from + length;
    std::lock_guard hold(regionsMutex);
    for (Region& r : regions) {
        const std::uintptr_t b = r.begin.load(), e = r.end.load();
        if (e == 0 || e <= from || b >= to) continue;
        if (b >= from && e <= to) {
            writeRegion(r, 0, 0);
        } else if (b < from && e > to) {
            // A hole in the middle: the part after it takes a slot of its
            // own (when none is free it goes unguarded, as a map was before).
            writeRegion(r, b, from);
            for (Region& free : regions)
                if (free.end.load() == 0) {
                    writeRegion(free, to, e);
                    break;
                }
        } else if (b < from) {
            writeRegion(r, b, from);
        } else {
            writeRegion(r, to, e);
        }
    }
}

// A read past the end of a mapped file: the pages of the map from the one
// read to its end become pages of zeros, private to this process, and the
// read is done again on them.  Any other SIGBUS goes to the handler there
// was before, or ends the process as it would have.
void onBus(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0 && at != 0) {
        for (Region& r : regions) {
            unsigned v = 0;
            std::uintptr_t b = 0, e = 0;
            do {
                v = r.version.load();
                b = r.begin.load();
                e = r.end.load();
            } while ((v & 1u) != 0 || r.version.load() != v);
            if (e == 0 || at < b || at >= e) continue;
            const std::uintptr_t from = at - at % systemPage;
            void* zeros = mmap(reinterpret_cast<void*>(from), e - from, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                faultCount.fetch_add(1);
                errno = savedErrno;
                return;
            }
        }
    }
    errno = savedErrno;
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(signal, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
        return;
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    // A fault comes again as the read is done again; a sent signal is sent
    // again.
    if (info->si_code <= 0) raise(signal);
}

// SQLite's own maps, made through the platform layer's system calls:
// replaced by these, which enter each map in the table.
using MmapCall = void* (*)(void*, std::size_t, int, int, int, off_t);
using MunmapCall = int (*)(void*, std::size_t);
using MremapCall = void* (*)(void*, std::size_t, std::size_t, int, ...);
MmapCall libraryMmap = nullptr;
MunmapCall libraryMunmap = nullptr;
MremapCall libraryMremap = nullptr;

void* guardedMmap(void* at, std::size_t length, int protection, int flags, int fd, off_t offset) {
    void* p = libraryMmap(at, length, protection, flags, fd, offset);
    if (p == MAP_FAILED || fd < 0 || addRegion(p, length)) return p;
    // No room to guard it: no map, and SQLite reads by read calls.
    libraryMunmap(p, length);
    errno = ENOMEM;
    return MAP_FAILED;
}

int guardedMunmap(void* at, std::size_t length) {
    removeRegion(at, length);
    return libraryMunmap(at, length);
}

void* guardedMremap(void* at, std::size_t length, std::size_t newLength, int flags, ...) {
    removeRegion(at, length);
    void* p = libraryMremap(at, length, newLength, flags);
    // Kept as it is when the table has no room: the library would let go
    // of the old place, which may no longer be its own.
    addRegion(p == MAP_FAILED ? at : p, p == MAP_FAILED ? length : newLength);
    return p;
}

void replaceLibraryCalls() {
    sqlite3_vfs* const vfs = sqlite3_vfs_find("unix");
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return;
    libraryMmap = reinterpret_cast<MmapCall>(vfs->xGetSystemCall(vfs, "mmap"));
    libraryMunmap = reinterpret_cast<MunmapCall>(vfs->xGetSystemCall(vfs, "munmap"));
    libraryMremap = reinterpret_cast<MremapCall>(vfs->xGetSystemCall(vfs, "mremap"));
    if (!libraryMmap || !libraryMunmap) return;
    // The unmapping first: a map made through the new call is always let
    // go of through the new one.
    vfs->xSetSystemCall(vfs, "munmap", reinterpret_cast<sqlite3_syscall_ptr>(guardedMunmap));
    if (libraryMremap) vfs->xSetSystemCall(vfs, "mremap", reinterpret_cast<sqlite3_syscall_ptr>(guardedMremap));
    vfs->xSetSystemCall(vfs, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(guardedMmap));
}

void installGuard() {
    systemPage = std::uintptr_t(sysconf(_SC_PAGESIZE));
    struct sigaction guard {};
    guard.sa_sigaction = onBus;
    guard.sa_flags = SA_SIGINFO;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGBUS, &guard, &before);
    replaceLibraryCalls();
}

}  // namespace

void guardMaps() {
    static std::once_flag once;
    std::call_once(once, installGuard);
}

unsigned long faults() { return faultCount.load(); }

}  // namespace mapguard
