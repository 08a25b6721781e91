/*
 * A loopback line server that plays a script of steps on each accepted connection, one worker
 * thread per connection. Serve walks the steps in order, sharing one pending buffer per connection
 * so bytes read past one line carry into the next read. The base class records every line through
 * TakeLine, and Serve keeps reading after the script ends, so late client lines are still
 * recorded. Pause, ReadLine and Flood poll in short ticks and give up once Stopping() turns true,
 * which lets Stop() join the workers.
 */
#include "tests/fakes/ScriptedLineServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace kestrel::test {
namespace {

constexpr int kTickMs = 5;

}  // namespace

ScriptedLineServer::ScriptedLineServer(Script script)
    : ScriptedLineServer(std::vector<Script>{std::move(script)}) {}

ScriptedLineServer::ScriptedLineServer(std::vector<Script> scripts)
    : m_scripts(std::move(scripts)) {
    // An empty list gets one empty script, so the clamp in Serve (size - 1) never underflows and
    // such connections just drain.
    if (m_scripts.empty()) m_scripts.emplace_back();
    // Listen starts the accept thread, whose workers read m_scripts, so it must run after
    // m_scripts is filled.
    Listen();
}

ScriptedLineServer::~ScriptedLineServer() {
    // Stopping here joins the workers while m_scripts still exists; in the base destructor Serve
    // would see it destroyed. Stop runs only once, so the base's second call does nothing.
    Stop();
}

bool ScriptedLineServer::Pause(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeping in 1 ms steps bounds how long a stop waits for a pause.
    while (std::chrono::steady_clock::now() < end) {
        if (Stopping()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !Stopping();
}

bool ScriptedLineServer::Flood(int fd, const std::string& bytes, int ms) const {
    // An empty pattern cannot be repeated, and the modulo below would divide by zero, so it only
    // waits.
    if (bytes.empty()) return Pause(ms);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::size_t at = 0;  // where in bytes the next send starts
    // Once the time is up or the client has spoken, only the copy begun is finished, so the
    // steps after start on a whole line.
    bool finishing = false;
    // at wraps to 0 after each whole copy. With "abc\n", sending 3 then 1 gives at 3, then (3+1)%4
    // = 0.
    while (!finishing || at != 0) {
        if (Stopping()) return false;
        // While finishing, client input is no longer watched, only room to finish the copy.
        pollfd p{fd, static_cast<short>(finishing ? POLLOUT : POLLIN | POLLOUT), 0};
        if (::poll(&p, 1, kTickMs) <= 0) {
            finishing = finishing || std::chrono::steady_clock::now() >= end;
            continue;
        }
        const bool gone = (p.revents & (POLLERR | POLLHUP)) != 0;
        if ((p.revents & POLLIN) != 0) {
            // What the client sent is left for the next steps, even when it has closed since.
            if (at == 0 || gone) return true;
            finishing = true;
        } else if (gone) {
            // A hang-up without unread data ends the connection.
            return false;
        }
        if (std::chrono::steady_clock::now() >= end) {
            finishing = true;
            if (at == 0) return true;
        }
        if ((p.revents & POLLOUT) == 0) continue;
        const ssize_t n =
            ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        // A partial send leaves at mid-copy, and the next send resumes there.
        at = (at + static_cast<std::size_t>(n)) % bytes.size();
    }
    return true;
}

// Read until a whole line is in pending or the client closes; false when no line came.
bool ScriptedLineServer::ReadLine(int fd, std::string& pending, std::size_t index,
                                  std::string& line) {
    return TakeLine(pending, index, line, [this, fd](char* buffer, int size) -> int {
        for (;;) {
            if (Stopping()) return -1;
            pollfd p{fd, POLLIN, 0};
            // A tick with no data just rechecks Stopping.
            if (::poll(&p, 1, kTickMs) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, static_cast<std::size_t>(size), 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // 0 on close or -1 on error makes TakeLine return false.
            return static_cast<int>(n);
        }
    });
}

void ScriptedLineServer::Drain(int fd, std::string& pending, std::size_t index) {
    std::string line;
    while (ReadLine(fd, pending, index, line)) {
    }
}

void ScriptedLineServer::Serve(int fd, std::size_t index) {
    // Connections beyond the last script reuse it: with two scripts, connection 5 plays the
    // second.
    const Script& script = m_scripts[std::min(index, m_scripts.size() - 1)];
    std::string pending;
    std::string line;
    bool open = true;
    int holdsPassed = 0;
    for (const Step& step : script) {
        if (!open || Stopping()) break;
        switch (step.kind) {
            case Step::Kind::Send:
                if (::send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0)
                    open = false;
                break;
            case Step::Kind::ExpectLine:
                if (!ReadLine(fd, pending, index, line)) {
                    open = false;
                } else {
                    ExpectStart(line, step.bytes);
                }
                break;
            case Step::Kind::Wait:
                if (!Pause(step.ms)) open = false;
                break;
            case Step::Kind::Hold:
                // m_releases is shared and only grows, while holdsPassed counts this connection's
                // holds. A Release made before the connection reaches its hold therefore already
                // lets it pass.
                while (m_releases.load() <= holdsPassed && Pause(1)) {
                }
                ++holdsPassed;
                if (Stopping()) open = false;
                break;
            case Step::Kind::Stall:
                Drain(fd, pending, index);
                open = false;
                break;
            case Step::Kind::Repeat:
                if (!Flood(fd, step.bytes, step.ms)) open = false;
                break;
            case Step::Kind::Close:
                ::shutdown(fd, SHUT_RDWR);
                open = false;
                break;
        }
    }
    // Still open after the last step: lines keep being recorded until the client closes or the
    // server stops.
    if (open) Drain(fd, pending, index);
    ::close(fd);
    // Counted only after the socket is closed, so a WaitForFinished caller can rely on it.
    ConnectionEnded();
}

}  // namespace kestrel::test
