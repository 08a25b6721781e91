/*
 * Runs the IMAP mail check on top of MailCheckWnd. MakeDialogue builds the worker function that
 * each check runs over its socket: secure the channel if the settings ask, log in, then either
 * hold an IDLE or count the unseen mail once and log out. The worker reports back through queued
 * calls to OnIdleStarted and OnDialogueEnded, which keep m_idling, m_idleSince and the retry
 * state, and OnDialogueEnded arms a doubling retry timer whose firing runs a check at once.
 */
#include "mail/CImapCheckWnd.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "mail/ImapDialogue.h"
#include "net/EventLog.h"
#include "net/NetSocket.h"
#include "net/NetSocketChannel.h"
#include "res/Ids.h"
#include "res/Text.h"
#include "res/TextsMail.h"
#include "res/TextsTls.h"

namespace kestrel {
namespace {

// The IMAP wording MailCheckWnd uses for its window title, log lines and error boxes; it lines up
// field for field with the POP3 check's set.
constexpr MailCheckTexts kImapTexts{
    txt::kImapCheckWindowTitle,
    {txt::kSkipMailcheckStart, txt::kImapcheckStart, txt::kMailTimerSetComplete,
     txt::kMailTimerSetError, txt::kImapSocketErrorFormat, txt::kImapConnectFailedFormat,
     txt::kMailWatchErrorCaption, txt::kImapSocketConnecting, txt::kImapSocketDelete},
    txt::kImapTlsFailedFormat,
    txt::kImapSocketDelete,
};

}  // namespace

CImapCheckWnd::CImapCheckWnd(const WorkerContext& context, std::function<bool()> noticeOpen,
                             QObject* parent, const Timing& timing)
    : MailCheckWnd(context, std::move(noticeOpen), parent, timing, kImapTexts),
      m_timers([this](int id) { OnRetryTimer(id); }) {
    // The check's turns are decided through m_turns, the same object the worker attaches its
    // socket to while a dialogue runs.
    Check().HandTurnsTo([this] { return m_turns.Ask(); });
}

CImapCheckWnd::~CImapCheckWnd() {
    // The retry timer goes first, so OnRetryTimer cannot start a check while the check is being
    // shut down.
    m_timers.KillTimer(TIMER_MAIL_IDLE_RETRY);
    // The dialogue and the check's turns use m_turns.
    Check().Shutdown();
}

bool CImapCheckWnd::AccountFits(const std::string& user, const std::string& password) const {
    // Any other byte goes, in a quoted string or AUTHENTICATE PLAIN.
    const auto bare = [](const std::string& s) {
        // The explicit length of 3 keeps the NUL byte in the set; built from the literal alone,
        // the string would end before it. A user "ab\ncd" fails, a password with a space or quote
        // fits.
        return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    };
    return bare(user) && bare(password);
}

int CImapCheckWnd::RetryDelayMs() const {
    // This is the wait the timer was armed with, not the time left on it.
    return m_timers.IsActive(TIMER_MAIL_IDLE_RETRY) ? m_timers.Interval(TIMER_MAIL_IDLE_RETRY) : 0;
}

void CImapCheckWnd::OnIdleStarted() {
    m_idling = true;
    m_idleSince = std::chrono::steady_clock::now();
}

void CImapCheckWnd::OnDialogueEnded(Ended how) {
    const bool wasIdling = m_idling;
    m_idling = false;
    // A stopped dialogue, or one that counted (a refused IDLE included), ends any series of
    // reopenings; the interval's check carries on.
    if (how == Ended::Stopped || how == Ended::Counted) {
        m_retrying = false;
        return;
    }
    // An IDLE that ended, or a reopening of one that failed: try again a little later, each
    // time waiting twice as long, until the wait reaches the interval, whose check goes on.
    if (!wasIdling && !m_retrying) return;
    const Timing& timing = Check().CheckTiming();
    const long long intervalMs = static_cast<long long>(Interval()) * timing.minuteMs;
    // Only an IDLE that held for a whole interval starts the waits over: one that a server
    // breaks right after it began would otherwise be reopened every second for ever.
    if (wasIdling &&
        std::chrono::steady_clock::now() - m_idleSince >= std::chrono::milliseconds(intervalMs)) {
        m_nextRetryMs = 0;
    }
    // A first wait of 1000 ms against a five-minute interval of 300000 ms gives waits of 1000,
    // 2000, 4000 and so on up to 256000; the next, 512000, is not below the interval, so the
    // series stops there.
    if (m_nextRetryMs <= 0) m_nextRetryMs = timing.imapRetryFirstMs;
    if (m_nextRetryMs >= intervalMs) {
        m_retrying = false;
        return;
    }
    m_retrying = true;
    Check().Log(FillText(txt::kImapIdleRetryFormat, {std::to_string(m_nextRetryMs)}));
    m_timers.SetTimer(TIMER_MAIL_IDLE_RETRY, m_nextRetryMs);
    // The doubling is clamped to INT_MAX so that it can never overflow the int it is stored in.
    m_nextRetryMs = static_cast<int>(std::min<long long>(2LL * m_nextRetryMs, INT_MAX));
}

void CImapCheckWnd::OnRetryTimer(int id) {
    if (id != TIMER_MAIL_IDLE_RETRY) return;
    // Each wait fires once; the next one is armed only when this check's dialogue ends again.
    m_timers.KillTimer(TIMER_MAIL_IDLE_RETRY);
    // A check of its own, now: it re-arms the interval behind it.
    Check().CheckNow();
}

PeriodicCheck::Dialogue CImapCheckWnd::MakeDialogue() {
    // The account and the read-new setting are copied into the function when it is made, so every
    // run of it works with those values.
    return [this, account = CheckedAccount(), readNew = ReadsNewMail()](
               const std::shared_ptr<CNetSocket>& socket, const Timing& timing) {
        LogSink& log = Sink();
        const TlsSettings& tls = account.tls;
        NetSocketChannel plain(socket);
        TlsChannel channel(plain, account.server, tls.caFile);
        ImapDialogue dialogue(channel, log, StopFlag(), timing);
        dialogue.UseTls(&channel, tls.security == ChannelSecurity::StartTls);
        m_turns.Attach(socket.get());
        dialogue.UseTurns(&m_turns);
        const MailAccount mailbox{account.server, account.port, account.user};
        // The notice mark restarts when the server, port or user changes, so one mailbox's notices
        // are never measured against another's.
        if (m_markedAccount != mailbox) {
            m_markedAccount = mailbox;
            m_mark = {};
        }
        if (readNew) dialogue.UseNoticeMark(&m_mark);
        const auto post = [this](std::uint32_t unread, std::optional<NewMailList> fresh) {
            PostUnread(unread, std::move(fresh));
        };
        Ended how = Ended::Failed;
        bool secured = true;
        // Only TLS on connect is done here, before any byte; STARTTLS is left to the dialogue
        // through the flag given to UseTls.
        if (tls.security == ChannelSecurity::OnConnect) {
            secured = SecureNow(channel, log, &StopFlag(), timing);
        }
        ImapDialogue::Outcome outcome = ImapDialogue::Outcome::Failed;
        // When securing failed, the outcome stays Failed and no log-in is sent.
        if (secured) outcome = dialogue.LogIn(account.user, account.password.text);
        ReportTls(channel, secured, account.server);
        if (outcome == ImapDialogue::Outcome::Stopped) how = Ended::Stopped;
        if (outcome == ImapDialogue::Outcome::Ok && dialogue.Offers("IDLE")) {
            QMetaObject::invokeMethod(
                this, [this] { OnIdleStarted(); }, Qt::QueuedConnection);
            const ImapDialogue::IdleEnd end = dialogue.Idle(post, timing.imapIdleRenewMs);
            // A refused IDLE counts as a finished check, so OnDialogueEnded starts no reopening
            // for it.
            how = end == ImapDialogue::IdleEnd::Stopped   ? Ended::Stopped
                  : end == ImapDialogue::IdleEnd::Refused ? Ended::Counted
                                                          : Ended::Idled;
            if (end == ImapDialogue::IdleEnd::Refused) dialogue.LogOut();
        } else if (outcome == ImapDialogue::Outcome::Ok) {
            // When CountUnseen gives no value, nothing is posted and the dialogue stays Failed.
            if (const auto unread = dialogue.CountUnseen()) {
                post(*unread, dialogue.ReadNewMail(*unread));
                how = Ended::Counted;
            }
            dialogue.LogOut();
        }
        // Detached before the socket goes away with the worker, so the turns never reach a closed
        // connection.
        m_turns.Attach(nullptr);
        if (secured && how != Ended::Stopped) log.PostLog(sjis(txt::kImapSocketDelete));
        // Queued, so the idle and retry state is only ever changed on this object's own thread.
        QMetaObject::invokeMethod(
            this, [this, how] { OnDialogueEnded(how); }, Qt::QueuedConnection);
    };
}

}  // namespace kestrel
