#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mail/ReplyBuffer.h"
#include "mail/SeenMailBook.h"
#include "mail/SeenMailStore.h"
#include "platform/NewMail.h"
#include "platform/Timing.h"

namespace kestrel {

class LogSink;
class SocketChannel;
namespace pop3 {
class UidlListing;
}

// The unread mail of a mailbox that the notices have told of, by uidl, for this run: only
// mail beyond it is new to them. Kept by the check window, used by one check at a time.
struct NoticedMail {
    MailAccount account;
    std::set<std::string> uidls;
};

// One mail check over an open channel: greeting, USER, PASS, LAST when there is mail, QUIT.
// A server whose PASS reply gives no count is asked STAT; one that refuses LAST has its
// UIDL listing counted against the mail already read (given with UseSeenMail; without it
// such a check reports nothing). Every command and reply goes to the event log (the password
// only masked, a listing by its status line). Run gives the unread count to report, or
// nothing after a failure, a stop, or a LAST above the total. A server that refused USER,
// PASS or STAT still waits for a command and is sent QUIT, so it ends the session in order;
// after silence, a broken connection or a stop nothing more is sent.
class PopCheckDialogue {
public:
    PopCheckDialogue(SocketChannel& channel, LogSink& log, const std::atomic<int>& stop,
                     const Timing& timing);

    void UseSeenMail(SeenMailStore* seen, MailAccount account);
    // On the UIDL road, read the headers of the new unread mail with "top n 0" (the newest
    // kMaxNewMailItems, all commands in one batch). Without it no TOP is sent.
    void ReadNewMail(NoticedMail* noticed) { m_noticed = noticed; }
    // What the last Run read of the new mail; nothing when it read none (no new mail, the LAST
    // road, TOP refused or cut short).
    std::optional<NewMailList> TakeNewMail() { return std::exchange(m_newMail, std::nullopt); }

    std::optional<std::uint32_t> Run(std::string_view user, std::string_view password);

    // A step between the greeting and the first command (the upgrade to TLS); false ends the
    // check there, with nothing sent.
    void SetBeforeFirstCommand(std::function<bool()> step) {
        m_beforeFirstCommand = std::move(step);
    }

private:
    enum class Step { Ok, Failed, Stopped };

    // slices: the wait's budget, the ordinary one when 0.
    Step Await(bool stopTested, int slices = 0);
    Step AwaitListing(pop3::UidlListing& listing);
    std::optional<std::uint32_t> CountByUidl();
    // The TOP batch for the unread mail the notices have not told of (numbers: the listing's
    // message numbers); Failed and Stopped end the session.
    Step ReadHeaders(const std::vector<std::uint32_t>& numbers, const SeenMailStore::Count& count);
    Step SendCommand(const std::string& command, std::string_view logged);
    Step Fail(const std::string& text);
    // A refusal by a server that still listens: the failure text, then QUIT.
    Step Refused(const std::string& text);
    void SendQuit();
    void Log(std::string_view text);

    SocketChannel& m_channel;
    LogSink& m_log;
    const std::atomic<int>& m_stop;
    Timing m_timing;
    ReplyBuffer m_reply;
    SeenMailStore* m_seen = nullptr;
    MailAccount m_account;
    std::function<bool()> m_beforeFirstCommand;
    NoticedMail* m_noticed = nullptr;
    std::optional<NewMailList> m_newMail;
    bool m_ended = false;  // a failure or a stop ended the session: nothing more goes out
};

}  // namespace kestrel
