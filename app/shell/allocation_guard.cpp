// The program's allocation functions: the C library's, but for a small
// request that fails.
//
// When the address space is used up (a limit such as ulimit -v), an
// allocation fails.  The toolkit and its database driver do not look for a
// null pointer and would crash on it; so a small request that fails ends the
// program with the one line that says it ran out of memory (endOutOfMemory),
// wherever it is made.  A large request that fails is handed back failed, as
// before: the code that asked for much (a structure's reflections, a file read
// whole) refuses that input and goes on.  The executable's definitions take
// the place of the C library's for every library of the process.
//
// Builds under a sanitizer keep the sanitizer's own allocation functions: a
// sanitizer that replaces them (address, thread, memory, leak) would find
// ours in its place and stop at start.  The build defines
// VELMO_SANITIZED_BUILD for any -fsanitize= flag; GCC also says so by
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang by __has_feature, which
// covers a sanitizer switched on past the build's flags.
#include "app/shell/runmodes.hpp"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__)
#define VELMO_SANITIZED_BUILD 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer) || \
    __has_feature(hwaddress_sanitizer)
#define VELMO_SANITIZED_BUILD 1
#endif
#endif

#if !defined(VELMO_SANITIZED_BUILD)

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

// A request below this that fails means the address space is full.
constexpr std::size_t kLargeRequest = std::size_t(1) << 20;

// Runs inside malloc: see endOutOfMemory for what it may not do.
void* checked(void* block, std::size_t size) {
    if (!block && size > 0 && size < kLargeRequest) endOutOfMemory();
    return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return checked(__libc_malloc(size), size); }

void* calloc(std::size_t count, std::size_t size) {
    const std::size_t total = count * size;
    const bool overflows = size != 0 && total / size != count;
    return checked(__libc_calloc(count, size), overflows ? kLargeRequest : total);
}

void* realloc(void* block, std::size_t size) { return checked(__libc_realloc(block, size), size); }

}  // extern "C"

#endif
