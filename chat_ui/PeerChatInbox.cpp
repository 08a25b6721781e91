/*
 * Takes custom events posted to this object and passes each message event to the handler; without
 * a handler it is dropped.
 */
#include "chat_ui/PeerChatInbox.h"

#include <utility>

#include "platform/MessageEvent.h"

namespace kestrel {

PeerChatInbox::PeerChatInbox(Handler handler) : m_handler(std::move(handler)) {}

void PeerChatInbox::customEvent(QEvent* e) {
    MessageEvent* message = asMessage(e);
    if (!message) {
        QObject::customEvent(e);
        return;
    }
    if (m_handler) m_handler(*message);
}

}  // namespace kestrel
