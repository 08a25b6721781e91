/*
 * Tests NoticeState, the bookkeeping behind the notices. It counts unread mail and collects new
 * news groups, and each report returns Effects: whether to play a sound, which icon id to set, and
 * whether to post a popup. RunSteps drives one state through a script of mail reports, news
 * reports and popup closings, and compares each step's Effects. Other tests read the state back
 * through ChoosePopup, MailText, NewGroups and NewMail, to see what a popup would show and when
 * stored mail is dropped.
 */
#include <gtest/gtest.h>

#include "res/Cp932.h"
#include "res/Ids.h"
#include "ui/NoticeState.h"

namespace kestrel {
namespace {

using Popup = NoticeState::Popup;

// One scripted event. count is used only by Mail steps and groups only by News steps, and present
// says whether the user is at the desk. The expected fields default to no sound, icon 0 and no
// popup.
struct Step {
    enum Kind { Mail, News, Close } kind;
    unsigned count = 0;
    const char* groups = "";
    bool present = true;
    // expected
    bool sound = false;
    int icon = 0;
    bool notice = false;
};

// The two flags after the count or groups are always passed as true, and the group limit is 60.
// For Close steps only icon comes from the call, so sound and notice must stay as
// default-constructed Effects leaves them.
void RunSteps(const std::vector<Step>& steps) {
    NoticeState s;
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        NoticeState::Effects fx;
        if (step.kind == Step::Mail)
            fx = s.OnUnreadMail(step.count, true, true, step.present);
        else if (step.kind == Step::News)
            fx = s.OnNewNews(step.groups, 60, true, true, step.present);
        else
            fx.icon = s.AfterPopupClosed(true);
        EXPECT_EQ(fx.playSound, step.sound);
        EXPECT_EQ(fx.icon, step.icon);
        EXPECT_EQ(fx.postNotice, step.notice);
    }
}

// Sound and popup come only when pending mail goes from unset to set; a rise from 3 to 4 changes
// nothing. Closing the popup, or a count of 0, clears pending and sets IDI_RUNNING.
TEST(NoticeState, MailSoundAndPopupOnlyWhenPendingBecomesSet) {
    RunSteps({
        {Step::Mail, 0, "", true, false, 0, false},       // nothing pending: count only
        {Step::Mail, 3, "", true, true, IDI_MAIL, true},  // 0 -> 1: sound, icon, popup
        {Step::Mail, 3, "", true, false, 0, false},       // still pending: nothing
        {Step::Mail, 4, "", true, false, 0, false},
        {Step::Close, 0, "", true, false, IDI_RUNNING, false},  // popup closed: forgotten
        {Step::Mail, 3, "", true, true, IDI_MAIL, true},        // pending again
        {Step::Mail, 0, "", true, false, IDI_RUNNING, false},   // read elsewhere: back to idle
    });
}

// The icon follows the combination of pending states: mail added to pending news gives
// IDI_NEWS_AND_MAIL, and mail read elsewhere falls back to IDI_NEWS.
TEST(NoticeState, IconFollowsBothPendingStates) {
    RunSteps({
        {Step::News, 0, "fj.a ", true, true, IDI_NEWS, true},
        {Step::Mail, 2, "", true, true, IDI_NEWS_AND_MAIL, true},
        {Step::Mail, 0, "", true, false, IDI_NEWS, false},
        {Step::Mail, 1, "", true, true, IDI_NEWS_AND_MAIL, true},
        {Step::Close, 0, "", true, false, IDI_RUNNING, false},
        {Step::Mail, 1, "", true, true, IDI_MAIL, true},
        {Step::News, 0, "fj.b ", true, true, IDI_NEWS_AND_MAIL, true},
    });
}

// When the user is not present, sound and icon still come, but postNotice stays false.
TEST(NoticeState, AwayUserGetsIconAndSoundButNoPopup) {
    RunSteps({
        {Step::Mail, 1, "", false, true, IDI_MAIL, false},
        {Step::News, 0, "fj.a ", false, true, IDI_NEWS_AND_MAIL, false},
    });
}

// New names are appended in the order first seen and repeats are skipped. The second report
// contains a repeat and still gives sound and popup.
TEST(NoticeState, NewsGroupsMergeWithoutRepeatsButEveryReportRings) {
    NoticeState s;
    s.OnNewNews("fj.b fj.a ", 60, true, true, true);
    const auto fx = s.OnNewNews("fj.a fj.c ", 60, true, true, true);
    EXPECT_EQ(s.NewGroups(), "fj.b fj.a fj.c ");
    EXPECT_TRUE(fx.playSound);
    EXPECT_TRUE(fx.postNotice);
    // A name that only contains a listed one is a different group.
    s.OnNewNews("fj.a.b ", 60, true, true, true);
    EXPECT_EQ(s.NewGroups(), "fj.b fj.a fj.c fj.a.b ");
}

// "x" is already held, yet a limit of 2 still takes both "a" and "b", so the limit counts the
// names taken from one report, not the merged total.
TEST(NoticeState, MergeTakesAtMostTheGroupLimit) {
    NoticeState s;
    s.OnNewNews("x ", 60, false, false, true);
    s.OnNewNews("a b c d ", 2, false, false, true);
    EXPECT_EQ(s.NewGroups(), "x a b ");
}

// The popup choice follows what is pending: None, then Mail, NewsAndMail, and News once the mail
// count drops to 0. AfterPopupClosed(false) returns IDI_STOPPED where true gives IDI_RUNNING, and
// clears the count and the groups.
TEST(NoticeState, PopupChoiceAndMailText) {
    NoticeState s;
    EXPECT_EQ(s.ChoosePopup(), Popup::None);
    s.OnUnreadMail(3, false, false, true);
    EXPECT_EQ(s.ChoosePopup(), Popup::Mail);
    // The text embeds the current count and comes back in CP932.
    EXPECT_EQ(cp932ToUtf8(s.MailText()), "新しいメールを受信しました\n(未読メールは3件です)");
    s.OnNewNews("fj.a ", 60, false, false, true);
    EXPECT_EQ(s.ChoosePopup(), Popup::NewsAndMail);
    s.OnUnreadMail(0, false, false, true);
    EXPECT_EQ(s.ChoosePopup(), Popup::News);
    EXPECT_EQ(s.AfterPopupClosed(false), IDI_STOPPED);
    EXPECT_EQ(s.ChoosePopup(), Popup::None);
    EXPECT_EQ(s.UnreadCount(), 0u);
    EXPECT_TRUE(s.NewGroups().empty());
}

// NewMail is non-null only while mail is pending. It is dropped by a zero count, by the popup
// closing and by the service stopping.
TEST(NoticeState, TheNewMailIsKeptOnlyWhileMailIsPending) {
    NewMailList mail;
    mail.newest.push_back({QStringLiteral("a"), QStringLiteral("s"), QDateTime()});
    NoticeState s;
    s.SetNewMail(mail);  // nothing pending: a list of no mail is not kept
    EXPECT_EQ(s.NewMail(), nullptr);

    s.OnUnreadMail(2, false, false, true);
    s.SetNewMail(mail);
    ASSERT_NE(s.NewMail(), nullptr);
    EXPECT_EQ(s.NewMail()->newest.size(), 1u);
    s.OnUnreadMail(2, false, false, true);  // a check that read no headers keeps it
    EXPECT_NE(s.NewMail(), nullptr);

    // The mail was read elsewhere, the popup closed, the service stopped: it is gone.
    s.OnUnreadMail(0, false, false, true);
    EXPECT_EQ(s.NewMail(), nullptr);
    s.OnUnreadMail(2, false, false, true);
    s.SetNewMail(mail);
    s.AfterPopupClosed(true);
    EXPECT_EQ(s.NewMail(), nullptr);
    s.OnUnreadMail(2, false, false, true);
    s.SetNewMail(mail);
    s.OnServiceStopped();
    EXPECT_EQ(s.NewMail(), nullptr);
}

}  // namespace
}  // namespace kestrel
