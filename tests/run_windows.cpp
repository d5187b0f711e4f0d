// SPDX-License-Identifier: MIT
// run() on Windows: lolex.exe started with CreateProcess, with exact bytes
// on its standard input (a pipe or a file) and its standard output and
// error read to their ends, as run.cpp does on POSIX with fork and exec.
#include "run.hpp"

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <windows.h>

namespace lolex_test {

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": Windows error " + std::to_string(GetLastError()));
}

// A handle closed when it goes out of scope.
struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    void close() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// A pipe of which the child inherits one end: the reading end when
// `child_reads`, otherwise the writing end.
void make_pipe(Handle& read_end, Handle& write_end, bool child_reads) {
    check(CreatePipe(&read_end.h, &write_end.h, &inherited, 0), "CreatePipe");
    check(SetHandleInformation(child_reads ? write_end.h : read_end.h, HANDLE_FLAG_INHERIT, 0),
          "SetHandleInformation");
}

void write_all(HANDLE to, std::string_view data) {
    while (!data.empty()) {
        DWORD done = 0;
        const DWORD size = data.size() < (1u << 20) ? static_cast<DWORD>(data.size()) : 1u << 20;
        if (!WriteFile(to, data.data(), size, &done, nullptr)) return;  // the child stopped reading
        data.remove_prefix(done);
    }
}

std::string read_all(HANDLE from) {
    std::string all;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0) all.append(chunk, got);
    return all;
}

// One argument as the C runtime splits a command line: in quotes, with a
// backslash before each quote and before the backslashes that precede one.
std::string quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, '\\');
    return q + "\"";
}

// The environment block: this process's, with each of `extra` (NAME=value)
// in place of a setting of the same name.
std::string environment(const std::vector<std::string>& extra) {
    std::string block;
    char* all = GetEnvironmentStringsA();
    for (const char* e = all; *e != '\0'; e += std::strlen(e) + 1) {
        const std::string_view setting(e);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || setting.substr(0, setting.find('=') + 1) == x.substr(0, x.find('=') + 1);
        if (!replaced) block.append(setting).push_back('\0');
    }
    FreeEnvironmentStringsA(all);
    for (const std::string& x : extra) block.append(x).push_back('\0');
    block.push_back('\0');
    return block;
}

// A scratch file that holds `input` and is deleted once closed; the child
// shares its handle, and so its offset.
void make_input_file(Handle& file, const std::string& input, char (&name)[MAX_PATH + 1]) {
    char folder[MAX_PATH + 1];
    check(GetTempPathA(sizeof folder, folder) > 0, "GetTempPath");
    check(GetTempFileNameA(folder, "lol", 0, name) != 0, "GetTempFileName");
    file.h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    check(file.h != INVALID_HANDLE_VALUE, "CreateFile");
    write_all(file.h, input);
    check(SetFilePointer(file.h, 0, nullptr, FILE_BEGIN) == 0, "SetFilePointer");
}

}  // namespace

Result run(const Options& how) {
    Handle in_read, in_write, out_read, out_write, err_read, err_write, in_file, out_file;
    char in_name[MAX_PATH + 1] = "";
    make_pipe(err_read, err_write, false);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdError = err_write.h;
    switch (how.in) {
        case Stdin::pipe:
            make_pipe(in_read, in_write, true);
            start.hStdInput = in_read.h;
            break;
        case Stdin::file:
            make_input_file(in_file, how.input, in_name);
            start.hStdInput = in_file.h;
            break;
        case Stdin::directory:
            in_file.h = CreateFileA(".", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            check(in_file.h != INVALID_HANDLE_VALUE, "CreateFile .");
            start.hStdInput = in_file.h;
            break;
        case Stdin::closed: start.hStdInput = nullptr; break;
        case Stdin::descriptor: throw std::runtime_error("descriptors that a test made are given on POSIX only");
    }
    switch (how.out) {
        case Stdout::pipe:
        case Stdout::pipe_closed_early:
            make_pipe(out_read, out_write, false);
            start.hStdOutput = out_write.h;
            break;
        case Stdout::closed: start.hStdOutput = nullptr; break;
        case Stdout::input_file:
            out_file.h = CreateFileA(in_name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     &inherited, OPEN_EXISTING, 0, nullptr);
            check(out_file.h != INVALID_HANDLE_VALUE, "CreateFile (the input's file, to append)");
            start.hStdOutput = out_file.h;
            break;
        case Stdout::dev_full: throw std::runtime_error("Windows has no device that is always full");
        case Stdout::descriptor: throw std::runtime_error("descriptors that a test made are given on POSIX only");
    }

    const std::string path = how.binary.empty() ? binary_path() : how.binary;
    std::string command_line = quoted(path);
    for (const std::string& a : how.args) command_line += " " + quoted(a);
    std::string env = environment(how.env);
    // Under load, wine's CreateProcess now and then fails with an internal
    // error and succeeds when tried again: it is tried for a minute.
    PROCESS_INFORMATION child{};
    bool started = false;
    for (int attempt = 0; attempt < 300 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        started = CreateProcessA(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, env.data(), nullptr,
                                 &start, &child);
        if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    check(started, "CreateProcess");
    Handle process, thread;
    process.h = child.hProcess;
    thread.h = child.hThread;
    in_read.close();
    out_write.close();
    err_write.close();
    if (how.out == Stdout::pipe_closed_early) out_read.close();

    std::thread feeder;
    if (how.in == Stdin::pipe) {
        feeder = std::thread([&] {
            const auto pid = static_cast<pid_t>(child.dwProcessId);
            if (how.chunk == 0) {
                if (how.before_writing_in) how.before_writing_in(pid);
                write_all(in_write.h, how.input);
            } else {
                for (std::size_t at = 0; at < how.input.size(); at += how.chunk) {
                    if (how.before_writing_in) how.before_writing_in(pid);
                    write_all(in_write.h, std::string_view(how.input).substr(at, how.chunk));
                    Sleep((how.chunk_pause_us + 999) / 1000);
                }
            }
            in_write.close();
        });
    }
    std::thread beside;
    if (how.while_running) beside = std::thread(how.while_running, static_cast<pid_t>(child.dwProcessId));

    Result result;
    std::thread out_reader;
    if (out_read.h != nullptr) out_reader = std::thread([&] { result.out = read_all(out_read.h); });
    result.err = read_all(err_read.h);
    if (out_reader.joinable()) out_reader.join();
    if (feeder.joinable()) feeder.join();
    if (beside.joinable()) beside.join();

    WaitForSingleObject(process.h, INFINITE);
    DWORD code = 0;
    check(GetExitCodeProcess(process.h, &code), "GetExitCodeProcess");
    result.status = static_cast<int>(code);
    if (how.in == Stdin::file) result.rest = read_all(in_file.h);
    return result;
}

}  // namespace lolex_test
