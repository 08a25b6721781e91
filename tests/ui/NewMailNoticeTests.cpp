/*
 * Tests for new-mail notices at three levels: the NewMailLines formatter, the two popup dialogs
 * that list mail under their controls, and the main frame's routing of unread-mail reports to the
 * popup presenter, the tray tooltip and a desktop notifier. Mail lists are built at fixed offsets
 * from kNow, so each formatted clock time is known in advance. The frame fixture posts
 * WM_UNREAD_MAIL with an optional NewMailList payload, then delivers posted events.
 * RecordingNotifier records each desktop notice and lets a test fire the receive and close
 * callbacks that a notification server would.
 */
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "platform/DesktopNotifier.h"
#include "platform/MessageEvent.h"
#include "platform/NewMail.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "tests/fakes/FakeFrameServices.h"
#include "tests/fakes/FakeReaderLauncher.h"
#include "tests/support/Spin.h"
#include "ui/CMailNoticeDlg.h"
#include "ui/CMainFrame.h"
#include "ui/CNewsMailNoticeDlg.h"
#include "ui/ProgramValues.h"
#include "ui/TrayController.h"
#include "ui/TrayIcon.h"

namespace kestrel {
namespace {

using test::SpinUntil;

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The "now" handed to every formatter, so the choice between today's clock time and an earlier
// date is made against this value and not the machine's clock.
const QDateTime kNow(QDate(2026, 12, 13), QTime(18, 30));

NewMailItem Item(const char* sender, const char* subject, QDateTime date) {
    return {u(sender), u(subject), date};
}

// n mails, the newest first, a quarter of an hour apart; the first few today.
NewMailList Mails(int n, unsigned more = 0) {
    // Item i is dated kNow minus 900 × (i + 1) seconds: i = 0 gives 18:15 and i = 2 gives 17:45.
    // The index is appended to each subject so that rows can be told apart. more counts mails
    // beyond the listed ones.
    NewMailList list;
    for (int i = 0; i < n; ++i) {
        list.newest.push_back(Item("山田 太郎", "会議の件", kNow.addSecs(-900 * (i + 1))));
        list.newest.back().subject += QString::number(i);
    }
    list.more = more;
    return list;
}

// An empty result also covers a dialog with no list named newMail, which is how a popup without
// mail is checked.
QStringList Lines(QWidget& dlg) {
    QStringList rows;
    auto* list = dlg.findChild<QListWidget*>(QStringLiteral("newMail"));
    if (!list) return rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

TEST(NewMailLines, TimeIsTheClockTodayAndTheDateBefore) {
    NewMailList mail;
    mail.newest = {Item("a", "today", QDateTime(QDate(2026, 12, 13), QTime(9, 5))),
                   Item("b", "yesterday", QDateTime(QDate(2026, 12, 12), QTime(23, 59))),
                   Item("c", "undated", QDateTime()), Item("", "no sender", QDateTime()),
                   Item("d", "", QDateTime(QDate(2025, 1, 2), QTime(1, 0)))};
    // A line is sender, two spaces, subject, two spaces, time. Today's mail shows HH:mm, earlier
    // mail shows month/day without leading zeros (12/12, 1/2), an invalid date shows no time, and
    // an empty sender or subject is dropped together with its separator.
    EXPECT_EQ(NewMailLines::Of(mail, kNow).Texts(),
              (QStringList{u("a  today  09:05"), u("b  yesterday  12/12"), u("c  undated"),
                           u("no sender"), u("d  1/2")}));
}

TEST(NewMailLines, FiveLinesAndTheRestCountedWithWhatWasNotRead) {
    struct Case {
        int items;
        unsigned more;
        int lines;
        const char* moreText;
    };
    // At most five lines are listed. The rest text counts items beyond five plus more: 8 items
    // with 4 more gives 3 + 4 = 7. With 0 items and 12 more there are no lines but the rest text
    // remains, and Empty holds only when both counts are zero.
    const Case cases[] = {
        {0, 0, 0, ""},        {3, 0, 3, ""},        {5, 0, 5, ""},
        {8, 0, 5, "他 3 件"}, {8, 4, 5, "他 7 件"}, {0, 12, 0, "他 12 件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        const auto lines = NewMailLines::Of(Mails(c.items, c.more), kNow);
        EXPECT_EQ(static_cast<int>(lines.lines.size()), c.lines);
        EXPECT_EQ(lines.MoreText(), u(c.moreText));
        EXPECT_EQ(lines.Empty(), c.items == 0 && c.more == 0);
    }
}

// The popup's own controls stand where they stand without a list; the list is under them,
// and the window only grows downward.
void ExpectListBelowUnchangedControls(QDialog& plain, QDialog& listed) {
    // Same width and more height: the list only adds space below the controls.
    EXPECT_EQ(listed.width(), plain.width());
    EXPECT_GT(listed.height(), plain.height());
    auto* list = listed.findChild<QListWidget*>(QStringLiteral("newMail"));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->geometry().top(), plain.height());
    EXPECT_TRUE(listed.rect().contains(list->geometry()));
    // Only named direct children are compared, since a control without a name cannot be found
    // again in the other dialog.
    for (QWidget* w : plain.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->objectName().isEmpty()) continue;
        auto* twin = listed.findChild<QWidget*>(w->objectName());
        ASSERT_NE(twin, nullptr) << w->objectName().toStdString();
        EXPECT_EQ(twin->geometry(), w->geometry()) << w->objectName().toStdString();
    }
    // Every line shows whole, without scrolling.
    EXPECT_GE(list->viewport()->height(), list->count() * list->sizeHintForRow(0));
}

TEST(NewMailPopup, ThreeMailsAreListedUnderTheTextNewestFirst) {
    test::FakeReaderLauncher launcher;
    CMailNoticeDlg plain(launcher);
    CMailNoticeDlg listed(launcher);
    listed.SetNewMail(Mails(3), kNow);
    plain.show();
    listed.show();
    EXPECT_TRUE(Lines(plain).isEmpty());
    EXPECT_EQ(Lines(listed),
              (QStringList{u("山田 太郎  会議の件0  18:15"), u("山田 太郎  会議の件1  18:00"),
                           u("山田 太郎  会議の件2  17:45")}));
    ExpectListBelowUnchangedControls(plain, listed);

    CNewsMailNoticeDlg plainBoth(launcher);
    CNewsMailNoticeDlg listedBoth(launcher);
    listedBoth.SetNewMail(Mails(3), kNow);
    plainBoth.show();
    listedBoth.show();
    EXPECT_EQ(Lines(listedBoth).size(), 3);
    ExpectListBelowUnchangedControls(plainBoth, listedBoth);
}

// Eight mails and 2 more give five lines plus a rest of 3 + 2 = 5, so six rows in all.
TEST(NewMailPopup, EightMailsShowFiveAndTheRest) {
    test::FakeReaderLauncher launcher;
    CMailNoticeDlg dlg(launcher);
    dlg.SetNewMail(Mails(8, 2), kNow);
    dlg.show();
    const QStringList lines = Lines(dlg);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.constFirst(), u("山田 太郎  会議の件0  18:15"));
    EXPECT_EQ(lines.constLast(), u("他 5 件"));
}

TEST(NewMailPopup, ALongLineIsCutToTheListsWidthKeepingTheTime) {
    test::FakeReaderLauncher launcher;
    CMailNoticeDlg dlg(launcher);
    NewMailList mail;
    QString subject;
    // Forty repeats give a 160-character subject, far wider than the list, so the line must be
    // cut.
    for (int i = 0; i < 40; ++i) subject += u("長い件名");
    mail.newest.push_back({u("差出人"), subject, QDateTime(kNow.date(), QTime(7, 7))});
    dlg.SetNewMail(mail, kNow);
    dlg.show();
    auto* list = dlg.findChild<QListWidget*>(QStringLiteral("newMail"));
    ASSERT_NE(list, nullptr);
    const QString line = list->item(0)->text();
    EXPECT_TRUE(line.startsWith(u("差出人  長い件名")));
    // The cut falls inside the subject, leaving the ellipsis just before the time, while the
    // tooltip keeps the whole uncut line.
    EXPECT_TRUE(line.endsWith(u("…  07:07"))) << line.toStdString();
    EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(line), list->viewport()->width());
    EXPECT_EQ(list->item(0)->toolTip(), u("差出人  ") + subject + u("  07:07"));
}

TEST(NewMailPopup, DoubleClickOnALineReceivesTheMailAsTheButtonDoes) {
    for (bool withNews : {false, true}) {
        SCOPED_TRACE(withNews);
        test::FakeReaderLauncher launcher;
        std::unique_ptr<QDialog> dlg;
        if (withNews) {
            auto both = std::make_unique<CNewsMailNoticeDlg>(launcher);
            both->SetNewGroups("fj.a ");
            both->SetNewMail(Mails(2), kNow);
            dlg = std::move(both);
        } else {
            auto mail = std::make_unique<CMailNoticeDlg>(launcher);
            mail->SetNewMail(Mails(2), kNow);
            dlg = std::move(mail);
        }
        dlg->show();
        auto* list = dlg->findChild<QListWidget*>(QStringLiteral("newMail"));
        ASSERT_NE(list, nullptr);
        // Aim at the second row to show that the row clicked does not change what is launched.
        const QPoint second = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        // A single click only selects the row; only the double click starts the mail reader.
        EXPECT_TRUE(launcher.calls.empty());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        EXPECT_EQ(launcher.calls, std::vector<std::string>{"mail"});
        // With groups still listed the popup stays for the news, as after the button.
        EXPECT_EQ(dlg->isVisible(), withNews);
    }
}

TEST(NewMailPopup, EnterStillClosesWithAListShown) {
    test::FakeReaderLauncher launcher;
    CMailNoticeDlg dlg(launcher);
    dlg.SetNewMail(Mails(3), kNow);
    dlg.show();
    auto* list = dlg.findChild<QListWidget*>(QStringLiteral("newMail"));
    ASSERT_NE(list, nullptr);
    // The click leaves focus in the list, and Return must still reach the dialog and reject it
    // without launching anything.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(launcher.calls.empty());
}

// A desktop notifier that shows nothing; it counts each notice before answering.
class RecordingNotifier final : public DesktopNotifier {
public:
    // Returning false stands for a desktop with no notification server, which makes the frame fall
    // back to its popup.
    bool Show(const Notice& notice) override {
        shown.push_back(notice);
        return answers;
    }
    // These call the base class's callbacks directly, as a server's reply would.
    void ChooseReceive() { Received(); }
    void Close(Closed why) { ClosedBy(why); }

    std::vector<Notice> shown;
    bool answers = true;
};

class FrameNotices : public ::testing::Test {
protected:
    // frame is declared last, so it is destroyed before the presenter, player and event filter it
    // was given.
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(values, presenter, sound);
        frame->installEventFilter(&logs);
    }

    // Counts the event log's lines the frame posts itself.
    struct LogCounter : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            // Returning false leaves each message to be delivered to the frame as usual.
            if (auto* m = asMessage(e); m && m->message() == WM_WRITE_LOG) ++lines;
            return false;
        }
        int lines = 0;
    };

    void Report(unsigned count, std::optional<NewMailList> mail) {
        std::unique_ptr<Payload> second;
        if (mail) second = own(std::move(*mail));
        // The mail payload is optional, and nullopt stands for a check that read no headers.
        PostMessage(frame.get(), WM_UNREAD_MAIL, count, 0, nullptr, std::move(second));
        // Delivered twice so that messages posted while handling the first one are delivered
        // before the test looks.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }
    QString Tip() const { return frame->Tray().Icon().ToolTip(); }

    ProgramValues values;
    test::RecordingNoticePresenter presenter;
    test::RecordingSoundPlayer sound;
    LogCounter logs;
    std::unique_ptr<CMainFrame> frame;
};

const QString kTitle = QString::fromUtf8("Kestrel for Intranet");
// The count line for three unread mails, shared by the tooltip and the desktop summary.
const QString kCountLine = QString::fromUtf8("新しいメールを受信しました(未読メールは3件です)");

TEST_F(FrameNotices, WithoutHeadersThePopupAndTheTipAreAsBefore) {
    Report(3, std::nullopt);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].kind, 'M');
    // With no headers the popup shows no list.
    EXPECT_FALSE(presenter.shown[0].listed);
    EXPECT_EQ(Tip(), kTitle);
}

TEST_F(FrameNotices, ThePopupListsTheMailAndForgetsItWhenClosed) {
    Report(3, Mails(2));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].listed);
    ASSERT_EQ(presenter.shown[0].mail.size(), 2u);
    EXPECT_EQ(presenter.shown[0].mail[0].subject, u("会議の件0"));
    // The frame keeps no copy of the listed mail once it has been handed to the popup.
    EXPECT_EQ(frame->Notices().NewMail(), nullptr);
    EXPECT_EQ(Tip(), kTitle);
}

TEST_F(FrameNotices, TheTipNamesTheNewestUnderTheCountWhileMailIsPending) {
    // popup = 0 turns off the popup, so the mail stays pending and only the tooltip tells of it.
    values.popup = 0;
    NewMailList mail;
    mail.newest = {Item("鈴木 花子", "見積のお願い", QDateTime()), Item("b", "older", QDateTime())};
    Report(3, mail);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(
        Tip(),
        QStringList({kTitle, kCountLine, u("鈴木 花子  見積のお願い")}).join(QLatin1Char('\n')));
    Report(0, std::nullopt);
    // A count of zero clears the pending mail and restores the plain tooltip.
    EXPECT_EQ(Tip(), kTitle);
}

TEST_F(FrameNotices, CountOnlyShowsNoSenderOrSubjectAnywhere) {
    // With noticeDetails at 0 the tooltip, the popup on WM_SHOW_NOTICE and the desktop notice all
    // give the count alone.
    values.noticeDetails = 0;
    values.popup = 0;
    Report(3, Mails(2));
    EXPECT_EQ(Tip(), kTitle + u("\n") + kCountLine);
    values.popup = 1;
    PostMessage(frame.get(), WM_SHOW_NOTICE);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_FALSE(presenter.shown[0].listed);

    RecordingNotifier notifier;
    frame->SetDesktopNotifier(&notifier);
    values.desktopNotices = 1;
    Report(3, Mails(2));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_TRUE(notifier.shown[0].lines.isEmpty());
    EXPECT_EQ(notifier.shown[0].summary, kCountLine);
}

TEST_F(FrameNotices, DesktopNoticesTakeThePopupsPlaceAndEachCheckRenewsThem) {
    RecordingNotifier notifier;
    frame->SetDesktopNotifier(&notifier);
    values.desktopNotices = 1;
    Report(3, Mails(7));
    EXPECT_TRUE(presenter.shown.empty());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].summary, kCountLine);
    EXPECT_TRUE(notifier.shown[0].offerReceive);
    // Seven mails give five lines plus the rest line "他 2 件", so six lines.
    ASSERT_EQ(notifier.shown[0].lines.size(), 6);
    EXPECT_EQ(notifier.shown[0].lines[0],
              u("山田 太郎  会議の件0  ") + kNow.addSecs(-900).toString(u("HH:mm")));
    EXPECT_EQ(notifier.shown[0].lines[5], u("他 2 件"));
    EXPECT_EQ(frame->CurrentIcon(), IDI_MAIL);

    // The same pending mail, and a check that read no new headers: no new notice.
    Report(3, std::nullopt);
    // An empty list counts as no headers read, so neither report renews the notice; only the new
    // count of 4 does.
    Report(3, NewMailList{});
    EXPECT_EQ(notifier.shown.size(), 1u);
    Report(4, Mails(1));
    EXPECT_EQ(notifier.shown.size(), 2u);

    // An expired notice leaves the mail pending; the receive action starts the reader.
    notifier.Close(DesktopNotifier::Closed::Expired);
    EXPECT_EQ(frame->CurrentIcon(), IDI_MAIL);
    notifier.ChooseReceive();
    EXPECT_EQ(presenter.mailReaderStarts, 1);
    EXPECT_EQ(frame->CurrentIcon(), IDI_STOPPED);
    EXPECT_EQ(frame->Notices().MailPending(), 0);
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(FrameNotices, DismissingTheDesktopNoticeIsClosingThePopup) {
    RecordingNotifier notifier;
    frame->SetDesktopNotifier(&notifier);
    values.desktopNotices = 1;
    Report(3, Mails(1));
    // Dismissing clears the pending mail without starting the reader, as closing the popup does.
    notifier.Close(DesktopNotifier::Closed::Dismissed);
    EXPECT_EQ(presenter.mailReaderStarts, 0);
    EXPECT_EQ(frame->Notices().MailPending(), 0);
    EXPECT_EQ(Tip(), kTitle);
}

TEST_F(FrameNotices, NewsGoesToTheDesktopWithItsGroups) {
    RecordingNotifier notifier;
    frame->SetDesktopNotifier(&notifier);
    values.desktopNotices = 1;
    // The space-separated groups, trailing space included, come out in the same order joined by a
    // comma and a space, and news offers no receive action.
    frame->OnNewNews("fj.b fj.a ");
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].summary, u("新しい記事が投稿されています"));
    EXPECT_EQ(notifier.shown[0].lines, QStringList{u("fj.b, fj.a")});
    EXPECT_FALSE(notifier.shown[0].offerReceive);
}

TEST_F(FrameNotices, WithoutANotificationServerThePopupComesAndTheLogSaysSoOnce) {
    RecordingNotifier notifier;
    notifier.answers = false;
    frame->SetDesktopNotifier(&notifier);
    values.desktopNotices = 1;
    // Each refused notice falls back to a listed popup, and the notifier is still tried on every
    // report.
    Report(3, Mails(2));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_TRUE(presenter.shown[0].listed);
    Report(3, Mails(2));
    EXPECT_EQ(presenter.shown.size(), 2u);
    EXPECT_EQ(notifier.shown.size(), 2u);
    // Delivers the log messages the frame posted, so the count covers both failures: one line for
    // two refusals.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(logs.lines, 1);
}

}  // namespace
}  // namespace kestrel
