// SPDX-License-Identifier: MIT
#include "run.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lolex_test {

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;  // the reader went away; that is the child's business
        done += static_cast<std::size_t>(n);
    }
}

// Leaves `fd`, the write end of a pipe, non-blocking and the pipe full.
void fill(int fd) {
    check(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl");
    const std::string page(4096, '#');
    while (::write(fd, page.data(), page.size()) > 0) {}
    while (::write(fd, page.data(), 1) > 0) {}
    check(errno == EAGAIN, "filling the pipe");
}

// Reads both pipes to their ends, without letting either one fill up, and
// calls `before_out_read` (if set) before each read of `out_fd`.
void drain(int out_fd, int err_fd, std::string& out, std::string& err,
           const std::function<void()>& before_out_read) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* into[2] = {&out, &err};
    int open = (out_fd >= 0) + (err_fd >= 0);
    if (out_fd < 0) fds[0].fd = -1;
    char chunk[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            check(false, "poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            if (i == 0 && before_out_read) before_out_read();
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(chunk, static_cast<std::size_t>(n));
            }
        }
    }
}

}  // namespace

Result run(const Options& how) {
    // The child may stop reading its input early (the word "exit" ends it);
    // writing to its pipe must then fail here rather than end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2];
    check(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
    if (how.in == Stdin::pipe) check(::pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
    bool out_is_pipe = how.out == Stdout::pipe || how.out == Stdout::pipe_closed_early;
    if (out_is_pipe) check(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
    if (how.out_full) fill(out_pipe[1]);

    int in_fd = -1;
    if (how.in == Stdin::file) {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string file_name = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/lolex-input-XXXXXX";
        in_fd = ::mkstemp(file_name.data());
        check(in_fd >= 0, "mkstemp");
        ::unlink(file_name.c_str());
        write_all(in_fd, how.input);
        ::lseek(in_fd, 0, SEEK_SET);
    } else if (how.in == Stdin::directory) {
        in_fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        check(in_fd >= 0, "open /");
    }
    int full_fd = -1;
    if (how.out == Stdout::dev_full) {
        full_fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        check(full_fd >= 0, "open /dev/full");
    }

    std::string path = how.binary.empty() ? binary_path() : how.binary;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : how.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The environment, with each of how.env in place of a setting of the same name.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view setting(*e);
        bool replaced = false;
        for (const std::string& extra : how.env)
            replaced = replaced || setting.substr(0, setting.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        if (!replaced) envp.push_back(*e);
    }
    for (const std::string& setting : how.env) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);

    pid_t pid = ::fork();
    check(pid >= 0, "fork");
    if (pid == 0) {
        // The child: only async-signal-safe calls from here on.
        switch (how.in) {
            case Stdin::pipe: ::dup2(in_pipe[0], 0); break;
            case Stdin::file:
            case Stdin::directory: ::dup2(in_fd, 0); break;
            case Stdin::closed: ::close(0); break;
            case Stdin::descriptor: ::dup2(how.in_descriptor, 0); break;
        }
        switch (how.out) {
            case Stdout::pipe:
            case Stdout::pipe_closed_early: ::dup2(out_pipe[1], 1); break;
            case Stdout::dev_full: ::dup2(full_fd, 1); break;
            case Stdout::input_file: ::dup2(in_fd, 1); break;
            case Stdout::closed: ::close(1); break;
            case Stdout::descriptor: ::dup2(how.out_descriptor, 1); break;
        }
        ::dup2(err_pipe[1], 2);
        if (how.non_blocking) {
            ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
            ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
        }
        if (how.address_space_limit > 0) {
            rlimit limit{static_cast<rlim_t>(how.address_space_limit),
                         static_cast<rlim_t>(how.address_space_limit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(SIGPIPE, how.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (how.alarm_seconds > 0) ::alarm(how.alarm_seconds);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }

    ::close(err_pipe[1]);
    if (full_fd >= 0) ::close(full_fd);
    if (out_is_pipe) ::close(out_pipe[1]);
    if (how.out == Stdout::pipe_closed_early) {
        ::close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    std::thread feeder;
    if (how.in == Stdin::pipe) {
        ::close(in_pipe[0]);
        feeder = std::thread([fd = in_pipe[1], &how, pid] {
            // A child that stops reading early must not kill the test.
            if (how.chunk == 0) {
                if (how.before_writing_in) how.before_writing_in(pid);
                write_all(fd, how.input);
            } else {
                for (std::size_t at = 0; at < how.input.size(); at += how.chunk) {
                    if (how.before_writing_in) how.before_writing_in(pid);
                    write_all(fd, how.input.substr(at, how.chunk));
                    ::usleep(how.chunk_pause_us);
                }
            }
            ::close(fd);
        });
    }

    std::thread beside;
    if (how.while_running) beside = std::thread(how.while_running, pid);

    Result result;
    std::function<void()> before_out_read;
    if (how.before_reading_out) before_out_read = [&how, pid] { how.before_reading_out(pid); };
    drain(out_pipe[0], err_pipe[0], result.out, result.err, before_out_read);
    if (feeder.joinable()) feeder.join();
    if (beside.joinable()) beside.join();

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) check(errno == EINTR, "waitpid");
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.signal = WTERMSIG(wstatus);
    }
    if (how.in == Stdin::file) {
        char chunk[65536];
        for (ssize_t n; (n = ::read(in_fd, chunk, sizeof chunk)) > 0;)
            result.rest.append(chunk, static_cast<std::size_t>(n));
    }
    if (in_fd >= 0) ::close(in_fd);
    return result;
}

}  // namespace lolex_test
