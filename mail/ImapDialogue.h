#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "mail/ImapNewMail.h"
#include "mail/ImapResponse.h"
#include "platform/NewMail.h"
#include "platform/Timing.h"

namespace kestrel {

class IdleTurns;
class LogSink;
class SocketChannel;
class TlsChannel;

// One IMAP session over an open channel: greeting, STARTTLS when asked, LOGIN (AUTHENTICATE
// PLAIN where LOGIN cannot carry the account or is disabled), STATUS INBOX (UNSEEN), LOGOUT,
// and the IDLE that waits for the server's word of new mail. Every command and response goes
// to the event log, the password only masked. A wait runs in slices with a stop test in each,
// so a stop ends any step within one slice. A completion under a tag other than the command's
// is a protocol error: it ends the session like a broken response.
class ImapDialogue {
public:
    enum class Outcome {
        Ok,
        Failed,    // no answer, closed, broken, or a refusal that is no verdict on the account
        Stopped,   // the program is quitting
        NotReady,  // the greeting was no OK
        Rejected,  // the server refused the user name or password
        Busy,      // the server refused for the moment ([UNAVAILABLE], [INUSE], [LIMIT])
        Insecure,  // TLS could not be had, or the password would go in clear: nothing sent
    };
    enum class IdleEnd {
        Stopped,
        Dropped,  // the connection closed or the server said BYE: worth reopening
        Failed,   // no answer, a broken response, a flood, a refused EXAMINE or recount
        Refused,  // the server refused IDLE itself: the timer does the counting
    };

    ImapDialogue(SocketChannel& channel, LogSink& log, const std::atomic<int>& stop,
                 const Timing& timing);

    // The TLS layer of the channel (refusals are recorded on it, so the check reports them
    // as TLS failures); with startTls the session is upgraded right after the greeting.
    void UseTls(TlsChannel* tls, bool startTls) {
        m_tls = tls;
        m_startTls = startTls;
    }

    Outcome LogIn(std::string_view user, std::string_view password);
    // The unread count of INBOX; nothing after a failure (logged).
    std::optional<std::uint32_t> CountUnseen();
    void LogOut();
    bool Offers(std::string_view capability) const;

    // Read the headers of new mail against this mark, which the dialogue moves on (see
    // ReadNewMail). Without it no headers are read.
    void UseNoticeMark(imap::NoticeMark* mark) { m_mark = mark; }
    // With a notice mark and unseen mail: the headers of the unseen mail past the mark (all of
    // it under a new UIDVALIDITY), the newest kMaxNewMailItems of it in one UID FETCH with
    // BODY.PEEK, so no flag changes; INBOX is examined first where it is not yet. Nothing when
    // there is no new mail or it could not be read (a refusal, or a failure that ends the
    // session, logged). Neither the headers nor any byte of them reaches a log or the trace.
    std::optional<NewMailList> ReadNewMail(std::uint32_t unseen);

    // The interval's turns, handed to the IDLE from another thread (see Idle).
    void UseTurns(IdleTurns* turns) { m_turns = turns; }

    // Watch INBOX: examine it, report its count, then IDLE, reporting a new count whenever the
    // server tells of a change, and renewing the IDLE every renewMs. The first count and each
    // one that grew come with the headers of the new mail (ReadNewMail) where they were read. At
    // each turn of the interval the IDLE is ended and the count taken again; a DONE that the server
    // does not complete within the reply budget means the connection is dead. A server that floods
    // the session with lines that change nothing (more than kChatterLines within a minute) gets
    // DONE and the session ends. Returns when stopped or when the session cannot go on.
    using Report = std::function<void(std::uint32_t, std::optional<NewMailList>)>;
    IdleEnd Idle(const Report& report, int renewMs);
    static constexpr std::size_t kChatterLines = 300;

    // The text of the last completion, for a box.
    const std::string& LastText() const { return m_lastText; }

private:
    enum class Read {
        Got,
        NoAnswer,
        Closed,
        Broken,
        Stopped,
        Stray,    // a completion under a tag other than the command's
        Flooded,  // too many lines that change nothing, while the mailbox is watched
    };

    // The next response within slicesLeft slices (used up as they pass) of sliceMs each
    // (0: the reply slice).
    Read Receive(imap::Response& out, int& slicesLeft, int sliceMs = 0);
    // Responses up to the completion of the last command sent; untagged ones are noted.
    Read Complete(imap::Response& done, int slices,
                  const std::function<void(const imap::Response&)>& untagged = {});
    // secret: the line is traced as logged, not as sent.
    bool Send(std::string_view command, std::string_view logged, bool secret = false);
    // A new tag and the command under it, sent and logged as one line.
    bool SendTagged(std::string_view command);
    bool SendDone();
    // A completion, but not of the command that was sent last.
    bool Stray(const imap::Response& r) const;
    // A new tag and the command line under it.
    std::string Tagged(std::string_view command);
    // The failure a read ended in, logged.
    Outcome Failure(Read read);
    bool AskCapabilities();
    Outcome StartTls();
    Outcome Authenticate(std::string_view user, std::string_view password, bool loginAllowed);
    Outcome Refuse(const char* why);
    void Note(const imap::Response& r);
    void Log(std::string_view text);

    SocketChannel& m_channel;
    LogSink& m_log;
    const std::atomic<int>& m_stop;
    Timing m_timing;
    TlsChannel* m_tls = nullptr;
    IdleTurns* m_turns = nullptr;
    // Counts the lines that change nothing while the mailbox is watched.
    std::optional<imap::ChatterGauge> m_chatter;
    bool m_startTls = false;
    imap::ResponseReader m_reader;
    std::optional<std::set<std::string>> m_capabilities;
    unsigned m_nextTag = 1;
    std::string m_tag;
    std::string m_lastText;
    int m_lastRead = -1;
    int m_lastError = 0;
    bool m_ended = false;    // the session is over: nothing more goes out
    bool m_changed = false;  // the mailbox changed since the last count
    imap::NoticeMark* m_mark = nullptr;
    bool m_examined = false;  // INBOX is examined in this session
    bool m_fetching = false;  // the answers to a header fetch are being read
    std::optional<std::uint32_t> m_uidValidity;
    std::optional<std::uint32_t> m_uidNext;
};

}  // namespace kestrel
