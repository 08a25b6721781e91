#include "mail/ImapDialogue.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

#include "mail/IdleTurns.h"
#include "net/EventLog.h"
#include "net/LogText.h"
#include "net/Secret.h"
#include "net/SocketChannel.h"
#include "net/SocketSupport.h"
#include "net/TlsChannel.h"
#include "net/TlsCheck.h"
#include "res/Text.h"
#include "res/TextsMail.h"

namespace kestrel {
namespace {

// A server may say it is still there every few minutes while an IDLE is held; hundreds of such
// lines a minute only fill the logs and keep the worker busy.
constexpr auto kChatterWindow = std::chrono::minutes(1);

}  // namespace

ImapDialogue::ImapDialogue(SocketChannel& channel, LogSink& log, const std::atomic<int>& stop,
                           const Timing& timing)
    : m_channel(channel), m_log(log), m_stop(stop), m_timing(timing) {}

void ImapDialogue::Log(std::string_view text) {
    m_log.PostLog(text);
}

bool ImapDialogue::Offers(std::string_view capability) const {
    return m_capabilities && m_capabilities->count(std::string(capability)) != 0;
}

std::string ImapDialogue::Tagged(std::string_view command) {
    m_tag = "k" + std::to_string(m_nextTag++);
    return m_tag + " " + std::string(command) + "\r\n";
}

bool ImapDialogue::Send(std::string_view command, std::string_view logged, bool secret) {
    Log(logged);
    // A line with a secret reaches the socket trace only as it is logged, masked.
    const int size = static_cast<int>(command.size());
    const int sent = secret ? m_channel.SendMasked(command.data(), size, logged)
                            : m_channel.Send(command.data(), size);
    if (sent != size) {
        m_lastError = m_channel.GetLastError();
        Log(FillNumbers(sjis(txt::kImapErrorFormat), -1, m_lastError));
        return false;
    }
    return true;
}

bool ImapDialogue::SendTagged(std::string_view command) {
    // The tag is taken first: the line logged is the line sent.
    const std::string line = Tagged(command);
    return Send(line, line);
}

bool ImapDialogue::SendDone() {
    const std::string doneLine = "DONE\r\n";
    return Send(doneLine, doneLine);
}

bool ImapDialogue::Stray(const imap::Response& r) const {
    return r.kind == imap::Response::Kind::Tagged && r.tag != m_tag;
}

void ImapDialogue::Note(const imap::Response& r) {
    if (auto names = imap::Capabilities(r)) m_capabilities = std::move(names);
    // The answers to our own header fetch are no news of the mailbox.
    if (imap::IsMailboxChange(r) && !(m_fetching && r.keyword == "FETCH")) m_changed = true;
    if (auto validity = imap::CodeNumber(r, "UIDVALIDITY")) m_uidValidity = validity;
    if (auto next = imap::CodeNumber(r, "UIDNEXT")) m_uidNext = next;
}

ImapDialogue::Read ImapDialogue::Receive(imap::Response& out, int& slicesLeft, int sliceMs) {
    char chunk[16384];
    for (;;) {
        if (auto r = m_reader.Next()) {
            out = std::move(*r);
            if (m_fetching && out.kind == imap::Response::Kind::Untagged &&
                out.keyword == "FETCH" && out.number) {
                // A fetched header may come as a quoted string inside the line itself.
                Log("* " + std::to_string(*out.number) + " FETCH (...)\r\n");
            } else {
                Log(net::LogSafeText(out.line + "\r\n"));
            }
            Note(out);
            if (m_chatter && out.kind != imap::Response::Kind::Tagged &&
                !imap::IsMailboxChange(out) && m_chatter->Note(std::chrono::steady_clock::now())) {
                return Read::Flooded;
            }
            return Read::Got;
        }
        if (m_reader.Broken()) return Read::Broken;
        if (slicesLeft <= 0) return Read::NoAnswer;
        if (m_stop.load() != 0) return Read::Stopped;
        --slicesLeft;
        m_channel.WaitReadable(sliceMs > 0 ? sliceMs : m_timing.pollSliceMs);
        m_lastRead = m_channel.Receive(chunk, static_cast<int>(sizeof chunk));
        if (m_lastRead > 0) {
            m_reader.Feed(std::string_view(chunk, static_cast<std::size_t>(m_lastRead)));
        } else {
            m_lastError = m_channel.GetLastError();
            if (!net::IsWouldBlock(m_lastError) && m_lastError != EINTR) return Read::Closed;
        }
    }
}

ImapDialogue::Read ImapDialogue::Complete(
    imap::Response& done, int slices, const std::function<void(const imap::Response&)>& untagged) {
    int left = slices;
    for (;;) {
        const Read read = Receive(done, left);
        if (read != Read::Got) return read;
        if (Stray(done)) return Read::Stray;
        if (done.kind == imap::Response::Kind::Tagged) {
            m_lastText = done.line;
            return Read::Got;
        }
        if (done.kind == imap::Response::Kind::Untagged && untagged) untagged(done);
    }
}

ImapDialogue::Outcome ImapDialogue::Failure(Read read) {
    // After silence, a close, a broken response or a stop nothing more is sent.
    m_ended = true;
    switch (read) {
        case Read::Stopped:
            Log(sjis(txt::kImapSocketDeleteAtProcessing));
            return Outcome::Stopped;
        case Read::Broken:
            Log(FillText(txt::kImapBrokenFormat, {m_reader.Fault()}));
            break;
        case Read::Stray:
            Log(FillText(txt::kImapBrokenFormat, {"completion under another tag"}));
            break;
        case Read::Flooded:
            Log(FillText(txt::kImapIdleFloodFormat, {std::to_string(kChatterLines)}));
            break;
        default:
            Log(FillNumbers(sjis(txt::kImapErrorFormat), m_lastRead, m_lastError));
            break;
    }
    return Outcome::Failed;
}

bool ImapDialogue::AskCapabilities() {
    if (!SendTagged("CAPABILITY")) return false;
    imap::Response done;
    const Read read = Complete(done, m_timing.pollSlices);
    if (read != Read::Got) return Failure(read), false;
    return done.keyword == "OK";
}

ImapDialogue::Outcome ImapDialogue::Refuse(const char* why) {
    if (m_tls) m_tls->Refuse(TlsFault::NotOffered, why);
    return Outcome::Insecure;
}

ImapDialogue::Outcome ImapDialogue::StartTls() {
    if (!m_capabilities && !AskCapabilities()) {
        if (m_tls) m_tls->Refuse(TlsFault::HandshakeFailed, "no capability list");
        return Outcome::Insecure;
    }
    if (!Offers("STARTTLS")) return Refuse("not in the capability list");
    if (!SendTagged("STARTTLS")) return Refuse("send failed");
    imap::Response done;
    const Read read = Complete(done, m_timing.pollSlices);
    if (read == Read::Stopped) {
        m_tls->GiveUp();
        return Outcome::Insecure;
    }
    if (read != Read::Got) {
        m_tls->Refuse(TlsFault::HandshakeFailed, "no answer");
        return Outcome::Insecure;
    }
    if (done.keyword != "OK") return Refuse("upgrade refused");
    // Bytes after the go-ahead came in clear, before TLS: taking them as protected would let
    // a man in the middle speak for the server.
    if (m_reader.HasMore()) {
        m_tls->Refuse(TlsFault::HandshakeFailed, "data after the go-ahead");
        return Outcome::Insecure;
    }
    if (!SecureNow(*m_tls, m_log, &m_stop, m_timing)) return Outcome::Insecure;
    // What the server said in clear is forgotten; it is asked again under TLS.
    m_capabilities.reset();
    return Outcome::Ok;
}

ImapDialogue::Outcome ImapDialogue::LogIn(std::string_view user, std::string_view password) {
    imap::Response greeting;
    int left = m_timing.pollSlices;
    const Read read = Receive(greeting, left);
    if (read != Read::Got) return Failure(read);
    const bool preauth = greeting.keyword == "PREAUTH";
    if (greeting.kind != imap::Response::Kind::Untagged || (greeting.keyword != "OK" && !preauth)) {
        Log(sjis(txt::kImapNotReady));
        return Outcome::NotReady;
    }
    if (m_startTls) {
        // An IMAP session that starts logged in cannot be upgraded: it would run in clear.
        if (preauth || !m_tls) return Refuse("PREAUTH: no STARTTLS possible");
        const Outcome secured = StartTls();
        if (secured != Outcome::Ok) return secured;
    }
    if (preauth) return Outcome::Ok;
    if (!m_capabilities && !AskCapabilities()) return Outcome::Failed;
    const bool secured = m_tls && m_tls->Secured();
    if (Offers("LOGINDISABLED") && !secured) {
        Log(sjis(txt::kImapLoginDisabled));
        return Refuse("LOGINDISABLED: no log-in in clear");
    }
    return Authenticate(user, password, !Offers("LOGINDISABLED"));
}

ImapDialogue::Outcome ImapDialogue::Authenticate(std::string_view user, std::string_view password,
                                                 bool loginAllowed) {
    std::string login = "LOGIN ";
    std::string quotedUser;
    std::string quotedPassword;
    const bool quotable =
        imap::AppendQuoted(user, quotedUser) && imap::AppendQuoted(password, quotedPassword);
    imap::Response done;
    Read read = Read::Got;
    if (loginAllowed && quotable) {
        std::string command = Tagged(login + quotedUser + " " + quotedPassword);
        Wipe(quotedPassword);
        const bool sent = Send(
            command, m_tag + " LOGIN " + quotedUser + " " + txt::kImapPasswordMask + "\r\n", true);
        Wipe(command);
        if (!sent) return Outcome::Failed;
        read = Complete(done, m_timing.passReplySlices);
    } else if (Offers("AUTH=PLAIN") && user.find('\0') == std::string_view::npos &&
               password.find('\0') == std::string_view::npos) {
        // PLAIN carries any bytes, so an account that no quoted string can hold still goes.
        if (!SendTagged("AUTHENTICATE PLAIN")) {
            return Outcome::Failed;
        }
        int left = m_timing.pollSlices;
        read = Receive(done, left);
        if (read == Read::Got && Stray(done)) read = Read::Stray;
        if (read != Read::Got) return Failure(read);
        if (done.kind == imap::Response::Kind::Continuation) {
            QByteArray plain;
            plain.append('\0').append(user.data(), static_cast<qsizetype>(user.size()));
            plain.append('\0').append(password.data(), static_cast<qsizetype>(password.size()));
            QByteArray encoded = plain.toBase64();
            Wipe(plain);
            std::string line(encoded.constData(), static_cast<std::size_t>(encoded.size()));
            Wipe(encoded);
            line += "\r\n";
            const bool sent = Send(line, std::string(txt::kImapPasswordMask) + "\r\n", true);
            Wipe(line);
            if (!sent) return Outcome::Failed;
            read = Complete(done, m_timing.passReplySlices);
        } else if (done.kind != imap::Response::Kind::Tagged || done.tag != m_tag) {
            read = Complete(done, m_timing.passReplySlices);
        }
    } else {
        Log(sjis(txt::kImapCommandRefused));
        LogOut();
        return Outcome::Failed;
    }
    if (read != Read::Got) return Failure(read);
    if (done.keyword == "OK") {
        // A server may name other capabilities once the user is known.
        if (!imap::Capabilities(done)) m_capabilities.reset();
        if (!m_capabilities) AskCapabilities();
        return Outcome::Ok;
    }
    const bool busy = imap::IsTemporaryRefusal(done);
    Log(sjis(busy ? txt::kImapServerBusy : txt::kImapPasswordInvalid));
    LogOut();
    return busy ? Outcome::Busy : Outcome::Rejected;
}

std::optional<std::uint32_t> ImapDialogue::CountUnseen() {
    if (!SendTagged("STATUS INBOX (UNSEEN)")) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> unseen;
    imap::Response done;
    const Read read = Complete(done, m_timing.pollSlices, [&unseen](const imap::Response& r) {
        if (auto n = imap::StatusUnseen(r, "INBOX")) unseen = n;
    });
    if (read != Read::Got) {
        Failure(read);
        return std::nullopt;
    }
    if (done.keyword != "OK" || !unseen) {
        Log(sjis(txt::kImapStatusError));
        return std::nullopt;
    }
    m_changed = false;
    return unseen;
}

std::optional<NewMailList> ImapDialogue::ReadNewMail(std::uint32_t unseen) {
    // No unseen mail: nothing can be new, and the mark stays where it is.
    if (!m_mark || m_ended || unseen == 0) return std::nullopt;
    imap::Response done;
    if (!m_examined) {
        // Read-only: even a server that ignored PEEK could not mark anything read.
        m_uidValidity.reset();
        m_uidNext.reset();
        if (!SendTagged("EXAMINE INBOX")) return std::nullopt;
        const Read read = Complete(done, m_timing.pollSlices);
        if (read != Read::Got) return Failure(read), std::nullopt;
        if (done.keyword != "OK") return std::nullopt;
        m_examined = true;
    }
    imap::NoticeMark& mark = *m_mark;
    if (mark.uidValidity != m_uidValidity) mark = imap::NoticeMark{m_uidValidity, std::nullopt};
    if (!mark.lastUid && unseen > imap::kMaxSearchedUnseen) {
        // Too much to list: told by count alone, and what comes after it by name.
        if (m_uidNext && *m_uidNext > 1) mark.lastUid = *m_uidNext - 1;
        return std::nullopt;
    }
    if (!SendTagged(imap::SearchCommand(mark))) return std::nullopt;
    std::vector<std::uint32_t> found;
    Read read = Complete(done, m_timing.pollSlices, [&found](const imap::Response& r) {
        if (auto uids = imap::SearchUids(r)) found.insert(found.end(), uids->begin(), uids->end());
    });
    if (read != Read::Got) return Failure(read), std::nullopt;
    if (done.keyword != "OK") return std::nullopt;
    const imap::NewUids asked = imap::TakeNew(std::move(found), mark);
    if (asked.newest.empty()) return std::nullopt;

    std::vector<imap::FetchedHeaders> fetched;
    m_fetching = true;
    m_channel.HideReceived(true);
    const bool sent = SendTagged(imap::FetchCommand(asked.newest));
    if (sent) {
        read = Complete(done, m_timing.pollSlices, [&fetched](const imap::Response& r) {
            if (auto block = imap::FetchedHeaderBlock(r)) fetched.push_back(std::move(*block));
        });
    }
    m_channel.HideReceived(false);
    m_fetching = false;
    if (!sent) return std::nullopt;
    if (read != Read::Got) return Failure(read), std::nullopt;
    if (done.keyword != "OK") return std::nullopt;
    return imap::MakeNewMailList(asked, fetched);
}

void ImapDialogue::LogOut() {
    if (m_ended) return;
    if (!SendTagged("LOGOUT")) return;
    // The server's BYE and completion end the session in order; a short wait for them.
    imap::Response done;
    Complete(done, 4);
}

ImapDialogue::IdleEnd ImapDialogue::Idle(const Report& report, int renewMs) {
    using Clock = std::chrono::steady_clock;
    // From the IDLE command to its DONE the server may take the session as idling: a way out
    // on our side tells it DONE first.
    bool held = false;
    const auto ended = [this, &held](Read read) {
        // A stop or a flood ends the IDLE with a DONE that is not waited for; before the
        // go-ahead was read, the server reads it right after its own "+", so the IDLE ends in
        // order all the same.
        if (held && (read == Read::Stopped || read == Read::Flooded)) SendDone();
        Failure(read);
        if (read == Read::Stopped) return IdleEnd::Stopped;
        return read == Read::Closed ? IdleEnd::Dropped : IdleEnd::Failed;
    };
    // While the IDLE waits, a turn of the interval may wake it; every way out of the wait takes
    // the wake back.
    struct TurnHold {
        IdleTurns* turns;
        explicit TurnHold(IdleTurns* t) : turns(t) {
            if (turns) turns->Hold();
        }
        ~TurnHold() { Release(); }
        bool Asked() const { return turns && turns->Asked(); }
        bool Release() {
            IdleTurns* t = std::exchange(turns, nullptr);
            return t && t->Release();
        }
    };
    m_chatter.emplace(kChatterLines, kChatterWindow);
    // Read-only, so watching the box changes nothing in it.
    if (!SendTagged("EXAMINE INBOX")) return IdleEnd::Dropped;
    imap::Response done;
    Read read = Complete(done, m_timing.pollSlices);
    if (read != Read::Got) return ended(read);
    if (done.keyword != "OK") {
        Log(sjis(txt::kImapIdleError));
        return IdleEnd::Failed;
    }
    m_examined = true;
    m_changed = true;
    std::optional<std::uint32_t> reported;
    for (;;) {
        if (m_changed) {
            const auto unseen = CountUnseen();
            if (!unseen) return m_stop.load() != 0 ? IdleEnd::Stopped : IdleEnd::Failed;
            std::optional<NewMailList> fresh;
            if (*unseen > 0 && (!reported || *unseen > *reported)) fresh = ReadNewMail(*unseen);
            reported = unseen;
            report(*unseen, std::move(fresh));
            if (m_ended) return m_stop.load() != 0 ? IdleEnd::Stopped : IdleEnd::Failed;
        }
        if (!SendTagged("IDLE")) return IdleEnd::Dropped;
        held = true;
        int left = m_timing.pollSlices;
        read = Receive(done, left);
        while (read == Read::Got && done.kind == imap::Response::Kind::Untagged) {
            read = Receive(done, left);
        }
        if (read == Read::Got && Stray(done)) read = Read::Stray;
        if (read != Read::Got) return ended(read);
        if (done.kind != imap::Response::Kind::Continuation) {
            Log(sjis(txt::kImapIdleError));
            return IdleEnd::Refused;
        }
        const auto renewAt = Clock::now() + std::chrono::milliseconds(renewMs);
        bool serverEnded = false;
        TurnHold turn(m_turns);
        for (auto now = Clock::now(); !m_changed && now < renewAt; now = Clock::now()) {
            if (turn.Asked()) break;
            // One long wait, up to the renewal: the server's word, a turn or a stop ends it.
            const auto untilRenew =
                std::chrono::duration_cast<std::chrono::milliseconds>(renewAt - now).count();
            int slice = 1;
            read = Receive(done, slice,
                           static_cast<int>(std::clamp<long long>(untilRenew, 1, INT_MAX)));
            if (read == Read::NoAnswer) continue;
            // Only the IDLE's own completion ends it; any other is a protocol error.
            if (read == Read::Got && Stray(done)) read = Read::Stray;
            if (read == Read::Stopped || read == Read::Flooded || read == Read::Stray) {
                return ended(read);
            }
            if (read != Read::Got) {
                Log(sjis(txt::kImapIdleEnded));
                return ended(read) == IdleEnd::Stopped ? IdleEnd::Stopped : IdleEnd::Dropped;
            }
            if (done.keyword == "BYE") {
                Log(sjis(txt::kImapIdleEnded));
                return IdleEnd::Dropped;
            }
            if (done.kind == imap::Response::Kind::Tagged) {
                serverEnded = true;  // the server ended the IDLE itself
                held = false;
                if (done.keyword != "OK") return IdleEnd::Failed;
                break;
            }
        }
        // A turn of the interval counts again, whatever the server has said meanwhile.
        if (turn.Release()) m_changed = true;
        if (serverEnded) continue;
        if (!SendDone()) return IdleEnd::Dropped;
        held = false;
        read = Complete(done, m_timing.pollSlices);
        // A DONE left unanswered: the connection is gone (a dead route, a server that lost
        // the session), however quiet it looked.
        if (read == Read::NoAnswer) Log(sjis(txt::kImapIdleEnded));
        if (read != Read::Got) return ended(read);
        if (done.keyword != "OK") return IdleEnd::Failed;
    }
}

}  // namespace kestrel
