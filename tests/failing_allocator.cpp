// SPDX-License-Identifier: MIT
// Linked into lolex_failing_allocator, the build of lolex whose allocations
// fail on request: the scanner's (yyalloc and yyrealloc call these) and
// operator new's are counted together from 1, and the one numbered
// LOLEX_FAIL_ALLOCATION fails as it would when memory runs out (a null
// pointer; std::bad_alloc from operator new). Unset or 0, none fails. With
// LOLEX_REPORT_ALLOCATIONS set, the build says on standard error at exit
// how many allocations it made and the size of the largest. Only this
// build reads the variables.
//
// On POSIX systems each block ends where a page that cannot be read or
// written begins, so that a byte touched past the end of a block ends the
// program with SIGSEGV, however little the C library's allocator would have
// rounded the block up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace lolex_test {

namespace {

long count = 0;
std::size_t largest = 0;

bool this_one_fails(std::size_t size) {
    static const long fail_at = [] {
        const char* number = std::getenv("LOLEX_FAIL_ALLOCATION");
        return number ? std::atol(number) : 0L;
    }();
    if (size > largest) largest = size;
    return ++count == fail_at;
}

struct Report {
    ~Report() {
        if (!std::getenv("LOLEX_REPORT_ALLOCATIONS")) return;
        std::fprintf(stderr, "allocations: %ld, largest: %lu\n", count, static_cast<unsigned long>(largest));
    }
} report;

#ifndef _WIN32
// What a block's mapping is, kept just before the block.
struct Header {
    void* mapping;
    std::size_t mapped;
    std::size_t size;
};

// The header is copied in and out: the block, and so the header, need not
// start at a multiple of its alignment.
Header header_of(void* block) {
    Header h;
    std::memcpy(&h, static_cast<char*>(block) - sizeof h, sizeof h);
    return h;
}

// A block of `size` bytes at the end of fresh pages, with a page after it
// that may not be touched. The blocks that hold more than bytes (the
// scanner's state, the marks of NULs) are a multiple of 8 bytes long, so
// they start at a multiple of 8.
void* guarded(std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t data = (size + sizeof(Header) + page - 1) / page * page;
    void* mapping = ::mmap(nullptr, data + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    char* guard = static_cast<char*>(mapping) + data;
    if (::mprotect(guard, page, PROT_NONE) != 0) std::abort();
    char* block = guard - size;
    const Header h{mapping, data + page, size};
    std::memcpy(block - sizeof h, &h, sizeof h);
    return block;
}

void release(void* block) {
    if (!block) return;
    const Header h = header_of(block);
    ::munmap(h.mapping, h.mapped);
}

void* resized(void* block, std::size_t size) {
    void* moved = guarded(size);
    if (moved && block) {
        const std::size_t had = header_of(block).size;
        std::memcpy(moved, block, had < size ? had : size);
        release(block);
    }
    return moved;
}
#else
void* guarded(std::size_t size) { return std::malloc(size); }
void release(void* block) { std::free(block); }
void* resized(void* block, std::size_t size) { return std::realloc(block, size); }
#endif

}  // namespace

void* malloc(std::size_t size) { return this_one_fails(size) ? nullptr : guarded(size); }

void* realloc(void* block, std::size_t size) { return this_one_fails(size) ? nullptr : resized(block, size); }

void free(void* block) { release(block); }

}  // namespace lolex_test

// lolex itself uses no operator new; should any code come to, its
// allocations count and fail like the scanner's.
void* operator new(std::size_t size) {
    void* block = lolex_test::malloc(size > 0 ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}
void operator delete(void* block) noexcept { lolex_test::free(block); }
void operator delete(void* block, std::size_t) noexcept { lolex_test::free(block); }
