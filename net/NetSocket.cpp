/*
 * Carries one socket of the program in one of three forms: a UDP socket bound to a port, a TCP
 * server whose listening CNetConnection owns the connections it accepts, or a TCP client with one
 * outgoing connection. Connections report back through AddConnection, PostReceived,
 * CloseLongestSilent and CloseConnection, which turn their readiness into SocketEvent messages
 * posted to the owner. The primary connection and the accepted list are shared with other threads
 * under m_primaryLock. Each method takes what it needs under that lock and then works on it
 * outside the lock, so that closing, tracing and posting never run while the lock is held. Errors
 * go to both m_lastError and the thread's socket error.
 */
#include "net/NetSocket.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/CNetConnection.h"
#include "net/SocketSupport.h"
#include "platform/MessageEvent.h"
#include "platform/Timing.h"
#include "res/Ids.h"
#include "res/TextsNet.h"

namespace kestrel {

using net::SocketId;
using net::Trace;

namespace {

// Passed to Listen for the stream server forms only.
constexpr int kListenBacklog = 5;

// The address is cut to the event's field and always ends with a zero byte; strncpy alone would
// leave no terminator on a full-length address.
void CopyPeer(SocketEvent& event, const net::PeerAddress& peer) {
    std::strncpy(event.peerAddress, peer.address.c_str(), sizeof event.peerAddress - 1);
    event.peerAddress[sizeof event.peerAddress - 1] = '\0';
    event.peerPort = peer.port;
}

}  // namespace

// The datagram socket of the UDP form; the idle check of a server's accepted connections.
struct CNetSocket::Impl {
    // Only the UDP form sets this; the stream forms keep their descriptor in their CNetConnection.
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    std::vector<char> buffer;  // one datagram, as large as the read size allows
    // Made only for a stream server with an owner; AddConnection starts it, and
    // CloseIdleConnections starts it again.
    std::unique_ptr<QTimer> idleCheck;
};

// Both the UDP and the TCP server come through here, so m_serverForm is 1 for either; a nonzero
// datagram is stored as 1.
CNetSocket::CNetSocket(int port, QObject* owner, unsigned eventMessage, int datagram, int readSize,
                       const Timing& timing)
    : m_serverForm(1),
      m_readSize(readSize),
      m_datagram(datagram ? 1 : 0),
      m_owner(owner),
      m_port(port),
      m_eventMessage(eventMessage),
      m_acceptRetryMs(timing.acceptRetryMs),
      m_idleConnectionMs(timing.idleConnectionMs),
      m_impl(std::make_unique<Impl>()) {
    // Cleared first, so that after construction the thread's error is the one this socket set, or
    // 0.
    net::SetThreadSocketError(0);
    if (m_datagram)
        CreateDatagram();
    else
        CreateServer();
}

CNetSocket::CNetSocket(ListeningDescriptor listening, QObject* owner, unsigned eventMessage,
                       int readSize, const Timing& timing)
    : m_serverForm(1),
      m_readSize(readSize),
      m_owner(owner),
      m_eventMessage(eventMessage),
      m_acceptRetryMs(timing.acceptRetryMs),
      m_idleConnectionMs(timing.idleConnectionMs),
      m_impl(std::make_unique<Impl>()) {
    // The descriptor is adopted rather than created; whatever Adopt returns, the descriptor then
    // belongs to the listening connection.
    net::SetThreadSocketError(0);
    CreateServer(listening.fd);
}

CNetSocket::CNetSocket(const std::string& host, int port, QObject* owner, unsigned eventMessage,
                       int /*datagram: the client form is always a stream*/, int readSize)
    : m_serverForm(0),
      m_readSize(readSize),
      m_owner(owner),
      m_host(host),
      m_port(port),
      m_eventMessage(eventMessage),
      m_impl(std::make_unique<Impl>()) {
    net::SetThreadSocketError(0);
    CreateClient();
}

void CNetSocket::CreateServer(int adopted) {
    // Delivering (1) only with an owner; without one the connection gets no notifiers.
    auto listening = std::make_shared<CNetConnection>(m_owner ? 1 : 0, this, m_readSize);
    const int made = adopted >= 0 ? listening->Adopt(adopted) : listening->Create(m_port, true);
    if (made && !net::IsWouldBlock(made)) {
        Fail(made);
        Trace(txt::kTraceServerCreateError, m_port, 0u, made);
        return;
    }
    // Port 0 lets the system pick one; the chosen port is read back, so traces and callers see the
    // real port.
    if (m_port == 0) m_port = listening->LocalPort();
    Trace(txt::kTraceServerCreate, m_port, SocketId(listening.get()));
    if (const int error = listening->Listen(kListenBacklog); error && !net::IsWouldBlock(error)) {
        Fail(error);
        Trace(txt::kTraceListenError, m_port, 0u, error);
        return;
    }
    Trace(txt::kTraceListen, m_port, SocketId(listening.get()));
    // Without an owner nothing watches the accepted connections, so there is no idle check either.
    if (m_owner) {
        m_impl->idleCheck = std::make_unique<QTimer>();
        m_impl->idleCheck->setSingleShot(true);
        QObject::connect(m_impl->idleCheck.get(), &QTimer::timeout, m_impl->idleCheck.get(),
                         [this] { CloseIdleConnections(); });
    }
    // Published only after it has fully started; the readers of m_primary (Primary, FindAccepted,
    // CloseConnection) take the lock. On any failure above, m_primary stays empty and GetLastError
    // falls back to m_lastError.
    listening->StartEvents();
    std::lock_guard guard(m_primaryLock);
    m_primary = std::move(listening);
}

void CNetSocket::CreateDatagram() {
    int error = 0;
    int fd = -1;
    // The range is checked here because htons would wrap a larger number into some other port.
    if (m_port < 0 || m_port > 65535) {
        error = EINVAL;
    } else if ((fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) < 0) {
        error = errno;
    } else {
        // No SO_REUSEADDR here: on this system it would let two programs share the chat
        // port silently instead of the second one learning that the port is taken.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(static_cast<std::uint16_t>(m_port));
        // On a failed bind the descriptor is closed at once, so a failed construction holds
        // nothing.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            error = errno;
            ::close(fd);
            fd = -1;
        }
    }
    if (error) {
        Fail(error);
        Trace(txt::kTraceUdpCreateError, m_port, SocketId(this), error);
        return;
    }
    m_impl->fd = fd;
    // Room for the answers of a large office to one entry broadcast; the kernel may give less.
    const int receiveBuffer = kDatagramReceiveBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // As in CreateServer, the system's choice for port 0 is read back.
    if (m_port == 0) m_port = net::LocalPortOf(fd);
    Trace(txt::kTraceUdpCreate, m_port, SocketId(this));
    // Without an event message the datagrams stay queued; a notifier would only spin.
    if (m_owner && m_eventMessage != 0) {
        m_impl->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(m_impl->notifier, &QSocketNotifier::activated, m_impl->notifier,
                         [this] { OnDatagram(); });
    }
}

void CNetSocket::CreateClient() {
    // Local port 0: the system picks the client's own port.
    auto connection = std::make_shared<CNetConnection>(m_owner ? 1 : 0, this, m_readSize);
    if (const int error = connection->Create(0, false); error && !net::IsWouldBlock(error)) {
        Fail(error);
        Trace(txt::kTraceClientCreateError, m_port, 0u, error);
        return;
    }
    Trace(txt::kTraceClientCreate, m_port, SocketId(connection.get()));
    const int error = connection->Connect(m_host, m_port);
    if (error && !net::IsWouldBlock(error)) {
        // Kept so that NotConnected reports this failure (for example ECONNREFUSED) rather than a
        // bare ENOTCONN.
        m_closeCause = error;
        Fail(error);
        Trace(txt::kTraceConnectError, m_port, 0u, error);
        return;
    }
    // The caller sees EINPROGRESS (or 0 for an immediate connect) as the thread's error.
    net::SetThreadSocketError(error);
    Trace(txt::kTraceConnect, m_port, SocketId(connection.get()));
    connection->StartEvents();
    std::lock_guard guard(m_primaryLock);
    m_primary = std::move(connection);
}

CNetSocket::~CNetSocket() {
    // Destroyed first, so the timer cannot run CloseIdleConnections on a socket that is being torn
    // down.
    m_impl->idleCheck.reset();
    std::vector<std::unique_ptr<CNetConnection>> accepted;
    std::shared_ptr<CNetConnection> primary;
    {
        // Taken out under the lock and closed outside it; the ids are kept beforehand so that the
        // traces can name connections that are already gone.
        std::lock_guard guard(m_primaryLock);
        accepted.swap(m_accepted);
        primary = std::move(m_primary);
    }
    for (auto& connection : accepted) {
        const unsigned id = SocketId(connection.get());
        connection->Close();
        connection.reset();
        Trace(txt::kTraceShortClose, id);
    }
    if (primary) {
        const unsigned id = SocketId(primary.get());
        primary->Close();
        primary.reset();
        Trace(txt::kTracePrimaryClose, id);
    }
    if (m_impl->notifier) {
        // A resume still queued must not wake a notifier whose descriptor is closed.
        QCoreApplication::removePostedEvents(m_impl->notifier, QEvent::MetaCall);
        m_impl->notifier->setEnabled(false);
        QObject::disconnect(m_impl->notifier, nullptr, nullptr, nullptr);
        m_impl->notifier->deleteLater();
    }
    if (m_impl->fd >= 0) ::close(m_impl->fd);
    if (m_interruptFd >= 0) ::close(m_interruptFd);
}

void CNetSocket::TakeBackInterrupt() {
    // Below zero: no interrupt descriptor was ever made.
    if (m_interruptFd < 0) return;
    // Reading an eventfd sets its counter back to zero, so the waits block again.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_interruptFd, &count, sizeof count);
}

// Returns a copy of the shared pointer, so the connection outlives a concurrent CloseConnection
// for as long as the caller holds it.
std::shared_ptr<CNetConnection> CNetSocket::Primary() const {
    std::lock_guard guard(m_primaryLock);
    return m_primary;
}

size_t CNetSocket::AcceptedCount() const {
    std::lock_guard guard(m_primaryLock);
    return m_accepted.size();
}

// The pointer is owned by m_accepted and is destroyed once CloseConnection removes that entry.
CNetConnection* CNetSocket::FindAccepted(const void* connection) const {
    std::lock_guard guard(m_primaryLock);
    const auto it = std::find_if(m_accepted.begin(), m_accepted.end(), [connection](const auto& c) {
        return c->Identity() == connection;
    });
    return it == m_accepted.end() ? nullptr : it->get();
}

int CNetSocket::DatagramFd() const {
    return m_impl->fd;
}

// Returns -1, so a caller can end with return Fail(error).
int CNetSocket::Fail(int error) {
    m_lastError = error;
    net::SetThreadSocketError(error);
    return -1;
}

// For example, a refused connect gives ECONNREFUSED here, and a socket that never failed gives
// ENOTCONN.
int CNetSocket::NotConnected() {
    const int cause = m_closeCause.load();
    return Fail(cause != 0 ? cause : ENOTCONN);
}

int CNetSocket::GetLastError() const {
    // With a primary connection in place, the thread's error is newer than m_lastError.
    if (Primary()) return net::ThreadSocketError();
    return m_lastError.load();
}

void CNetSocket::AddConnection(std::unique_ptr<CNetConnection> connection) {
    CNetConnection* added = connection.get();
    {
        std::lock_guard guard(m_primaryLock);
        // Counted while the lock is held, so two accepts from one address cannot both slip under
        // the per-address limit.
        const auto fromSameAddress = std::count_if(
            m_accepted.begin(), m_accepted.end(),
            [added](const auto& c) { return c->RemoteAddress() == added->RemoteAddress(); });
        if (m_accepted.size() < kMaxAccepted &&
            static_cast<size_t>(fromSameAddress) < kMaxAcceptedPerAddress) {
            m_accepted.push_back(std::move(connection));
        }
    }
    // Still owned here means it was refused, because the list was full or its address was at
    // kMaxAcceptedPerAddress: it is shut down and is destroyed with the pointer on return.
    if (connection) {
        connection->Close();
        return;
    }
    // Started only once it is in the list, so its first read or close finds it there.
    added->StartEvents();
    // The running check is due no later than this connection's own time-out.
    if (m_impl->idleCheck && !m_impl->idleCheck->isActive())
        m_impl->idleCheck->start(m_idleConnectionMs);
}

bool CNetSocket::CloseLongestSilent() {
    const void* silent = nullptr;
    {
        std::lock_guard guard(m_primaryLock);
        // The smallest LastHeard is the connection that has been silent longest.
        const auto it = std::min_element(
            m_accepted.begin(), m_accepted.end(),
            [](const auto& a, const auto& b) { return a->LastHeard() < b->LastHeard(); });
        // Only one that has been silent for at least the accept retry time is given up. For
        // example, with a 500 ms retry, a connection heard 200 ms ago is kept, false is returned
        // and the caller pauses accepting.
        if (it != m_accepted.end() && std::chrono::steady_clock::now() - (*it)->LastHeard() >=
                                          std::chrono::milliseconds(m_acceptRetryMs))
            silent = (*it)->Identity();
    }
    // False also when the list is empty, or when the connection was already closed by the time of
    // this call.
    return silent && CloseConnection(silent);
}

void CNetSocket::CloseIdleConnections() {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    const auto limit = std::chrono::milliseconds(m_idleConnectionMs);
    std::vector<const void*> idle;
    auto next = Clock::time_point::max();
    {
        std::lock_guard guard(m_primaryLock);
        for (const auto& c : m_accepted) {
            // For example, with a 30,000 ms limit, a connection heard 10,000 ms ago is kept and
            // sets next to 20,000 ms from now.
            if (now - c->LastHeard() >= limit)
                idle.push_back(c->Identity());
            else
                next = std::min(next, c->LastHeard() + limit);
        }
    }
    // The owner hears of each close as of any other.
    for (const void* connection : idle) CloseConnection(connection);
    // With no connection left the timer stays stopped until AddConnection starts it again.
    if (next != Clock::time_point::max() && m_impl->idleCheck) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
        // Rounded up and at least 1 ms, so a deadline less than a millisecond away is not passed
        // as a zero wait.
        m_impl->idleCheck->start(static_cast<int>(std::max<long long>(1, wait.count())));
    }
}

void CNetSocket::PostReceived(const CNetConnection& connection, const char* data, int length) {
    if (!m_owner) return;
    SocketEvent event;
    event.kind = SOCKEVT_DATA;
    event.socket = connection.Identity();
    CopyPeer(event, net::PeerOf(connection.Fd()));
    SocketData block;
    // Longer data are cut to the block's size, and a negative length becomes 0.
    block.length = std::clamp(length, 0, static_cast<int>(sizeof block.data));
    std::memcpy(block.data, data, static_cast<std::size_t>(block.length));
    PostMessage(m_owner, m_eventMessage, 0, 0, own(event), own(block));
}

void CNetSocket::OnDatagram() {
    // A burst (every member answering one entry broadcast) is taken in one go, up to a cap so
    // that one readiness does not hold the loop too long. Then the socket rests until the
    // owner has handled the burst: a flood then waits in the kernel's bounded buffer, where the
    // excess is dropped, instead of piling up in the event queue faster than it is handled.
    int taken = 0;
    while (taken < kDatagramsPerReadiness && ReceiveDatagram()) ++taken;
    // Only a readiness that took at least one datagram pauses the notifier; an empty one leaves it
    // on.
    if (taken > 0) ResumeAfterPosted();
}

void CNetSocket::ResumeAfterPosted() {
    QSocketNotifier* notifier = m_impl->notifier;
    if (!notifier) return;
    // Disabled at once; the queued call turns it on again.
    notifier->setEnabled(false);
    // Queued behind the events just posted: it runs once the owner has had them.
    QMetaObject::invokeMethod(
        notifier, [notifier] { notifier->setEnabled(true); }, Qt::QueuedConnection);
}

bool CNetSocket::ReceiveDatagram() {
    // A read size larger than the fixed block means whole datagrams are wanted, posted as a
    // SocketDatagram of any length up to the read size.
    const bool whole = m_readSize > static_cast<int>(sizeof SocketData::data);
    std::vector<char>& buffer = m_impl->buffer;
    // Otherwise 1,024 bytes are read; recvfrom drops whatever part of a longer datagram does not
    // fit.
    buffer.resize(static_cast<std::size_t>(whole ? m_readSize : 1024));
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(m_impl->fd, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) {
        // An empty queue ends the loop in OnDatagram without recording an error.
        if (errno != EAGAIN && errno != EWOULDBLOCK) net::SetThreadSocketError(errno);
        return false;
    }
    const net::PeerAddress peer = net::FromSockaddr(from);
    SocketEvent event;
    event.kind = SOCKEVT_DATA;
    event.socket = Identity();
    CopyPeer(event, peer);
    // Made for the trace only.
    const std::string text = net::DataText(buffer.data(), static_cast<int>(n));
    if (whole) {
        PostMessage(m_owner, m_eventMessage, 0, 0, own(event),
                    own(SocketDatagram{std::string(buffer.data(), static_cast<std::size_t>(n))}));
    } else {
        // A datagram longer than the block is cut to it.
        SocketData block;
        block.length = static_cast<int>(std::min<ssize_t>(n, sizeof block.data));
        std::memcpy(block.data, buffer.data(), static_cast<std::size_t>(block.length));
        PostMessage(m_owner, m_eventMessage, 0, 0, own(event), own(block));
    }
    Trace(txt::kTraceReceiveFrom, peer.address.c_str(), peer.port, SocketId(this), text.c_str());
    return true;
}

bool CNetSocket::CloseConnection(const void* connection) {
    std::unique_ptr<CNetConnection> accepted;
    std::shared_ptr<CNetConnection> primary;
    CNetConnection* closing = nullptr;
    {
        std::lock_guard guard(m_primaryLock);
        // A server closes only accepted connections, so its listening socket is never found here;
        // a client closes only its primary connection.
        if (m_serverForm) {
            const auto it =
                std::find_if(m_accepted.begin(), m_accepted.end(),
                             [connection](const auto& c) { return c->Identity() == connection; });
            // False for an identity that is unknown or already closed, so a second close of the
            // same connection does nothing.
            if (it == m_accepted.end()) return false;
            accepted = std::move(*it);
            m_accepted.erase(it);
            closing = accepted.get();
        } else {
            if (!m_primary || m_primary->Identity() != connection) return false;
            primary = std::move(m_primary);
            closing = primary.get();
        }
    }
    net::PeerAddress peer;
    if (m_owner) {
        // The peer is read while the socket is still open, before Close shuts it down, and the
        // owner's close event goes out before that.
        peer = net::PeerOf(closing->Fd());
        SocketEvent event;
        event.kind = SOCKEVT_CLOSED;
        event.socket = closing->Identity();
        CopyPeer(event, peer);
        PostMessage(m_owner, m_eventMessage, 0, 0, own(event), nullptr);
    }
    // The connection is moved into a local here, so it is destroyed when this function returns (a
    // primary lives on while other holders keep it).
    closing->Close();
    // Without an owner the peer stays empty in the trace.
    Trace(txt::kTraceClose, peer.address.c_str(), peer.port, SocketId(closing));
    return true;
}

}  // namespace kestrel
