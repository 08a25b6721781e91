#pragma once

#include <mutex>

namespace kestrel {

class CNetSocket;

// The interval's turns handed to a check that holds an IMAP IDLE. At each turn the user-
// interface thread asks the held IDLE to end and count again; the worker's wait is woken for
// that (its socket interrupted) only while the worker waits in the IDLE, and the wake is taken
// back before the worker waits for anything else, so it never cuts short a wait for a reply.
class IdleTurns {
public:
    // Worker: the socket its waits run on, for the checks to come; null when it is done with it.
    void Attach(CNetSocket* socket);
    // Worker: the IDLE is held and waits for the server's word.
    void Hold();
    // Worker: a turn has asked for a count while the IDLE was held.
    bool Asked() const;
    // Worker: the wait in the IDLE is over, whichever way; the wake is taken back. True when
    // a turn asked for a count.
    bool Release();

    // User-interface thread, at a turn: true when a held IDLE takes the turn (it is woken for
    // it); false when no IDLE is held and waiting right now.
    bool Ask();

private:
    mutable std::mutex m_lock;
    CNetSocket* m_socket = nullptr;
    bool m_held = false;
    bool m_asked = false;
};

}  // namespace kestrel
