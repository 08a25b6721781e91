#include "chat_ui/PeerChatSession.h"

#include <QApplication>

#include <ctime>
#include <string>

#include "chat/CChatHistory.h"
#include "chat/CPeerChat.h"
#include "chat/ChatIds.h"
#include "chat/ChatPacket.h"
#include "chat/MemberRecord.h"
#include "chat/PeerText.h"
#include "chat_ui/CMemberListDlg.h"
#include "chat_ui/CPeerChatDlg.h"
#include "chat_ui/ChatLists.h"
#include "platform/Clock.h"
#include "platform/MessageEvent.h"
#include "platform/ProgramDir.h"
#include "res/Ids.h"

namespace kestrel {

namespace {

void ShowInFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// A window that has said it is going finishes its own handler first; it goes later.
template <class Window>
void Release(QPointer<Window>& window) {
    if (Window* w = window.data()) {
        window = nullptr;
        w->hide();
        w->deleteLater();
    }
}

}  // namespace

void DeliverPeerMessage(PeerMessageWindows& windows, CChatHistory& history, Spacing& beep,
                        MessageEvent& message) {
    const auto sender = message.takeFirst<MemberRecord>();
    const auto text = message.takeSecond<MessageText>();
    if (!sender || !text) return;
    if (windows.MemberListOpen()) windows.CloseMemberList();
    if (!windows.ChatWindowOpen()) windows.OpenChatWindow();
    QObject* window = windows.ChatWindow();
    if (!window) return;
    // A message that came in CP932 is filed as it came; one in UTF-8 goes into the file as
    // CP932, with "〓" for what CP932 lacks, and is shown as written.
    if (text->unicode.isNull()) {
        std::string line = ReceivedChatLine(*sender, text->text);
        const QString shown = ReceivedChatLineText(*sender, FromCp932(text->text));
        history.Add(line, shown);
    } else {
        history.AddShown(ReceivedChatLineText(*sender, text->unicode));
    }
    PostMessage(window, WM_SHOW_PEER_MESSAGE, 0, 0, own(*sender),
                own(ChatLine{history.Lines().back(), history.Shown().back()}));
    if (beep.Due()) QApplication::beep();
}

PeerChatSession::PeerChatSession(const PeerChatSetup& setup, const LocalIdentity& identity,
                                 MessageBoxes& boxes, LogSink* log, const Timing& timing)
    : m_parent(setup.parent),
      m_clock(setup.clock ? *setup.clock : SystemClock()),
      m_storeAutoUpdate(setup.storeAutoUpdate),
      m_boxes(boxes),
      m_timing(timing),
      m_notices(setup.parent),
      m_inbox([this](MessageEvent& event) { OnPeerEvent(event); }) {
    PeerChatContext context;
    context.receiver = &m_inbox;
    context.log = log;
    context.boxes = &boxes;
    context.beeper = &m_beeper;
    context.seatNotices = &m_notices;
    m_chat = std::make_unique<CPeerChat>(context, identity, setup.settings, timing);
}

PeerChatSession::~PeerChatSession() {
    Close();
}

std::size_t PeerChatSession::RemoveStaleHistoryCopies(const std::string& dir) {
    return CChatHistory::RemoveStaleCopies(dir);
}

void PeerChatSession::ReleaseWindows() {
    // The windows hold the peer; they go before it does.
    delete m_chatWindow.data();
    delete m_memberList.data();
}

bool PeerChatSession::Start() {
    return m_chat && m_chat->Start();
}

void PeerChatSession::Stop() {
    // The question comes while everything still stands; the leave goes out after it, as the
    // last thing of the run. Once stopped, there is nothing left to ask.
    if (m_chat) {
        const std::time_t now = m_clock.Now();
        std::tm local{};
        localtime_r(&now, &local);
        m_history.OfferSave(m_boxes, ProgramDir(), local);
    }
    Close();
}

void PeerChatSession::Close() {
    ReleaseWindows();
    m_chat.reset();
}

void PeerChatSession::OnPeerEvent(MessageEvent& event) {
    // Stopped: the windows are gone, and what was still on its way goes with its blocks.
    if (!m_chat) return;
    if (event.message() == WM_MEMBER_EVENT) ForwardMemberEvent(event);
    if (event.message() == WM_PEER_MESSAGE)
        DeliverPeerMessage(*this, m_history, m_messageBeep, event);
}

void PeerChatSession::PresenceChanged() {
    if (m_chat) PostMessage(m_chat.get(), WM_PRESENCE_CHANGED);
}

void PeerChatSession::BroadcastListChanged() {
    if (m_chat) PostMessage(m_chat.get(), WM_BROADCAST_LIST_CHANGED);
}

void PeerChatSession::OpenChatWindow() {
    if (m_chatWindow || !m_chat) return;
    m_chatWindow = new CPeerChatDlg(*this, m_chat.get(), m_boxes, m_parent);
    ShowInFront(m_chatWindow);
}

void PeerChatSession::OpenMemberList(bool autoUpdate) {
    if (m_memberList || m_chatWindow || !m_chat) return;
    m_memberList =
        new CMemberListDlg(*this, m_chat.get(), m_boxes, autoUpdate ? 1 : 0, m_timing, m_parent);
    ShowInFront(m_memberList);
}

void PeerChatSession::CloseMemberList() {
    Release(m_memberList);
}

QObject* PeerChatSession::ChatWindow() {
    return m_chatWindow.data();
}

void PeerChatSession::ForwardMemberEvent(MessageEvent& event) {
    QObject* target = m_chatWindow ? static_cast<QObject*>(m_chatWindow.data())
                                   : static_cast<QObject*>(m_memberList.data());
    auto record = event.takeSecond<MemberRecord>();
    if (!target || !record) return;
    PostMessage(target, WM_MEMBER_EVENT, event.wParam(), event.lParam(), {}, own(*record));
}

CChatHistory& PeerChatSession::ChatHistory() {
    return m_history;
}

void PeerChatSession::ForgetChatDialog() {
    Release(m_chatWindow);
}

void PeerChatSession::ForgetMemberList() {
    Release(m_memberList);
}

CPeerChatDlg* PeerChatSession::ChatDialog() {
    return m_chatWindow.data();
}

void PeerChatSession::OpenChatDialog() {
    // As the peer chat command: not while the member list is open.
    if (!MemberListOpen()) OpenChatWindow();
}

void PeerChatSession::StoreAutoUpdate(int autoUpdate) {
    if (m_storeAutoUpdate) m_storeAutoUpdate(autoUpdate);
}

}  // namespace kestrel
