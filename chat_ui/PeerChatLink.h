#pragma once

#include <functional>
#include <memory>

#include "chat/ChatFacilities.h"

class QWidget;

namespace kestrel {

class Clock;

// What the controller view needs of the peer chat and its two windows, and nothing more.
// The view owns at most one; without it (peer chat off, or its start failed) the presence
// controls stay grey and the chat commands do nothing. The frame never sees this: it asks the
// view, and the view asks here. What the peer hears never passes through the view: the chat
// hands it to its own windows.
class PeerChatLink {
public:
    virtual ~PeerChatLink() = default;

    // Opens the chat socket and announces this station; false when the chat cannot run (it
    // has shown its own message then), and the view drops it.
    virtual bool Start() = 0;
    // Program exit: offer to save the conversation of this run, then announce the leave and
    // close the socket. The view drops it afterwards.
    virtual void Stop() = 0;

    // Own presence or whereabouts changed; the chat tells its peers.
    virtual void PresenceChanged() = 0;
    // The broadcast address list in the settings changed.
    virtual void BroadcastListChanged() = 0;

    virtual bool ChatWindowOpen() const = 0;
    virtual bool MemberListOpen() const = 0;
    // The view calls these only when the window may open: no chat window open, and for the
    // member list no member list either.
    virtual void OpenChatWindow() = 0;
    virtual void OpenMemberList(bool autoUpdate) = 0;
};

// What the view gives the chat it makes.
struct PeerChatSetup {
    ChatSettings settings;
    // The chat's windows and seat notices are its children.
    QWidget* parent;
    // Keeps and stores the member list's automatic update switch.
    std::function<void(int autoUpdate)> storeAutoUpdate;
    // Dates the conversation saved at exit; none: the system's clock.
    const Clock* clock = nullptr;
};

// Called while the view is being built.
using PeerChatMaker = std::function<std::unique_ptr<PeerChatLink>(const PeerChatSetup& setup)>;

}  // namespace kestrel
