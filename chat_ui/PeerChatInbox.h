#pragma once

#include <QObject>

#include <functional>

namespace kestrel {

class MessageEvent;

// Where the peer chat posts what it heard (WM_MEMBER_EVENT, WM_PEER_MESSAGE): each message is
// handed to the session that owns the inbox, on the UI thread and in the order it was posted.
// What is still queued when the inbox goes is dropped with its blocks.
class PeerChatInbox final : public QObject {
public:
    using Handler = std::function<void(MessageEvent& message)>;

    explicit PeerChatInbox(Handler handler);

protected:
    void customEvent(QEvent* e) override;

private:
    Handler m_handler;
};

}  // namespace kestrel
