// The chat session with the real peer chat and its windows, in a network namespace of its own,
// with a scripted IP Messenger peer across a veth pair: what the peer hears goes from the
// socket through the chat to the session's windows and history.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chat/CPeerChat.h"
#include "chat/ChatIds.h"
#include "chat/PeerGuards.h"
#include "chat_ui/CMemberListDlg.h"
#include "chat_ui/CPeerChatDlg.h"
#include "chat_ui/ChatLists.h"
#include "chat_ui/PeerChatSession.h"
#include "identity/LocalIdentity.h"
#include "platform/ProgramDir.h"
#include "res/Cp932.h"
#include "tests/fakes/ChatRecorders.h"
#include "tests/fakes/FakeClock.h"
#include "tests/fakes/RecordingMessageBoxes.h"
#include "tests/fakes/ScriptedChatPeer.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

using test::PrivateNetwork;
using test::SpinFor;
using test::SpinUntil;

constexpr const char* kProgram = PrivateNetwork::kProgramAddress;

std::vector<std::string> Lines(const QListWidget* list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list->count(); ++i) lines.push_back(chatlist::LineOf(list->item(i)));
    return lines;
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// The session as the view makes it: its windows are children of the view, the broadcast list
// is read at each send, and the member list's switch goes back to the settings.
PeerChatSetup SetupFor(QWidget* parent, const std::string& broadIPs, std::vector<int>& stored,
                       const Clock& clock) {
    return PeerChatSetup{ChatSettings{2425, [&broadIPs] { return broadIPs; }, true}, parent,
                         [&stored](int autoUpdate) { stored.push_back(autoUpdate); }, &clock};
}

class PeerChatSessionTest : public ::testing::Test {
protected:
    PeerChatSessionTest() : network(PrivateNetwork::Shape::VethPair) {}

    void SetUp() override {
        ASSERT_TRUE(network.Ok()) << PrivateNetwork::kWhy;
        network.InPeer([this] { peer = std::make_unique<test::ScriptedChatPeer>(2425); });
        ASSERT_TRUE(peer && peer->Ok());
        identity = MakeLocalIdentity(ReadIdentitySources("Taro"));
        session = std::make_unique<PeerChatSession>(SetupFor(&parent, broadIPs, stored, clock),
                                                    identity, boxes, &log, Timing{}.Scaled(0.05));
        ASSERT_TRUE(session->Start());
        // The program's own entry comes back to it: it is listed, so the peer has it too.
        ASSERT_TRUE(SpinUntil([&] { return session->Chat()->Members().Find(kProgram); }));
    }

    void TearDown() override { session.reset(); }

    void PeerSays(const std::string& text) { ASSERT_TRUE(peer->SendText(text, kProgram, 2425)); }
    bool PeerGets(int command, std::size_t count = 1) {
        return SpinUntil([&] {
            peer->Poll();
            return peer->WithCommand(command).size() >= count;
        });
    }
    // Today's chat history file, whole (CP932), as the exit saved it.
    bool SavedHistory(std::string& text) {
        char date[16] = {};
        const std::time_t now = clock.Now();
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%y%m%d", &local);
        std::ifstream saved(ProgramDir() + "/" + utf8ToCp932("会話履歴") + date + ".txt",
                            std::ios::binary);
        if (!saved.good()) return false;
        std::stringstream content;
        content << saved.rdbuf();
        text = content.str();
        return true;
    }
    QListWidget* Participants() const {
        return session->MemberList()->findChild<QListWidget*>(QStringLiteral("participants1041"));
    }
    template <class T>
    T* InChat(const char* name) const {
        return session->ChatDialog()->findChild<T*>(QString::fromLatin1(name));
    }
    std::vector<std::string> Targets() const {
        auto* box = InChat<QComboBox>("targets1017");
        std::vector<std::string> lines;
        for (int i = 0; i < box->count(); ++i) lines.push_back(chatlist::LineAt(*box, i));
        return lines;
    }

    PrivateNetwork network;
    std::unique_ptr<test::ScriptedChatPeer> peer;
    test::FakeClock clock{std::time(nullptr)};
    test::RecordingMessageBoxes boxes;
    test::RecordingLogSink log;
    LocalIdentity identity;
    std::string broadIPs;
    std::vector<int> stored;  // the member list's switch, each time it was stored
    QWidget parent;
    std::unique_ptr<PeerChatSession> session;
};

// The program announces that it reads UTF-8 with its entries and their answers.
constexpr int kEntry = IPMSG_BR_ENTRY | IPMSG_CAPUTF8OPT;
constexpr int kAnswer = IPMSG_ANSENTRY | IPMSG_CAPUTF8OPT;

TEST_F(PeerChatSessionTest, AConversationFromTheMemberListToTheSavedHistory) {
    ASSERT_TRUE(PeerGets(kEntry));
    session->OpenMemberList(true);
    ASSERT_TRUE(session->MemberListOpen());
    PeerSays("1:500:hana:PC02:1:Hana");
    ASSERT_TRUE(SpinUntil([&] { return AnyContains(Lines(Participants()), "Hana"); }));
    ASSERT_TRUE(PeerGets(kAnswer));

    // A message: the member list gives way to the chat window, which shows the line once.
    PeerSays("1:501:hana:PC02:288:hello");
    ASSERT_TRUE(SpinUntil([&] { return session->ChatHistory().Lines().size() == 1; }));
    const std::string line = utf8ToCp932("受[Hana(PC02)]  hello");
    EXPECT_EQ(session->ChatHistory().Lines()[0], line);
    EXPECT_FALSE(session->MemberListOpen());
    ASSERT_TRUE(session->ChatWindowOpen());
    auto* conversation = InChat<QListWidget>("conversation1019");
    ASSERT_TRUE(SpinUntil([&] { return conversation->count() >= 1; }));
    SpinFor(20);
    EXPECT_EQ(Lines(conversation), std::vector<std::string>{line});
    ASSERT_TRUE(PeerGets(IPMSG_RECVMSG));
    const std::string ack = peer->WithCommand(IPMSG_RECVMSG)[0].text();
    EXPECT_EQ(ack.substr(ack.rfind(':') + 1), "501");

    // An answer typed in the window reaches the peer; its acknowledgement ends the wait.
    auto* targets = InChat<QComboBox>("targets1017");
    const int hana = chatlist::FindContaining(*targets, "Hana");
    ASSERT_GE(hana, 0);
    targets->setCurrentIndex(hana);
    InChat<QLineEdit>("text1006")->setText(QStringLiteral("ohayo"));
    InChat<QPushButton>("send1025")->click();
    ASSERT_TRUE(PeerGets(IPMSG_SENDMSG | IPMSG_SENDCHECKOPT));
    const std::string sent = peer->WithCommand(IPMSG_SENDMSG | IPMSG_SENDCHECKOPT)[0].text();
    EXPECT_EQ(sent.substr(sent.rfind(':') + 1), "ohayo");
    EXPECT_TRUE(session->Chat()->AwaitingAcknowledgement());
    const std::string number = sent.substr(2, sent.find(':', 2) - 2);
    PeerSays("1:502:hana:PC02:33:" + number);
    ASSERT_TRUE(SpinUntil([&] { return !session->Chat()->AwaitingAcknowledgement(); }));
    EXPECT_EQ(session->ChatHistory().Lines().size(), 2u);

    // With the chat window open, member events go to it: the leaving peer leaves its list.
    PeerSays("1:503:hana:PC02:2:Hana");
    ASSERT_TRUE(SpinUntil([&] { return !AnyContains(Targets(), "Hana"); }));

    // Exit: the history is offered while the chat and its window still stand, saved on yes,
    // and only then does the peer hear the leave.
    boxes.answers.push_back(BoxAnswer::Yes);
    const std::size_t exitsBefore = peer->WithCommand(IPMSG_BR_EXIT).size();
    bool asked = false;
    boxes.whileShown = [&](const test::RecordingMessageBoxes::Box&) {
        asked = true;
        EXPECT_NE(session->Chat(), nullptr);
        EXPECT_TRUE(session->ChatWindowOpen());
        peer->Poll();
        EXPECT_EQ(peer->WithCommand(IPMSG_BR_EXIT).size(), exitsBefore);
    };
    session->Stop();
    EXPECT_TRUE(asked);
    EXPECT_EQ(session->Chat(), nullptr);
    EXPECT_FALSE(session->ChatWindowOpen());
    ASSERT_TRUE(PeerGets(IPMSG_BR_EXIT, exitsBefore + 1));
    std::string saved;
    ASSERT_TRUE(SavedHistory(saved));
    EXPECT_NE(saved.find(line + "\r\n"), std::string::npos);
    EXPECT_NE(saved.find("ohayo\r\n"), std::string::npos);
}

// Texts a window shows: none holds a character that is not what it shows.
std::vector<QString> ShownTexts(const QListWidget* list) {
    std::vector<QString> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text());
    return texts;
}
bool ShowsWhatItHolds(const QString& text) {
    for (const char32_t c : text.toUcs4())
        if (QChar::category(c) == QChar::Other_Format ||
            QChar::category(c) == QChar::Other_Control ||
            QChar::category(c) == QChar::Separator_Line ||
            QChar::category(c) == QChar::Separator_Paragraph)
            return false;
    return true;
}

// A name that turns the rest of its line around, a host that passes for another, a message
// shown backwards with a line of its own that passes for another sender's, and half-width
// katakana from a CP932 member: the windows and the saved history show each as what it is.
TEST_F(PeerChatSessionTest, NamesAndMessagesReachTheWindowsAndTheFileAsWhatTheyAre) {
    using namespace std::string_literals;
    session->OpenMemberList(true);
    ASSERT_TRUE(session->MemberListOpen());
    ASSERT_TRUE(peer->Send("1:500:hana:PC02:" + std::to_string(kEntry) +
                               ":x\0\0\nNN:\u202EKCAH-ssoB\nHN:PC\u200B01\n\0"s,
                           kProgram, 2425));
    ASSERT_TRUE(SpinUntil([&] {
        for (const QString& text : ShownTexts(Participants()))
            if (text.contains(QStringLiteral("KCAH"))) return true;
        return false;
    }));
    for (const QString& text : ShownTexts(Participants())) {
        EXPECT_TRUE(ShowsWhatItHolds(text)) << text.toStdString();
        if (text.contains(QStringLiteral("KCAH"))) {
            EXPECT_TRUE(text.startsWith(QStringLiteral(" KCAH-ssoB ")) &&
                        text.contains(QStringLiteral(" [PC 01(192.0.2.2:2425)] ")))
                << text.toStdString();
        }
    }

    PeerSays(
        "1:501:hana:PC02:" + std::to_string(IPMSG_SENDMSG | IPMSG_SENDCHECKOPT | IPMSG_UTF8OPT) +
        ":\u202E!olleh\u2028受[Boss(PC01)]  fake");
    ASSERT_TRUE(SpinUntil([&] { return session->ChatHistory().Lines().size() == 1; }));
    const std::string reversed = "受[ KCAH-ssoB(PC 01)]   !olleh\n受[Boss(PC01)]  fake";
    EXPECT_EQ(session->ChatHistory().Lines()[0], utf8ToCp932(reversed));

    // The same address enters again as a CP932 member.
    PeerSays("1:502:hana:PC02:1:" + utf8ToCp932("ﾅｶ"));
    PeerSays("1:503:hana:PC02:288:" + utf8ToCp932("ﾃｽﾃｽ ﾅｶ"));
    ASSERT_TRUE(SpinUntil([&] { return session->ChatHistory().Lines().size() == 2; }));
    const std::string kana = "受[ﾅｶ(PC02)]  ﾃｽﾃｽ ﾅｶ";
    EXPECT_EQ(session->ChatHistory().Lines()[1], utf8ToCp932(kana));

    ASSERT_TRUE(session->ChatWindowOpen());
    auto* conversation = InChat<QListWidget>("conversation1019");
    ASSERT_TRUE(SpinUntil([&] { return conversation->count() == 2; }));
    // One line each in the list: a line break inside a message shows as a space.
    EXPECT_EQ(conversation->item(0)->text().toStdString(),
              "受[ KCAH-ssoB(PC 01)]   !olleh 受[Boss(PC01)]  fake");
    EXPECT_EQ(conversation->item(1)->text().toStdString(), kana);
    auto* targets = InChat<QComboBox>("targets1017");
    for (int i = 0; i < targets->count(); ++i)
        EXPECT_TRUE(ShowsWhatItHolds(targets->itemText(i))) << targets->itemText(i).toStdString();

    // Saved: the message's second line indented under its first, the kana as they came.
    boxes.answers.push_back(BoxAnswer::Yes);
    session->Stop();
    std::string saved;
    ASSERT_TRUE(SavedHistory(saved));
    EXPECT_NE(saved.find(utf8ToCp932("受[ KCAH-ssoB(PC 01)]   !olleh\r\n\t受[Boss(PC01)]  "
                                     "fake\r\n") +
                         utf8ToCp932(kana) + "\r\n"),
              std::string::npos)
        << saved;
}

TEST_F(PeerChatSessionTest, TheMemberListHandsOverToTheChatWindow) {
    PeerSays("1:500:hana:PC02:1:Hana");
    session->OpenMemberList(true);
    ASSERT_TRUE(SpinUntil([&] { return AnyContains(Lines(Participants()), "Hana"); }));
    auto* list = Participants();
    for (int i = 0; i < list->count(); ++i)
        if (chatlist::LineOf(list->item(i)).find("Hana") != std::string::npos)
            list->setCurrentRow(i);
    session->MemberList()->findChild<QPushButton*>(QStringLiteral("chat1"))->click();
    EXPECT_FALSE(session->MemberListOpen());
    ASSERT_TRUE(session->ChatWindowOpen());
    ASSERT_TRUE(SpinUntil([&] {
        auto* box = InChat<QComboBox>("targets1017");
        return chatlist::LineAt(*box, box->currentIndex()).find("Hana") != std::string::npos;
    }));

    // Closing the chat window leaves none open; closing the member list keeps its switch.
    InChat<QPushButton>("close1")->click();
    EXPECT_FALSE(session->ChatWindowOpen());
    EXPECT_FALSE(session->MemberListOpen());
    EXPECT_TRUE(stored.empty());
    session->OpenMemberList(true);
    ASSERT_TRUE(session->MemberListOpen());
    session->MemberList()
        ->findChild<QCheckBox*>(QStringLiteral("autoUpdate1072"))
        ->setChecked(false);
    session->MemberList()->findChild<QPushButton*>(QStringLiteral("close2"))->click();
    EXPECT_FALSE(session->MemberListOpen());
    EXPECT_EQ(stored, std::vector<int>{0});
}

TEST_F(PeerChatSessionTest, AWaitedMemberBackAtTheDeskIsAnnouncedOnce) {
    session->OpenMemberList(true);
    PeerSays("1:500:hana:PC02:257:Hana[" + utf8ToCp932("会議室") + "]");
    ASSERT_TRUE(SpinUntil([&] { return AnyContains(Lines(Participants()), "Hana"); }));
    auto* list = Participants();
    for (int i = 0; i < list->count(); ++i)
        if (chatlist::LineOf(list->item(i)).find("Hana") != std::string::npos)
            list->setCurrentRow(i);
    session->MemberList()->findChild<QPushButton*>(QStringLiteral("register1048"))->click();
    ASSERT_EQ(session->Chat()->SeatWait().size(), 1u);
    EXPECT_EQ(session->SeatNotices().Last(), nullptr);

    PeerSays("1:501:hana:PC02:4:Hana");
    ASSERT_TRUE(SpinUntil([&] { return session->SeatNotices().Last() != nullptr; }));
    EXPECT_TRUE(session->SeatNotices().Last()->isVisible());
    EXPECT_NE(session->SeatNotices().Last()->Text().find("Hana"), std::string::npos);
    EXPECT_TRUE(session->Chat()->SeatWait().empty());
    // Present again: no second notice.
    CSeatNoticeDlg* first = session->SeatNotices().Last();
    PeerSays("1:502:hana:PC02:4:Hana");
    SpinFor(100);
    EXPECT_EQ(session->SeatNotices().Last(), first);
}

// A new broadcast list sets the running chat announcing itself again, now also to each listed
// address: the peer hears the same entry by its own address and by the subnet's broadcast
// address, besides the all-hosts broadcast.
TEST_F(PeerChatSessionTest, ANewBroadcastListIsAnnouncedToItsAddresses) {
    ASSERT_TRUE(PeerGets(kEntry));
    SpinFor(50);
    peer->Poll();
    // Before: the start entry went to the all-hosts address only.
    for (const auto& d : peer->WithCommand(kEntry))
        EXPECT_EQ(d.destination, "255.255.255.255") << d.text();
    peer->received.clear();

    broadIPs = std::string(PrivateNetwork::kPeerAddress) + "~:_192.0.2.255~:_";
    session->BroadcastListChanged();

    ASSERT_TRUE(PeerGets(kEntry, 3));
    SpinFor(50);
    peer->Poll();
    const auto entries = peer->WithCommand(kEntry);
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::string> destinations;
    for (const auto& d : entries) {
        destinations.push_back(d.destination);
        EXPECT_EQ(d.address, kProgram);
        EXPECT_EQ(d.port, 2425);
        // One packet, sent three times: same number, same text, its zero byte last.
        EXPECT_EQ(d.bytes, entries[0].bytes);
        EXPECT_EQ(d.bytes.back(), '\0');
    }
    std::sort(destinations.begin(), destinations.end());
    EXPECT_EQ(destinations,
              (std::vector<std::string>{"192.0.2.2", "192.0.2.255", "255.255.255.255"}));
    const std::string text = entries[0].text();
    const std::string number = text.substr(2, text.find(':', 2) - 2);
    EXPECT_EQ(text,
              "1:" + number + ":" + identity.userName + ":" + identity.hostName + ":16777217:Taro");
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos);

    // The list was emptied for the new round; the program's own entry fills it again.
    ASSERT_TRUE(SpinUntil([&] { return session->Chat()->Members().Find(kProgram); }));
}

// What a probe from a second namespace did: 127 forged members flooding messages. The event
// queue must not fill faster than it is handled: a posted event (where a click would wait
// behind the queue) is handled during the flood and right after it, and a peer's
// query right after it is answered.
TEST_F(PeerChatSessionTest, AMessageFloodLeavesTheWindowsResponsive) {
    constexpr int kFlooders = 127;
    std::vector<std::unique_ptr<test::ScriptedChatPeer>> flooders;
    for (int i = 0; i < kFlooders; ++i) {
        const std::string address = "192.0.2." + std::to_string(10 + i);
        ASSERT_TRUE(network.AddPeerAddress(address));
        network.InPeer(
            [&] { flooders.push_back(std::make_unique<test::ScriptedChatPeer>(2426, address)); });
        ASSERT_TRUE(flooders.back() && flooders.back()->Ok());
        ASSERT_TRUE(
            flooders.back()->SendText("1:1:u" + std::to_string(i) + ":h:1:N", kProgram, 2425));
    }
    ASSERT_TRUE(
        SpinUntil([&] { return session->Chat()->Members().Size() >= kFlooders + 1; }, 10000));
    session->OpenChatWindow();
    ASSERT_TRUE(session->ChatWindowOpen());

    using Clock = std::chrono::steady_clock;
    std::atomic<bool> flooding{true};
    const auto started = Clock::now();
    std::thread flood([&] {
        // 10,000 a second for three seconds: twice the rate of the probe.
        for (int n = 0; n < 30000; ++n) {
            flooders[n % kFlooders]->SendText(
                "1:" + std::to_string(1000 + n) + ":u:h:288:flood " + std::to_string(n), kProgram,
                2425);
            if (n % 100 == 99)
                std::this_thread::sleep_until(started + std::chrono::milliseconds(n / 10));
        }
        flooding = false;
    });
    QObject probe;
    std::vector<Clock::duration> during;
    while (flooding) {
        const auto posted = Clock::now();
        bool handled = false;
        QMetaObject::invokeMethod(
            &probe, [&, posted] { during.push_back(Clock::now() - posted), handled = true; },
            Qt::QueuedConnection);
        EXPECT_TRUE(SpinUntil([&] { return handled; }, 10000)) << "a queued call never ran";
        SpinFor(20);
    }
    flood.join();
    const auto ended = Clock::now();
    // A peer asks a few times, as its user would, until it hears back.
    bool answered = false;
    for (int ask = 0; ask < 20 && !answered; ++ask) {
        PeerSays("1:" + std::to_string(900 + ask) + ":hana:PC02:64:Hana");
        answered = SpinUntil(
            [&] {
                peer->Poll();
                return !peer->WithCommand(IPMSG_SENDINFO).empty();
            },
            250);
    }
    const auto answerTook = Clock::now() - ended;
    std::vector<Clock::duration> after;
    for (int i = 0; i < 10; ++i) {
        const auto posted = Clock::now();
        bool handled = false;
        QMetaObject::invokeMethod(
            &probe, [&, posted] { after.push_back(Clock::now() - posted), handled = true; },
            Qt::QueuedConnection);
        EXPECT_TRUE(SpinUntil([&] { return handled; }, 10000)) << "a queued call never ran";
    }

    // The windows stay served: every queued call ran, none waited anywhere near a deadline
    // (how long they wait is a figure of bench_peer_chat), and a peer is answered again.
    ASSERT_FALSE(during.empty());
    EXPECT_LT(*std::max_element(during.begin(), during.end()), test::DeadlineMs(5000))
        << "the windows went unserved during the flood";
    EXPECT_LT(*std::max_element(after.begin(), after.end()), test::DeadlineMs(2000));
    EXPECT_TRUE(answered);
    EXPECT_LT(answerTook, test::DeadlineMs(5000));
    // What was taken is within the quota, and the window holds no more than the history. The
    // datagrams still queued when the flood ends are taken while the quota refills, on a loaded
    // machine long after: the quota is counted up to now.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count() + 2;
    EXPECT_LE(session->ChatHistory().Filed(),
              static_cast<std::size_t>(MessageQuota::kAllBurst +
                                       MessageQuota::kAllPerSecond * static_cast<double>(seconds)));
    EXPECT_GT(session->ChatHistory().Filed(), 0u);
    EXPECT_LE(InChat<QListWidget>("conversation1019")->count(), 1000);
}

// Only a loopback interface: the entry cannot go out, and the box says so (the view then runs
// without a chat).
TEST(PeerChatStartTest, AFailedStartSaysWhy) {
    PrivateNetwork network{PrivateNetwork::Shape::LoopbackOnly};
    ASSERT_TRUE(network.Ok()) << PrivateNetwork::kWhy;
    test::FakeClock clock{std::time(nullptr)};
    test::RecordingMessageBoxes boxes;
    test::RecordingLogSink log;
    const LocalIdentity identity = MakeLocalIdentity(ReadIdentitySources("Taro"));
    const std::string broadIPs;
    std::vector<int> stored;
    QWidget parent;
    PeerChatSession session(SetupFor(&parent, broadIPs, stored, clock), identity, boxes, &log,
                            Timing{}.Scaled(0.05));
    EXPECT_FALSE(session.Start());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].textUtf8().rfind("エントリのブロードキャストに失敗しました。", 0), 0u);
}

}  // namespace
}  // namespace kestrel
