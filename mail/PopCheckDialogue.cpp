#include "mail/PopCheckDialogue.h"

#include <algorithm>
#include <cerrno>
#include <functional>

#include "mail/MailHeaders.h"
#include "mail/MultiLineReply.h"
#include "mail/Pop3Count.h"
#include "mail/Pop3Reply.h"
#include "mail/ReplyWait.h"
#include "mail/SeenMailStore.h"
#include "mail/UidlListing.h"
#include "net/EventLog.h"
#include "net/LogText.h"
#include "net/SocketChannel.h"
#include "net/SocketSupport.h"
#include "res/Text.h"
#include "res/TextsMail.h"

namespace kestrel {

PopCheckDialogue::PopCheckDialogue(SocketChannel& channel, LogSink& log,
                                   const std::atomic<int>& stop, const Timing& timing)
    : m_channel(channel), m_log(log), m_stop(stop), m_timing(timing) {}

void PopCheckDialogue::UseSeenMail(SeenMailStore* seen, MailAccount account) {
    m_seen = seen;
    m_account = std::move(account);
}

void PopCheckDialogue::Log(std::string_view text) {
    m_log.PostLog(text);
}

PopCheckDialogue::Step PopCheckDialogue::Fail(const std::string& text) {
    m_ended = true;
    Log(text);
    Log(sjis(txt::kPopSocketDelete));
    return Step::Failed;
}

PopCheckDialogue::Step PopCheckDialogue::Refused(const std::string& text) {
    Log(text);
    SendQuit();
    Log(sjis(txt::kPopSocketDelete));
    return Step::Failed;
}

void PopCheckDialogue::SendQuit() {
    Log(txt::kPopQuit);
    const std::string quit = txt::kPopQuit;
    if (m_channel.Send(quit.data(), static_cast<int>(quit.size())) == -1) {
        Log(FillNumbers(sjis(txt::kPopErrorFormat), -1, m_channel.GetLastError()));
    }
}

PopCheckDialogue::Step PopCheckDialogue::Await(bool stopTested, int slices) {
    Timing timing = m_timing;
    if (slices > 0) timing.pollSlices = slices;
    const WaitResult wait =
        WaitForReply(m_channel, m_reply, stopTested ? &m_stop : nullptr, timing);
    switch (wait.outcome) {
        case WaitOutcome::Reply:
            Log(net::LogSafeText(m_reply.Text()));
            return Step::Ok;
        case WaitOutcome::Stopped:
            Log(sjis(txt::kPopSocketDeleteAtProcessing));
            m_ended = true;
            return Step::Stopped;
        case WaitOutcome::Failed:
            break;
    }
    return Fail(FillNumbers(sjis(txt::kPopErrorFormat), wait.lastRead, wait.lastError));
}

// A listing may run to megabytes: the wait gives up only after a whole reply budget in which
// nothing came, however long the listing as a whole takes.
PopCheckDialogue::Step PopCheckDialogue::AwaitListing(pop3::UidlListing& listing) {
    char chunk[16384];
    int lastRead = -1;
    for (int idle = 0; idle < m_timing.pollSlices;) {
        if (m_stop.load() != 0) {
            Log(sjis(txt::kPopSocketDeleteAtProcessing));
            m_ended = true;
            return Step::Stopped;
        }
        m_channel.WaitReadable(m_timing.pollSliceMs);
        lastRead = m_channel.Receive(chunk, static_cast<int>(sizeof chunk));
        if (lastRead > 0) {
            listing.Feed(std::string_view(chunk, static_cast<std::size_t>(lastRead)));
            if (listing.Finished()) return Step::Ok;
            idle = 0;
        } else if (lastRead == 0) {
            break;  // the server has closed
        } else {
            ++idle;
        }
    }
    return Fail(FillNumbers(sjis(txt::kPopErrorFormat), lastRead, m_channel.GetLastError()));
}

std::optional<std::uint32_t> PopCheckDialogue::CountByUidl() {
    if (!m_seen) {
        SendQuit();
        Log(sjis(txt::kPopSocketDelete));
        return std::nullopt;
    }
    if (SendCommand(txt::kPopUidl, txt::kPopUidl) != Step::Ok) return std::nullopt;
    pop3::UidlListing listing;
    if (AwaitListing(listing) != Step::Ok) return std::nullopt;
    Log(listing.StatusLine() + "\r\n");
    if (listing.CurrentState() != pop3::UidlListing::State::Done) {
        Refused(sjis(txt::kPopUidlError));
        return std::nullopt;
    }
    const SeenMailStore::Count count = m_seen->Observe(m_account, listing.TakeUidls());
    if (!count.saved) Log(sjis(txt::kSeenMailFileError));
    if (m_noticed && ReadHeaders(listing.Numbers(), count) == Step::Stopped) return std::nullopt;
    return count.unread;
}

PopCheckDialogue::Step PopCheckDialogue::ReadHeaders(const std::vector<std::uint32_t>& numbers,
                                                     const SeenMailStore::Count& count) {
    if (m_noticed->account != m_account) *m_noticed = NoticedMail{m_account, {}};
    // What is unread now is what the notices have told of after this check; mail read
    // meanwhile leaves the set.
    std::set<std::string> told;
    std::vector<std::uint32_t> fresh;  // message numbers, in listing order
    for (std::size_t i = 0; i < count.unreadAt.size() && i < count.unreadUidls.size(); ++i) {
        const std::size_t at = count.unreadAt[i];
        const std::string& uidl = count.unreadUidls[i];
        told.insert(uidl);
        if (at < numbers.size() && m_noticed->uidls.count(uidl) == 0) fresh.push_back(numbers[at]);
    }
    m_noticed->uidls = std::move(told);
    if (fresh.empty()) return Step::Ok;
    // The newest mail has the highest numbers.
    std::sort(fresh.begin(), fresh.end(), std::greater<>());
    const std::size_t total = fresh.size();
    std::vector<std::uint32_t> asked;
    for (std::uint32_t n : fresh) {
        if (asked.size() == kMaxNewMailItems) break;
        if (n != 0) asked.push_back(n);
    }
    if (asked.empty()) return Step::Ok;

    // One batch: a thousand new messages cost the same round as one.
    std::string batch;
    for (std::uint32_t n : asked) {
        const std::string command = FillText(txt::kPopTopFormat, {std::to_string(n)});
        Log(command);
        batch += command;
    }
    if (m_channel.Send(batch.data(), static_cast<int>(batch.size())) !=
        static_cast<int>(batch.size())) {
        return Fail(FillNumbers(sjis(txt::kPopErrorFormat), -1, m_channel.GetLastError()));
    }
    // The headers name who wrote about what: the trace sees their sizes only, and the event
    // log the status lines.
    struct Hidden {
        SocketChannel& channel;
        explicit Hidden(SocketChannel& c) : channel(c) { channel.HideReceived(true); }
        ~Hidden() { channel.HideReceived(false); }
    } hidden(m_channel);
    NewMailList list;
    std::string pending;
    char chunk[16384];
    int lastRead = -1;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        pop3::MultiLineReply reply;
        pending.erase(0, reply.Feed(pending));
        for (int idle = 0; !reply.Finished();) {
            if (idle >= m_timing.pollSlices) {
                return Fail(
                    FillNumbers(sjis(txt::kPopErrorFormat), lastRead, m_channel.GetLastError()));
            }
            if (m_stop.load() != 0) {
                Log(sjis(txt::kPopSocketDeleteAtProcessing));
                m_ended = true;
                return Step::Stopped;
            }
            m_channel.WaitReadable(m_timing.pollSliceMs);
            lastRead = m_channel.Receive(chunk, static_cast<int>(sizeof chunk));
            if (lastRead > 0) {
                const std::string_view got(chunk, static_cast<std::size_t>(lastRead));
                const std::size_t used = reply.Feed(got);
                pending.append(got.substr(used));
                idle = 0;
            } else if (!net::IsWouldBlock(m_channel.GetLastError()) &&
                       m_channel.GetLastError() != EINTR) {
                return Fail(
                    FillNumbers(sjis(txt::kPopErrorFormat), lastRead, m_channel.GetLastError()));
            } else {
                ++idle;
            }
        }
        Log(net::LogSafeText(reply.StatusLine() + "\r\n"));
        if (reply.CurrentState() == pop3::MultiLineReply::State::Refused) {
            // No TOP here: the count is told alone. The answers still on their way come
            // before the reply to QUIT, which is not waited for.
            Log(sjis(txt::kPopTopRefused));
            return Step::Ok;
        }
        if (reply.CurrentState() != pop3::MultiLineReply::State::Done) {
            Log(sjis(txt::kPopTopError));
            return Step::Ok;
        }
        MailHeaders headers = DecodeMailHeaders(reply.Body());
        list.newest.push_back(
            {std::move(headers.sender), std::move(headers.subject), std::move(headers.date)});
    }
    list.more = static_cast<unsigned>(total - list.newest.size());
    m_newMail = std::move(list);
    return Step::Ok;
}

PopCheckDialogue::Step PopCheckDialogue::SendCommand(const std::string& command,
                                                     std::string_view logged) {
    // The logged form is also all the socket trace sees: the password line is masked once, here.
    Log(logged);
    if (m_channel.SendMasked(command.data(), static_cast<int>(command.size()), logged) == -1) {
        return Fail(FillNumbers(sjis(txt::kPopErrorFormat), -1, m_channel.GetLastError()));
    }
    return Step::Ok;
}

std::optional<std::uint32_t> PopCheckDialogue::Run(std::string_view user,
                                                   std::string_view password) {
    if (Await(true) != Step::Ok) return std::nullopt;
    if (!pop3::IsPositiveReply(m_reply.Text())) {
        Fail(sjis(txt::kPopNotReady));
        return std::nullopt;
    }
    if (m_beforeFirstCommand && !m_beforeFirstCommand()) {
        Log(sjis(txt::kPopSocketDelete));
        return std::nullopt;
    }

    std::string userCommand;
    std::string passCommand;
    if (pop3::BuildCommand(txt::kPopUserFormat, user, userCommand) != pop3::CommandFault::None ||
        pop3::BuildCommand(txt::kPopPassFormat, password, passCommand) !=
            pop3::CommandFault::None) {
        Refused(sjis(txt::kPopCommandRefused));
        return std::nullopt;
    }

    if (SendCommand(userCommand, userCommand) != Step::Ok) return std::nullopt;
    if (Await(true) != Step::Ok) return std::nullopt;
    if (!pop3::IsPositiveReply(m_reply.Text())) {
        Refused(pop3::FormatRejection(sjis(txt::kPopUserRejectedFormat), user, m_reply.Text(),
                                      pop3::kCheckFailureAreaSize));
        return std::nullopt;
    }

    // The event log is a plain file beside the program: the password never goes into it.
    if (SendCommand(passCommand, sjis(txt::kPopPassLogged)) != Step::Ok) return std::nullopt;
    // Long enough for a server's penalty on a wrong password and for its wait on a box that
    // another session holds, so either ends as what it is.
    if (Await(true, m_timing.passReplySlices) != Step::Ok) return std::nullopt;
    if (!pop3::IsPositiveReply(m_reply.Text())) {
        Refused(sjis(pop3::IsTemporaryRefusal(m_reply.Text()) ? txt::kPopServerBusy
                                                              : txt::kPopPasswordInvalid));
        return std::nullopt;
    }

    using Next = pop3::PopCountPlan::Next;
    pop3::PopCountPlan plan;
    Next next = plan.OnPass(m_reply.Text());
    if (next == Next::Stat) {
        if (SendCommand(txt::kPopStat, txt::kPopStat) != Step::Ok) return std::nullopt;
        if (Await(true) != Step::Ok) return std::nullopt;
        next = plan.OnStat(m_reply.Text());
        if (next == Next::Fail) {
            Refused(sjis(txt::kPopStatError));
            return std::nullopt;
        }
    }
    if (next == Next::Last) {
        if (SendCommand(txt::kPopLast, txt::kPopLast) != Step::Ok) return std::nullopt;
        if (Await(false) != Step::Ok) return std::nullopt;
        next = plan.OnLast(m_reply.Text());
    }
    if (next == Next::Uidl) {
        Log(sjis(txt::kPopLastError));
        const auto unread = CountByUidl();
        if (!unread) return std::nullopt;
        plan.OnUidl(*unread);
    }

    if (!m_ended) {
        SendQuit();
        Log(sjis(txt::kPopSocketDelete));
    }
    return plan.Unread();
}

}  // namespace kestrel
