#include "mail/IdleTurns.h"

#include "net/NetSocket.h"

namespace kestrel {

void IdleTurns::Attach(CNetSocket* socket) {
    std::lock_guard guard(m_lock);
    m_socket = socket;
    m_held = false;
    m_asked = false;
}

void IdleTurns::Hold() {
    std::lock_guard guard(m_lock);
    m_held = m_socket != nullptr;
    m_asked = false;
}

bool IdleTurns::Asked() const {
    std::lock_guard guard(m_lock);
    return m_asked;
}

bool IdleTurns::Release() {
    std::lock_guard guard(m_lock);
    const bool asked = m_asked;
    // A wake is only ever given under this lock while the IDLE is held, so none can come
    // after this one is taken back. The stop's own wake may go with it: the worker tests its
    // stop flag, set before that wake, before it waits again.
    if (asked && m_socket) m_socket->TakeBackInterrupt();
    m_held = false;
    m_asked = false;
    return asked;
}

bool IdleTurns::Ask() {
    std::lock_guard guard(m_lock);
    if (!m_held || !m_socket) return false;
    if (!m_asked) {
        m_asked = true;
        m_socket->Interrupt();
    }
    return true;
}

}  // namespace kestrel
