// SPDX-License-Identifier: MIT
// The platform layer on Windows: the C runtime's descriptors 0 and 1, put in
// binary mode so that they carry bytes unchanged as on other systems (a CR
// LF stays two bytes, a line feed written stays one, and the byte 0x1A is
// not the end of a file). At a console, a line that begins with Ctrl-Z
// ends the input (console.hpp).
#include "platform.hpp"

#include "console.hpp"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace lolex::platform {

namespace {

constexpr int stdin_fd = 0;
constexpr int stdout_fd = 1;

// Before the program reads or writes anything. Standard error keeps the
// text mode of every console program's messages.
[[maybe_unused]] const bool binary_streams = [] {
    _setmode(stdin_fd, _O_BINARY);
    _setmode(stdout_fd, _O_BINARY);
    return true;
}();

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool stdin_is_console() {
    static const bool console = [] {
        DWORD mode = 0;
        return GetConsoleMode(handle_of(stdin_fd), &mode) != 0;
    }();
    return console;
}

// A file on disk, as the system knows it: its volume's serial number and
// its id on that volume.
struct FileIdentity {
    ULONGLONG volume = 0;
    unsigned char id[16] = {};
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && std::memcmp(id, other.id, sizeof id) == 0;
    }
};

// The 128-bit id of Windows 8 and later, which ReFS needs. It is also the
// one that wine answers for the descriptors that a POSIX shell hands a
// Windows program, where GetFileInformationByHandle fails (invalid handle).
bool by_file_id(HANDLE file, FileIdentity& identity) {
    FILE_ID_INFO info;
    if (!GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info)) return false;
    identity.volume = info.VolumeSerialNumber;
    std::memcpy(identity.id, info.FileId.Identifier, sizeof identity.id);
    return true;
}

// The 64-bit index of every Windows, where the id is not available (older
// systems, some file systems).
bool by_file_index(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    identity = {};
    identity.volume = info.dwVolumeSerialNumber;
    const DWORD index[2] = {info.nFileIndexLow, info.nFileIndexHigh};
    std::memcpy(identity.id, index, sizeof index);
    return true;
}

// The C runtime counts bytes in an unsigned int.
unsigned int at_most(std::size_t size) { return size < INT_MAX ? static_cast<unsigned int>(size) : INT_MAX; }

}  // namespace

long read_stdin(char* into, std::size_t room) {
    static ConsoleLines console;
    const int got = _read(stdin_fd, into, at_most(room));
    if (got <= 0) return got;
    if (stdin_is_console() && console.ends_input({into, static_cast<std::size_t>(got)})) return 0;
    return got;
}

long write_stdout(const char* data, std::size_t size) {
    const int done = _write(stdout_fd, data, at_most(size));
    if (done < 0) {
        // A pipe whose reader has gone: the C runtime calls it an invalid
        // argument, POSIX a broken pipe, which it is.
        const DWORD error = GetLastError();
        if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE) errno = EPIPE;
    }
    return done;
}

void unread_stdin(std::size_t count) {
    // Only a file on disk can seek; what was read from a pipe or a console
    // is gone.
    if (GetFileType(handle_of(stdin_fd)) == FILE_TYPE_DISK)
        _lseeki64(stdin_fd, -static_cast<long long>(count), SEEK_CUR);
}

bool output_is_input() {
    // Only two files on disk can be one file. The null device, a console
    // and a pipe are never compared: what wine answers for them tells
    // nothing (the null device has the same id on both sides).
    const HANDLE input = handle_of(stdin_fd), output = handle_of(stdout_fd);
    if (GetFileType(input) != FILE_TYPE_DISK || GetFileType(output) != FILE_TYPE_DISK) return false;
    FileIdentity in, out;
    if (by_file_id(input, in) && by_file_id(output, out)) return in == out;
    if (by_file_index(input, in) && by_file_index(output, out)) return in == out;
    // Neither query knows these files: lolex cannot tell, and goes on
    // rather than refuse two files that may well be different.
    return false;
}

const char* error_text(int error, char* buffer, std::size_t size) {
    return strerror_s(buffer, size, error) == 0 ? buffer : "Unknown error";
}

}  // namespace lolex::platform
