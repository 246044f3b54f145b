#include "app/search/mappedreads.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace mappedreads {

namespace {

// ---------------------------------------------------------------- GUARDED MAPS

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

// ---------------------------------------------------------------- THE FILE LAYER

// File controls only this layer answers (the platform's answers
// SQLITE_NOTFOUND to them).
constexpr int kStart = 0x766d6101;
constexpr int kPrefetch = 0x766d6102;

struct PrefetchRequest {
    unsigned root;
    const long long* rows;
    std::size_t n;
    bool inOrder;
    std::size_t ahead;
};

// One open file: the platform's file right behind it, and, once a page was
// read after start(), a descriptor of its own on the same file, on which
// the kernel reads nothing ahead.
struct ScatteredFile {
    sqlite3_file base;
    sqlite3_file* real = nullptr;
    const char* path = nullptr;  // valid until the file is closed
    bool mainDb = false;
    bool enabled = false;  // start() was called
    bool failed = false;   // no descriptor of its own: the platform's reads, as before
    int fd = -1;
    // The leaf pages of the rows in hand, in the order they are read, not
    // all in the page cache nor all asked of the disk yet: those before
    // `asked` are asked, those before `passed` were read.
    std::vector<unsigned> ahead;
    std::size_t asked = 0, passed = 0;
    std::size_t window = 0;  // pages asked ahead of the last one read
    off_t pageSize = 0;
};

ScatteredFile* self(sqlite3_file* f) { return reinterpret_cast<ScatteredFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return self(f)->real; }
const sqlite3_io_methods& realMethods(sqlite3_file* f) { return *real(f)->pMethods; }

void closeOwn(ScatteredFile& m) {
    if (m.fd >= 0) ::close(m.fd);
    m.fd = -1;
    m.failed = false;
}

// The descriptor of the file SQLite has open: the path opened again, and
// used only when it is still the same file (not moved or replaced since)
// of the size SQLite sees.  Its reads fetch only the pages asked for.
bool openOwn(ScatteredFile& m) {
    sqlite3_int64 size = 0;
    if (realMethods(&m.base).xFileSize(m.real, &size) != SQLITE_OK || size <= 0) return false;
    int moved = 1;
    if (realMethods(&m.base).xFileControl(m.real, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved) return false;
    const int fd = ::open(m.path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened {
    }, named{};
    const bool same = fstat(fd, &opened) == 0 && stat(m.path, &named) == 0 && opened.st_dev == named.st_dev &&
                      opened.st_ino == named.st_ino && opened.st_size == size;
    if (!same) {
        ::close(fd);
        return false;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    m.fd = fd;
    return true;
}

// A page read whole from the file by one read call, as the platform's layer
// reads it (a short read is the rest zeros and SQLITE_IOERR_SHORT_READ),
// without the pages around it that the kernel would read ahead.
int readOwn(ScatteredFile& m, void* out, int amount, sqlite3_int64 offset) {
    auto* to = static_cast<unsigned char*>(out);
    int got = 0;
    while (got < amount) {
        const ssize_t n = ::pread(m.fd, to + got, size_t(amount - got), off_t(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SQLITE_IOERR_READ;
        if (n == 0) break;
        got += int(n);
    }
    if (got == amount) return SQLITE_OK;
    std::memset(to + got, 0, size_t(amount - got));
    return SQLITE_IOERR_SHORT_READ;
}

// Asks the kernel for the pages of `ahead` from `asked` on, runs of pages
// next to one another as one request, until the window lies ahead of the
// last one read: exactly those pages.
void askAhead(ScatteredFile& m) {
    const std::vector<unsigned>& pages = m.ahead;
    const std::size_t most = m.window;
    while (m.asked < pages.size() && m.asked < m.passed + most) {
        std::size_t j = m.asked + 1;
        while (j < pages.size() && j < m.passed + most && pages[j] == pages[j - 1] + 1) ++j;
        posix_fadvise(m.fd, off_t(pages[m.asked] - 1) * m.pageSize, off_t(j - m.asked) * m.pageSize,
                      POSIX_FADV_WILLNEED);
        m.asked = j;
    }
    if (m.asked == pages.size()) m.ahead.clear();
}

// A read at `offset`: when it reads one of the leaves asked for, the
// leaves before it are passed and more are asked.
void passPage(ScatteredFile& m, sqlite3_int64 offset) {
    const auto page = unsigned(offset / m.pageSize + 1);
    for (std::size_t i = m.passed; i < m.asked; ++i)
        if (m.ahead[i] == page) {
            m.passed = i + 1;
            askAhead(m);
            return;
        }
}

// The page size a database file's header gives in its two bytes at offset
// 16 (1 standing for 65 536).
std::size_t headerPageSize(const unsigned char* field) {
    return field[0] == 0 && field[1] == 1 ? 65536 : std::size_t(field[0]) << 8 | field[1];
}

// The page size of the database file open as `fd`: 0 when it cannot be read.
std::size_t filePageSize(int fd) {
    unsigned char field[2] = {};
    return ::pread(fd, field, 2, 16) == 2 ? headerPageSize(field) : 0;
}

// The kernel asked to read the leaf pages of the rows: `ahead` ahead of
// the reads when the rows are read in order, else all at once; nothing
// when the cache holds them.
void prefetch(ScatteredFile& m, const PrefetchRequest& request) {
    if (m.fd < 0 && (m.failed || !openOwn(m))) {
        m.failed = true;
        return;
    }
    m.ahead.clear();
    m.asked = m.passed = 0;
    std::vector<unsigned> pages = leafPages(m.fd, request.root, request.rows, request.n);
    if (pages.empty()) return;
    const std::size_t pageSize = filePageSize(m.fd);
    // Asking for pages the cache holds costs a look-up each, thousands of
    // calls over a list.
    if (pageSize < 512 || pagesCached(m.fd, pages, pageSize)) return;
    m.ahead = std::move(pages);
    m.pageSize = off_t(pageSize);
    m.window = request.inOrder ? std::max<std::size_t>(request.ahead, 1) : m.ahead.size();
    askAhead(m);
}

int fileControl(sqlite3_file* f, int op, void* arg) {
    ScatteredFile& m = *self(f);
    if (op == kPrefetch) {
        if (!m.mainDb) return SQLITE_NOTFOUND;
        prefetch(m, *static_cast<const PrefetchRequest*>(arg));
        return SQLITE_OK;
    }
    if (op == kStart) {
        if (!m.mainDb) return SQLITE_NOTFOUND;
        closeOwn(m);
        m.enabled = true;
        return SQLITE_OK;
    }
    return realMethods(f).xFileControl(m.real, op, arg);
}

int fileClose(sqlite3_file* f) {
    closeOwn(*self(f));
    const int rc = realMethods(f).xClose(real(f));
    self(f)->~ScatteredFile();
    return rc;
}

int fileRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    ScatteredFile& m = *self(f);
    if (m.enabled && !m.failed) {
        if (m.fd < 0 && !openOwn(m)) m.failed = true;
        if (m.fd >= 0) {
            if (!m.ahead.empty()) passPage(m, offset);
            return readOwn(m, out, amount, offset);
        }
    }
    return realMethods(f).xRead(real(f), out, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    return realMethods(f).xWrite(real(f), in, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return realMethods(f).xTruncate(real(f), size); }
int fileSync(sqlite3_file* f, int flags) { return realMethods(f).xSync(real(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return realMethods(f).xFileSize(real(f), size); }
int fileLock(sqlite3_file* f, int level) { return realMethods(f).xLock(real(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return realMethods(f).xUnlock(real(f), level); }
int checkReservedLock(sqlite3_file* f, int* out) { return realMethods(f).xCheckReservedLock(real(f), out); }
int sectorSize(sqlite3_file* f) { return realMethods(f).xSectorSize(real(f)); }
int deviceCharacteristics(sqlite3_file* f) { return realMethods(f).xDeviceCharacteristics(real(f)); }
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realMethods(f).iVersion >= 2 ? realMethods(f).xShmMap(real(f), region, size, extend, out) : SQLITE_IOERR;
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realMethods(f).iVersion >= 2 ? realMethods(f).xShmLock(real(f), offset, n, flags) : SQLITE_IOERR;
}
void shmBarrier(sqlite3_file* f) {
    if (realMethods(f).iVersion >= 2) realMethods(f).xShmBarrier(real(f));
}
int shmUnmap(sqlite3_file* f, int deleteFlag) {
    return realMethods(f).iVersion >= 2 ? realMethods(f).xShmUnmap(real(f), deleteFlag) : SQLITE_OK;
}

const sqlite3_io_methods kMethods = {2,
                                     fileClose,
                                     fileRead,
                                     fileWrite,
                                     fileTruncate,
                                     fileSync,
                                     fileSize,
                                     fileLock,
                                     fileUnlock,
                                     checkReservedLock,
                                     fileControl,
                                     sectorSize,
                                     deviceCharacteristics,
                                     shmMap,
                                     shmLock,
                                     shmBarrier,
                                     shmUnmap,
                                     nullptr,
                                     nullptr};

sqlite3_vfs* platform() { return static_cast<sqlite3_vfs*>(sqlite3_vfs_find(nullptr)); }

int openFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* under = static_cast<sqlite3_vfs*>(vfs->pAppData);
    auto* m = new (f) ScatteredFile;
    m->base.pMethods = nullptr;
    m->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(f) + sizeof(ScatteredFile));
    m->real->pMethods = nullptr;
    const int rc = under->xOpen(under, name, m->real, flags, outFlags);
    if (rc != SQLITE_OK || !m->real->pMethods) {
        if (m->real->pMethods) m->real->pMethods->xClose(m->real);
        m->~ScatteredFile();
        f->pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    m->path = name;
    m->mainDb = name && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READONLY);
    m->base.pMethods = &kMethods;
    return SQLITE_OK;
}

}  // namespace

void guardMaps() {
    static std::once_flag once;
    std::call_once(once, installGuard);
}

unsigned long faults() { return faultCount.load(); }

const char* layerName() {
    static sqlite3_vfs layer{};
    static std::once_flag once;
    std::call_once(once, [] {
        guardMaps();
        sqlite3_vfs* under = platform();
        layer = *under;
        layer.pNext = nullptr;
        layer.zName = "velmo-mapped";
        layer.szOsFile = int(sizeof(ScatteredFile)) + under->szOsFile;
        layer.pAppData = under;
        layer.xOpen = openFile;
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}

bool start(sqlite3* handle) { return sqlite3_file_control(handle, "main", kStart, nullptr) == SQLITE_OK; }

namespace {

// The pages of a table b-tree as the file format lays them out: a page
// header (after the file header on page 1), then two-byte offsets of its
// cells; an inner page's cell is its left child's page number (four bytes)
// and the largest row number under it (a varint), its rightmost child's
// number in the header.
constexpr unsigned char kInnerTablePage = 5, kLeafTablePage = 13;
constexpr int kDeepestTree = 20;

struct TreeReader {
    int fd;
    std::size_t pageSize;
    unsigned pages;
    const long long* rows;
    std::vector<unsigned>& out;
    std::vector<unsigned char> page = {};

    static unsigned be32(const unsigned char* p) {
        return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | unsigned(p[3]);
    }

    // A varint of [p, end): false when it runs past the end.
    static bool varint(const unsigned char* p, const unsigned char* end, long long& value) {
        unsigned long long v = 0;
        for (int i = 0; i < 9; ++i) {
            if (p + i >= end) return false;
            if (i == 8) {
                v = v << 8 | p[i];
                break;
            }
            v = v << 7 | (p[i] & 0x7fu);
            if ((p[i] & 0x80u) == 0) break;
        }
        value = static_cast<long long>(v);
        return true;
    }

    // Page `number` read whole, its header at `at`: false when it is no
    // page of the file or no page of a table.
    bool read(unsigned number, std::size_t& at) {
        if (number < 1 || number > pages) return false;
        page.resize(pageSize);
        if (::pread(fd, page.data(), pageSize, off_t(number - 1) * off_t(pageSize)) != ssize_t(pageSize)) return false;
        at = number == 1 ? 100 : 0;
        return page[at] == kInnerTablePage || page[at] == kLeafTablePage;
    }

    // The levels of inner pages above the leaves, from the first leaf's
    // path (every leaf of the tree lies as deep); -1 when the path is
    // broken.
    int innerLevels(unsigned root) {
        unsigned number = root;
        for (int level = 0; level <= kDeepestTree; ++level) {
            std::size_t at = 0;
            if (!read(number, at)) return -1;
            if (page[at] == kLeafTablePage) return level;
            const std::size_t cells = std::size_t(page[at + 3]) << 8 | page[at + 4];
            const std::size_t offset = cells == 0 ? 0 : std::size_t(page[at + 12]) << 8 | page[at + 13];
            if (cells > 0 && offset + 4 > pageSize) return -1;
            number = be32(cells == 0 ? page.data() + at + 8 : page.data() + offset);
        }
        return -1;
    }

    // Rows [lo, hi) under inner page `number`, `levels` above the leaves:
    // the leaves are named by their parents and never read.
    void visit(unsigned number, std::size_t lo, std::size_t hi, int levels) {
        if (levels == 0) {
            if (number >= 1 && number <= pages) out.push_back(number);
            return;
        }
        std::size_t at = 0;
        if (!read(number, at) || page[at] != kInnerTablePage) return;
        const unsigned char* p = page.data();
        const unsigned char* const end = p + pageSize;
        const std::size_t cells = std::size_t(p[at + 3]) << 8 | p[at + 4];
        if (at + 12 + 2 * cells > pageSize) return;
        const std::size_t first = lo;
        // The children and their counts of rows, taken before the page is
        // read over by the children's visits.
        std::vector<std::pair<unsigned, std::size_t>> children;
        for (std::size_t c = 0; c < cells && lo < hi; ++c) {
            const std::size_t offset = std::size_t(p[at + 12 + 2 * c]) << 8 | p[at + 13 + 2 * c];
            long long largest = 0;
            if (offset + 4 >= pageSize || !varint(p + offset + 4, end, largest)) return;
            const std::size_t past = std::size_t(std::upper_bound(rows + lo, rows + hi, largest) - rows);
            if (past > lo) children.emplace_back(be32(p + offset), past - lo);
            lo = past;
        }
        if (lo < hi) children.emplace_back(be32(p + at + 8), hi - lo);
        std::size_t from = first;
        for (const auto& [child, count] : children) {
            visit(child, from, from + count, levels - 1);
            from += count;
        }
    }
};

}  // namespace

std::vector<unsigned> leafPages(int fd, unsigned root, const long long* rows, std::size_t n) {
    std::vector<unsigned> out;
    unsigned char header[100] = {};
    struct stat file {};
    if (n == 0 || ::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) || fstat(fd, &file) != 0 ||
        std::memcmp(header, "SQLite format 3", 16) != 0)
        return out;
    const std::size_t pageSize = headerPageSize(header + 16);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return out;
    TreeReader tree{fd, pageSize, unsigned(std::min<off_t>(file.st_size / off_t(pageSize), 0xffffffff)), rows, out};
    const int levels = tree.innerLevels(root);
    if (levels >= 0) tree.visit(root, 0, n, levels);
    return out;
}

bool pagesCached(int fd, const std::vector<unsigned>& pages, std::size_t pageSize) {
    if (pages.empty()) return true;
    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    struct stat file {};
    // Past the end, a page may share the last page of the cache with the
    // file's last bytes.
    if (pageSize == 0 || *low < 1 || fstat(fd, &file) != 0 || off_t(*high) * off_t(pageSize) > file.st_size)
        return false;
    const auto system = std::size_t(sysconf(_SC_PAGESIZE));
    const off_t first = off_t(*low - 1) * off_t(pageSize);
    const off_t begin = first - first % off_t(system);
    const auto length = std::size_t(off_t(*high) * off_t(pageSize) - begin);
    // A map only asked which of its pages the cache holds: none of them is
    // read, so none is mapped in and letting it go costs nothing.
    void* const map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, begin);
    if (map == MAP_FAILED) return false;
    constexpr std::size_t kProbes = 4;
    std::vector<unsigned char> resident;
    bool cached = true;
    for (std::size_t k = 0; k < kProbes && cached; ++k) {
        const unsigned page = pages[(pages.size() - 1) * k / (kProbes - 1)];
        const off_t at = off_t(page - 1) * off_t(pageSize);
        const off_t from = at - at % off_t(system);
        const auto span = std::size_t(at + off_t(pageSize) - from);
        resident.assign((span + system - 1) / system, 0);
        cached = ::mincore(static_cast<unsigned char*>(map) + (from - begin), span, resident.data()) == 0 &&
                 std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1u) != 0; });
    }
    ::munmap(map, length);
    return cached;
}

bool rowsCached(const char* path, unsigned root, const long long* rows, std::size_t n) {
    if (n == 0) return true;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Four rows spread over the list, the first and the last among them:
    // the pages pagesCached looks at.
    constexpr std::size_t kSampled = 4;
    std::vector<long long> sample;
    for (std::size_t k = 0; k < kSampled; ++k) {
        const long long row = rows[(n - 1) * k / (kSampled - 1)];
        if (sample.empty() || sample.back() < row) sample.push_back(row);
    }
    const std::vector<unsigned> pages = leafPages(fd, root, sample.data(), sample.size());
    const std::size_t pageSize = pages.empty() ? 0 : filePageSize(fd);
    const bool cached = pageSize >= 512 && pagesCached(fd, pages, pageSize);
    ::close(fd);
    return cached;
}

bool prefetchRows(sqlite3* handle, unsigned root, const long long* rows, std::size_t n, bool inOrder,
                  std::size_t ahead) {
    PrefetchRequest request{root, rows, n, inOrder, ahead};
    return sqlite3_file_control(handle, "main", kPrefetch, &request) == SQLITE_OK;
}

}  // namespace mappedreads
