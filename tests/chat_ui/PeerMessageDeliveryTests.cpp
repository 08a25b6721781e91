// What becomes of what the peer hears, without a socket: a received message through fake
// windows, and the session's own road from the peer chat to its windows and history, with the
// exit's question about the history.
#include <QComboBox>
#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "chat/CChatHistory.h"
#include "chat/CPeerChat.h"
#include "chat/ChatIds.h"
#include "chat/ChatPacket.h"
#include "chat/MemberRecord.h"
#include "chat/PeerGuards.h"
#include "chat_ui/ChatLists.h"
#include "chat_ui/PeerChatSession.h"
#include "chat_ui/PeerMessageWindows.h"
#include "identity/LocalIdentity.h"
#include "platform/MessageEvent.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "tests/fakes/ChatRecorders.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::SpinUntil;

// The windows a message passes, as calls; the chat window is a recorder while it is open.
class FakeMessageWindows final : public PeerMessageWindows {
public:
    bool MemberListOpen() const override { return memberListOpen; }
    void CloseMemberList() override {
        calls.push_back("close member list");
        memberListOpen = false;
    }
    bool ChatWindowOpen() const override { return chatWindowOpen; }
    void OpenChatWindow() override {
        calls.push_back("chat window");
        if (chatWindowOpens) chatWindowOpen = true;
    }
    QObject* ChatWindow() override { return chatWindowOpen ? &chatWindow : nullptr; }

    bool memberListOpen = false;
    bool chatWindowOpen = false;
    bool chatWindowOpens = true;
    std::vector<std::string> calls;
    test::RecordingWindow chatWindow;
};

MemberRecord Sender(const char* nickname, const char* host) {
    MemberRecord r;
    CopyField(r.nickname, nickname);
    CopyField(r.host, host);
    return r;
}

class PeerMessageDeliveryTest : public ::testing::Test {
protected:
    void Deliver(std::unique_ptr<Payload> sender, std::unique_ptr<Payload> text) {
        MessageEvent message(WM_PEER_MESSAGE, 0, 0, std::move(sender), std::move(text));
        DeliverPeerMessage(windows, history, beep, message);
        QCoreApplication::sendPostedEvents(&windows.chatWindow);
    }

    FakeMessageWindows windows;
    CChatHistory history;
    Spacing beep{Spacing::kMessageBeep};
};

TEST_F(PeerMessageDeliveryTest, AMessageGoesToTheChatWindowAndTheHistory) {
    const std::string line = utf8ToCp932("受[Hana(PC02)]  ") + "hello:there";
    struct Case {
        const char* name;
        bool memberListOpen;
        bool chatWindowOpen;
        std::vector<std::string> calls;
    } cases[] = {
        {"member list open", true, false, {"close member list", "chat window"}},
        {"nothing open", false, false, {"chat window"}},
        {"chat window open", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history.Clear();
        windows.calls.clear();
        windows.chatWindow.received.clear();
        windows.memberListOpen = c.memberListOpen;
        windows.chatWindowOpen = c.chatWindowOpen;
        // The nickname's trailing blanks are not part of the line.
        Deliver(own(Sender("Hana   ", "PC02")), own(MessageText{"hello:there"}));
        EXPECT_EQ(windows.calls, c.calls);
        EXPECT_EQ(history.Lines(), std::vector<std::string>{line});
        const auto shown = windows.chatWindow.received;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].message, WM_SHOW_PEER_MESSAGE);
        ASSERT_TRUE(shown[0].record);
        EXPECT_EQ(FieldText(shown[0].record->host), "PC02");
        EXPECT_EQ(shown[0].line, line);
    }
}

TEST_F(PeerMessageDeliveryTest, AMessageWithNowhereToGoIsDropped) {
    windows.chatWindowOpens = false;
    Deliver(own(Sender("Hana", "PC02")), own(MessageText{"a"}));
    EXPECT_EQ(windows.calls, std::vector<std::string>{"chat window"});
    // Blocks missing: nothing to show, no window opened for it.
    windows.chatWindowOpens = true;
    windows.calls.clear();
    Deliver({}, own(MessageText{"b"}));
    Deliver(own(Sender("Hana", "PC02")), {});
    EXPECT_TRUE(windows.calls.empty());
    EXPECT_TRUE(history.Lines().empty());
    EXPECT_TRUE(windows.chatWindow.received.empty());
}

TEST_F(PeerMessageDeliveryTest, AUtf8MessageIsShownAsWrittenAndFiledWithMarks) {
    windows.chatWindowOpen = true;
    MemberRecord sender = Sender("?", "PC02");
    sender.nicknameText = QString::fromUtf8("张😀");
    // As the peer chat hands it on: the text as written, no CP932 copy beside it.
    Deliver(own(sender), own(MessageText{{}, QString::fromUtf8("你好 日本語")}));
    const std::string filed = utf8ToCp932("受[〓〓(PC02)]  〓好 日本語");
    EXPECT_EQ(history.Lines(), std::vector<std::string>{filed});
    EXPECT_EQ(history.Replaced(), 3u);
    ASSERT_EQ(windows.chatWindow.received.size(), 1u);
    EXPECT_EQ(windows.chatWindow.received[0].line, filed);
    EXPECT_EQ(windows.chatWindow.received[0].shownLine.toStdString(), "受[张😀(PC02)]  你好 日本語");
}

// A session whose peer never opened its socket: packets are handed straight to the peer chat,
// and what it posts reaches the session's windows and history, never the parent.
class SessionWithoutSocketTest : public ::testing::Test {
protected:
    SessionWithoutSocketTest() {
        CopyField(identity.nickname, "Taro");
        CopyField(identity.userName, "taro");
        CopyField(identity.hostName, "PC01");
        session = std::make_unique<PeerChatSession>(
            PeerChatSetup{ChatSettings{}, &parent, [](int) {}, &clock}, identity, boxes, &log,
            Timing{}.Scaled(0.01));
    }

    // Hand the peer chat a packet from 192.0.2.2:2425 and let everything it posts be handled.
    void From(const std::string& text, unsigned message) {
        SocketEvent sender;
        CopyField(sender.peerAddress, "192.0.2.2");
        sender.peerPort = 2425;
        PostMessage(session->Chat(), message, 0, 0, nullptr, own(ParsePacket(text, sender)));
        test::SpinFor(5);
    }
    std::vector<std::string> Targets() const {
        auto* box = session->ChatDialog()->findChild<QComboBox*>(QStringLiteral("targets1017"));
        std::vector<std::string> lines;
        for (int i = 0; i < box->count(); ++i) lines.push_back(chatlist::LineAt(*box, i));
        return lines;
    }
    static bool Lists(const std::vector<std::string>& lines, const std::string& name) {
        for (const auto& l : lines)
            if (l.find(name) != std::string::npos) return true;
        return false;
    }

    test::FakeClock clock{std::time(nullptr)};
    test::RecordingMessageBoxes boxes;
    test::RecordingLogSink log;
    LocalIdentity identity;
    QWidget parent;
    std::unique_ptr<PeerChatSession> session;
};

TEST_F(SessionWithoutSocketTest, WhatThePeerHearsReachesTheSessionsWindows) {
    session->OpenMemberList(true);
    From("1:500:hana:PC02:1:Hana", WM_CHAT_ENTRY);
    auto* participants =
        session->MemberList()->findChild<QListWidget*>(QStringLiteral("participants1041"));
    ASSERT_TRUE(SpinUntil([&] {
        for (int i = 0; i < participants->count(); ++i)
            if (chatlist::LineOf(participants->item(i)).find("Hana") != std::string::npos)
                return true;
        return false;
    }));

    From("1:501:hana:PC02:288:hello", WM_CHAT_SENDMSG);
    ASSERT_TRUE(SpinUntil([&] { return session->ChatHistory().Lines().size() == 1; }));
    EXPECT_EQ(session->ChatHistory().Lines()[0], utf8ToCp932("受[Hana(PC02)]  hello"));
    EXPECT_FALSE(session->MemberListOpen());
    ASSERT_TRUE(session->ChatWindowOpen());
    auto* conversation =
        session->ChatDialog()->findChild<QListWidget*>(QStringLiteral("conversation1019"));
    ASSERT_TRUE(SpinUntil([&] { return conversation->count() == 1; }));

    // Member events follow to the chat window.
    ASSERT_TRUE(Lists(Targets(), "Hana"));
    From("1:502:hana:PC02:2:Hana", WM_CHAT_EXIT);
    ASSERT_TRUE(SpinUntil([&] { return !Lists(Targets(), "Hana"); }));
}

// The exit asks about the history while the chat and its windows still stand, and goes on
// whatever the answer; asked once. A session dropped without the exit asks nothing.
TEST_F(SessionWithoutSocketTest, TheExitAsksAboutTheHistoryBeforeThePeerGoes) {
    session->OpenChatWindow();
    session->ChatHistory().Add("line");
    bool chatStood = false;
    bool windowStood = false;
    boxes.whileShown = [&](const test::RecordingMessageBoxes::Box&) {
        chatStood = session->Chat() != nullptr;
        windowStood = session->ChatWindowOpen();
    };
    boxes.answers.push_back(BoxAnswer::No);
    session->Stop();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(chatStood);
    EXPECT_TRUE(windowStood);
    EXPECT_EQ(session->Chat(), nullptr);
    EXPECT_FALSE(session->ChatWindowOpen());
    session->Stop();
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // Dropped with lines in its history, but without the exit: no question.
    boxes.whileShown = nullptr;
    session = std::make_unique<PeerChatSession>(
        PeerChatSetup{ChatSettings{}, &parent, [](int) {}, &clock}, identity, boxes, &log);
    session->ChatHistory().Add("line");
    session.reset();
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
}  // namespace kestrel
