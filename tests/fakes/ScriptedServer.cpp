/*
 * Owns the listening socket, the accept thread and the per-connection workers, and records under
 * one mutex every line the client sends. Each line goes into a list per connection and a list over
 * all of them. Listen must come before any connection, and a derived class must call Stop before
 * its own members go. The accept thread and the workers announce changes on one condition
 * variable. WaitForLines and WaitForFinished block on it, while the other getters take a copy
 * under the lock.
 */
#include "tests/fakes/ScriptedServer.h"

#include "tests/support/Deadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <chrono>

namespace kestrel::test {
namespace {

constexpr int kTickMs = 5;

}  // namespace

ScriptedServer::~ScriptedServer() {
    Stop();
}

void ScriptedServer::Listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, read back by getsockname.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        // On failure no acceptor thread starts and no port is set.
        return;
    }
    m_listener = fd;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

void ScriptedServer::Stop() {
    // exchange makes only the first call tear down.
    if (m_stopping.exchange(true)) return;
    // The acceptor is joined first so no worker can be added after the swap.
    if (m_acceptor.joinable()) m_acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(m_lock);
        workers.swap(m_workers);
    }
    // Joined outside the lock, since the workers take m_lock in TakeLine and ConnectionEnded.
    for (auto& worker : workers) worker.join();
    if (m_listener >= 0) ::close(m_listener);
    m_listener = -1;
}

void ScriptedServer::AcceptLoop() {
    while (!m_stopping) {
        pollfd p{m_listener, POLLIN, 0};
        // The short poll lets the loop notice m_stopping without a blocking accept.
        if (::poll(&p, 1, kTickMs) <= 0) continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard guard(m_lock);
        const std::size_t index = m_perConnection.size();
        // The line list is added before the worker starts, so index is already valid when TakeLine
        // records into it.
        m_perConnection.emplace_back();
        m_workers.emplace_back([this, fd, index] { Serve(fd, index); });
        m_changed.notify_all();
    }
}

bool ScriptedServer::TakeLine(std::string& pending, std::size_t index, std::string& line,
                              const std::function<int(char*, int)>& more) {
    for (;;) {
        // Bytes after the newline stay in pending. "USER a\r\nPA" yields the line "USER a" and
        // leaves "PA".
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending.erase(0, end + 1);
            std::lock_guard guard(m_lock);
            m_perConnection[index].push_back(line);
            m_all.push_back(line);
            m_changed.notify_all();
            return true;
        }
        char chunk[4096];
        const int n = more(chunk, static_cast<int>(sizeof chunk));
        // An unfinished tail left in pending is never recorded.
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

void ScriptedServer::ExpectStart(const std::string& line, const std::string& prefix) {
    // The compare ignores case, so with prefix "user" the line "USER a" passes. An empty prefix
    // always passes, and a line shorter than the prefix is a mismatch.
    if (line.size() >= prefix.size() &&
        strncasecmp(line.data(), prefix.data(), prefix.size()) == 0) {
        return;
    }
    CountMismatch();
}

void ScriptedServer::CountMismatch() {
    std::lock_guard guard(m_lock);
    ++m_mismatches;
}

void ScriptedServer::ConnectionEnded() {
    std::lock_guard guard(m_lock);
    ++m_finished;
    m_changed.notify_all();
}

std::vector<std::string> ScriptedServer::Lines() const {
    std::lock_guard guard(m_lock);
    return m_all;
}

std::vector<std::string> ScriptedServer::Lines(std::size_t connection) const {
    std::lock_guard guard(m_lock);
    // An unknown connection gives an empty list rather than failing.
    return connection < m_perConnection.size() ? m_perConnection[connection]
                                               : std::vector<std::string>{};
}

std::size_t ScriptedServer::Connections() const {
    std::lock_guard guard(m_lock);
    return m_perConnection.size();
}

std::size_t ScriptedServer::Mismatches() const {
    std::lock_guard guard(m_lock);
    return m_mismatches;
}

std::size_t ScriptedServer::Finished() const {
    std::lock_guard guard(m_lock);
    return m_finished;
}

bool ScriptedServer::WaitForLines(std::size_t count, int timeoutMs) const {
    std::unique_lock guard(m_lock);
    // Returns whether at least count lines had been recorded when the wait ended.
    return m_changed.wait_for(guard, DeadlineMs(timeoutMs), [&] { return m_all.size() >= count; });
}

bool ScriptedServer::WaitForFinished(std::size_t count, int timeoutMs) const {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, DeadlineMs(timeoutMs), [&] { return m_finished >= count; });
}

}  // namespace kestrel::test
