// SPDX-License-Identifier: MIT
// Loaded into lolex by a write failure test (LD_PRELOAD): every write of
// some bytes to standard output writes none of them and returns 0, as a
// broken device driver or filesystem may. Other descriptors are written as
// usual.
#include <cstddef>

#include <sys/syscall.h>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (fd == STDOUT_FILENO && size > 0) return 0;
    return static_cast<ssize_t>(::syscall(SYS_write, fd, data, size));
}
