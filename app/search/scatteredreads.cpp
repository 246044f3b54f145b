#include "app/search/scatteredreads.hpp"

#include "app/search/btreepages.hpp"
#include "app/search/cacheprobe.hpp"
#include "app/search/mapguard.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace scatteredreads {

namespace {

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
    std::vector<unsigned> pages = btreepages::leafPages(m.fd, request.root, request.rows, request.n);
    if (pages.empty()) return;
    const std::size_t pageSize = btreepages::filePageSize(m.fd);
    // Asking for pages the cache holds costs a look-up each, thousands of
    // calls over a list.
    if (pageSize < 512 || cacheprobe::pagesCached(m.fd, pages, pageSize)) return;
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

const char* layerName() {
    static sqlite3_vfs layer{};
    static std::once_flag once;
    std::call_once(once, [] {
        mapguard::guardMaps();
        sqlite3_vfs* under = platform();
        layer = *under;
        layer.pNext = nullptr;
        layer.zName = "velmo-scattered";
        layer.szOsFile = int(sizeof(ScatteredFile)) + under->szOsFile;
        layer.pAppData = under;
        layer.xOpen = openFile;
        sqlite3_vfs_register(&layer, 0);
    });
    return layer.zName;
}

bool start(sqlite3* handle) { return sqlite3_file_control(handle, "main", kStart, nullptr) == SQLITE_OK; }

bool prefetchRows(sqlite3* handle, unsigned root, const long long* rows, std::size_t n, bool inOrder,
                  std::size_t ahead) {
    PrefetchRequest request{root, rows, n, inOrder, ahead};
    return sqlite3_file_control(handle, "main", kPrefetch, &request) == SQLITE_OK;
}

}  // namespace scatteredreads
