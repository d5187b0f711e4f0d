// SPDX-License-Identifier: MIT
// Linked into lolex_failing_allocator, the build of lolex whose allocations
// fail on request: the scanner's (yyalloc and yyrealloc call these) and
// operator new's are counted together from 1, and the one numbered
// LOLEX_FAIL_ALLOCATION fails as it would when memory runs out (a null
// pointer; std::bad_alloc from operator new). Unset or 0, none fails. With
// LOLEX_REPORT_ALLOCATIONS set, the build says on standard error at exit
// how many allocations it made and the size of the largest. Only this
// build reads the variables.
#include <cstdio>
#include <cstdlib>
#include <new>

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

}  // namespace

void* malloc(std::size_t size) { return this_one_fails(size) ? nullptr : std::malloc(size); }

void* realloc(void* block, std::size_t size) {
    return this_one_fails(size) ? nullptr : std::realloc(block, size);
}

}  // namespace lolex_test

// lolex itself uses no operator new; should any code come to, its
// allocations count and fail like the scanner's.
void* operator new(std::size_t size) {
    void* block = lolex_test::malloc(size > 0 ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
