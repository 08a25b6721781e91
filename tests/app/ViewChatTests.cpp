// The view's side of the peer chat, through a fake chat link: when the chat starts and ends,
// which commands reach it, and what the view gives it. What the peer hears goes to the chat's
// own windows and is tested with them.
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CStatusForm.h"
#include "chat_ui/PeerChatLink.h"
#include "res/Ids.h"
#include "settings/SettingKeys.h"
#include "tests/app/ViewTestSupport.h"
#include "tests/support/Spin.h"

namespace kestrel {
namespace {

// What the fake chat was asked; outlives the chat, which the view owns.
struct ChatLog {
    bool startResult = true;
    int made = 0;
    int alive = 0;
    bool chatWindowOpen = false;
    bool memberListOpen = false;
    std::vector<std::string> calls;
    // What the view gave the chat it made.
    std::optional<PeerChatSetup> setup;
};

class FakeChat final : public PeerChatLink {
public:
    explicit FakeChat(ChatLog& log) : m_log(log) {
        ++m_log.made;
        ++m_log.alive;
    }
    ~FakeChat() override { --m_log.alive; }
    bool Start() override {
        m_log.calls.push_back("start");
        return m_log.startResult;
    }
    void Stop() override { m_log.calls.push_back("stop"); }
    void PresenceChanged() override { m_log.calls.push_back("presence"); }
    void BroadcastListChanged() override { m_log.calls.push_back("broadcast"); }
    bool ChatWindowOpen() const override { return m_log.chatWindowOpen; }
    bool MemberListOpen() const override { return m_log.memberListOpen; }
    void OpenChatWindow() override {
        m_log.calls.push_back("chat window");
        m_log.chatWindowOpen = true;
    }
    void OpenMemberList(bool autoUpdate) override {
        m_log.calls.push_back(std::string("member list ") + (autoUpdate ? "auto" : "manual"));
    }

private:
    ChatLog& m_log;
};

class ViewChatTest : public test::ViewTest {
protected:
    void BuildWithChat(int chating) {
        store->Write(key::Chating, chating);
        store->Write(key::MailCheck, 0);
        makePeerChat = [this](const PeerChatSetup& setup) {
            chat.setup = setup;
            return std::make_unique<FakeChat>(chat);
        };
        Build();
    }
    bool MenuEnabled(unsigned id) {
        frame->UpdateMenuStates();
        return frame->Action(id)->isEnabled();
    }
    ChatLog chat;
};

TEST_F(ViewChatTest, ChatStartsWithTheViewOnlyWhenSwitchedOnAndStarted) {
    struct Case {
        int chating;
        bool startResult;
        bool kept;
    } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chating << c.startResult);
        Reset();
        chat = {};
        chat.startResult = c.startResult;
        BuildWithChat(c.chating);
        EXPECT_EQ(chat.made, c.chating);
        EXPECT_EQ(chat.alive, c.kept ? 1 : 0);
        EXPECT_EQ(view->PeerChatActive(), c.kept);
        EXPECT_EQ(view->Form().PresentButton()->isEnabled(), c.kept);
        EXPECT_EQ(view->Form().MemberListButton()->isEnabled(), c.kept);
        EXPECT_EQ(MenuEnabled(ID_PEER_CHAT), c.kept);
        // The first start still leaves the presence controls as the chat decided.
        view->Service().StartService();
        EXPECT_EQ(view->Form().AwayButton()->isEnabled(), c.kept);
    }
}

TEST_F(ViewChatTest, WindowsOpenOnlyWhileNoneIsInTheWay) {
    store->Write(key::AutoUpdate, 0);
    BuildWithChat(1);
    view->OnCommand(ID_PEER_CHAT);
    chat.chatWindowOpen = false;  // closed again
    view->Form().MemberListButton()->click();
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"start", "chat window", "member list manual"}));

    chat.calls.clear();
    chat.memberListOpen = true;
    EXPECT_FALSE(MenuEnabled(ID_PEER_CHAT));
    view->OpenMemberList();
    view->OpenChatWindow();  // the tray may still ask for the chat window
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"chat window"}));

    chat.calls.clear();
    chat.memberListOpen = false;
    chat.chatWindowOpen = true;
    view->OnCommand(ID_PEER_CHAT);
    view->OpenChatWindow();
    view->OpenMemberList();
    EXPECT_TRUE(chat.calls.empty());
}

// The chat's windows are the view's children, its saved history is dated by the view's clock,
// and the member list's switch is kept in the settings and stored.
TEST_F(ViewChatTest, TheChatIsMadeWithTheViewsSettingsAndKeepsItsSwitchThere) {
    store->Write(key::ChatPort, 2426);
    store->Write(key::AutoUpdate, 1);
    BuildWithChat(1);
    ASSERT_TRUE(chat.setup);
    EXPECT_EQ(chat.setup->settings.chatPort, 2426);
    EXPECT_TRUE(chat.setup->settings.utf8);
    EXPECT_EQ(chat.setup->parent, view);
    EXPECT_EQ(chat.setup->clock, &clock);
    ASSERT_TRUE(chat.setup->storeAutoUpdate);
    chat.setup->storeAutoUpdate(0);
    EXPECT_EQ(view->Settings().AutoUpdate, 0);
    EXPECT_EQ(store->GetInt(key::AutoUpdate), 0);
    view->OpenMemberList();
    EXPECT_EQ(chat.calls.back(), "member list manual");
}

TEST_F(ViewChatTest, ExitStopsTheChatAndDropsIt) {
    BuildWithChat(1);
    view->OnFrameDestroying();
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(chat.alive, 0);
    EXPECT_FALSE(view->PeerChatActive());
    // Nothing left to stop a second time.
    view->OnFrameDestroying();
    EXPECT_EQ(chat.calls.size(), 2u);
}

}  // namespace
}  // namespace kestrel
