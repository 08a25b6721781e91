#pragma once

#include <QObject>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "net/WorkerContext.h"

#include "platform/Timing.h"

namespace kestrel {

class CNetSocket;
struct SocketData;
struct SocketEvent;

// The hidden "Identification Window": answers ident queries on its port with the logged-in
// user's name. Each connection's first data get one reply line built from them, and the
// connection is closed right after; the query is neither parsed nor checked.
class CIdentificationWnd final : public QObject {
public:
    explicit CIdentificationWnd(const WorkerContext& context, QObject* parent = nullptr,
                                const Timing& timing = ProgramTiming());
    ~CIdentificationWnd() override;

    // Listen on port (0: a port the system picks) and answer with user from now on. False
    // when the port cannot be opened. Port 113, when this program may not bind it, is asked
    // of the bind helper (IdentPortHelper.h) where one is installed.
    bool Start(int port, const std::string& user);

    // The bind helper to ask instead of the installation's own; empty: none.
    void SetPortHelper(std::string path) { m_helper = std::move(path); }

    // The port listened on; 0 before a successful Start.
    int Port() const;
    // Connections accepted and not yet closed.
    std::size_t OpenConnections() const;

protected:
    void customEvent(QEvent* e) override;

private:
    void OnIdentSocket(std::unique_ptr<SocketEvent> event, std::unique_ptr<SocketData> data);
    void Log(std::string_view text);
    // After the responder's own bind failed with error: the helper's socket in place of the
    // failed one and 0, or error unchanged when the helper is not for this case or fails.
    int OpenThroughHelper(int port, int error);

    WorkerContext m_context;
    const Timing m_timing;
    std::unique_ptr<CNetSocket> m_socket;
    std::string m_user;
    // Unset: the one FindPortHelper finds, looked for when it is needed.
    std::optional<std::string> m_helper;
    // Connections this window has closed whose closed event has not come back yet. Data
    // events of theirs still in the queue are left over from before the close, and their
    // identity may already belong to a newly accepted connection, so they are dropped.
    std::unordered_set<const void*> m_closing;
};

}  // namespace kestrel
