#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <string>

#include "mail/IdleTurns.h"
#include "mail/ImapNewMail.h"
#include "mail/MailCheckWnd.h"
#include "mail/SeenMailBook.h"
#include "net/WorkerContext.h"
#include "platform/Timing.h"
#include "platform/WindowTimers.h"

namespace kestrel {

// The hidden "ImapCheck Window": counts the unread mail in the IMAP server's INBOX and posts
// the count to the main frame as WM_UNREAD_MAIL, as the POP3 check does. Where the server
// offers IDLE, the check stays connected and posts a new count as soon as the server tells
// of a change; a dropped connection is reopened after 1 s, 2 s, 4 s, ... while that stays
// under the interval, and the interval's check goes on behind it all the time, so a server
// without IDLE, or one whose IDLE keeps failing, is still counted every interval. While the
// IDLE holds, the interval's turn ends it and counts again over the same connection; a
// server that does not answer then is taken as gone and the connection reopened.
class CImapCheckWnd final : public MailCheckWnd {
public:
    explicit CImapCheckWnd(const WorkerContext& context, std::function<bool()> noticeOpen = {},
                           QObject* parent = nullptr, const Timing& timing = ProgramTiming());
    ~CImapCheckWnd() override;

    // An IDLE is held open right now.
    bool Idling() const { return m_idling; }
    // The wait before the next reopening of a dropped IDLE connection; 0 when none is due.
    int RetryDelayMs() const;

private:
    enum class Ended { Counted, Idled, Failed, Stopped };

    bool AccountFits(const std::string& user, const std::string& password) const override;
    PeriodicCheck::Dialogue MakeDialogue() override;
    // User-interface thread: what a check's worker reports.
    void OnIdleStarted();
    void OnDialogueEnded(Ended how);
    void OnRetryTimer(int id);

    IdleTurns m_turns;
    // How far the notices of the account have got, in memory for this run; used by the
    // checks' workers, one at a time.
    MailAccount m_markedAccount;
    imap::NoticeMark m_mark;
    WindowTimers m_timers;
    bool m_idling = false;
    bool m_retrying = false;  // a dropped IDLE is being reopened
    int m_nextRetryMs = 0;    // 0: the first wait
    std::chrono::steady_clock::time_point m_idleSince;
};

}  // namespace kestrel
