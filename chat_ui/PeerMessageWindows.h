#pragma once

class QObject;

namespace kestrel {

// The windows a received message passes on its way to the conversation: the member list,
// which gives way, and the chat window, which opens if need be and shows the line.
class PeerMessageWindows {
public:
    virtual ~PeerMessageWindows() = default;

    virtual bool MemberListOpen() const = 0;
    // Closes the member list at once, without storing its automatic update switch.
    virtual void CloseMemberList() = 0;
    virtual bool ChatWindowOpen() const = 0;
    virtual void OpenChatWindow() = 0;
    // Where received lines are posted (WM_SHOW_PEER_MESSAGE); none while no chat window is open.
    virtual QObject* ChatWindow() = 0;
};

}  // namespace kestrel
