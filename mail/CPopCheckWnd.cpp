/*
 * Runs the POP3 mail check on top of MailCheckWnd. The worker built by MakeDialogue wraps its
 * socket in a TLS channel, secures it as the settings ask, runs PopCheckDialogue and posts the
 * unread count together with any new mail it read. m_seen and m_noticed outlive each check and are
 * handed to every worker, so the destructor shuts the check down before they go.
 */
#include "mail/CPopCheckWnd.h"

#include <optional>

#include "mail/Pop3Reply.h"
#include "mail/PopCheckDialogue.h"
#include "mail/SeenMailStore.h"
#include "net/NetSocket.h"
#include "net/NetSocketChannel.h"
#include "net/StartTls.h"
#include "platform/ProgramDir.h"
#include "res/TextsMail.h"
#include "res/TextsTls.h"

namespace kestrel {
namespace {

constexpr MailCheckTexts kPopTexts{
    txt::kPopCheckWindowTitle,
    {txt::kSkipMailcheckStart, txt::kPopcheckStart, txt::kMailTimerSetComplete,
     txt::kMailTimerSetError, txt::kPopSocketErrorFormat, txt::kPopConnectFailedFormat,
     txt::kMailWatchErrorCaption, txt::kPopSocketConnecting, txt::kPopSocketDelete},
    txt::kPopTlsFailedFormat,
    txt::kPopSocketDelete,
};

}  // namespace

// With no store given, a fresh one is opened on the program directory's file.
CPopCheckWnd::CPopCheckWnd(const WorkerContext& context, std::function<bool()> noticeOpen,
                           QObject* parent, const Timing& timing,
                           std::shared_ptr<SeenMailStore> seen)
    : MailCheckWnd(context, std::move(noticeOpen), parent, timing, kPopTexts),
      m_seen(seen ? std::move(seen)
                  : std::make_shared<SeenMailStore>(ProgramFile(SeenMailStore::kFileName))) {}

CPopCheckWnd::~CPopCheckWnd() {
    // The dialogue keeps the mail already read in m_seen.
    Check().Shutdown();
}

// One probe string takes both commands in turn and is wiped after, since the second holds the
// password.
bool CPopCheckWnd::AccountFits(const std::string& user, const std::string& password) const {
    std::string probe;
    const bool fits =
        pop3::BuildCommand(txt::kPopUserFormat, user, probe) == pop3::CommandFault::None &&
        pop3::BuildCommand(txt::kPopPassFormat, password, probe) == pop3::CommandFault::None;
    Wipe(probe);
    return fits;
}

PeriodicCheck::Dialogue CPopCheckWnd::MakeDialogue() {
    // The account and the read-new setting are copied into the function when it is made.
    return [this, account = CheckedAccount(), readNew = ReadsNewMail()](
               const std::shared_ptr<CNetSocket>& socket, const Timing& timing) {
        NetSocketChannel plain(socket);
        // The channel passes bytes through in clear until it is secured, from the first byte
        // or after the greeting; with no TLS in the settings it stays in clear.
        TlsChannel channel(plain, account.server, account.tls.caFile);
        PopCheckDialogue dialogue(channel, Sink(), StopFlag(), timing);
        dialogue.UseSeenMail(m_seen.get(), MailAccount{account.server, account.port, account.user});
        // New mail is read only when the setting asks; otherwise the dialogue has no noticed list.
        if (readNew) dialogue.ReadNewMail(&m_noticed);
        const bool secured =
            PrepareTls(channel, dialogue, account.tls, kPop3StartTls, Sink(), &StopFlag(), timing);
        std::optional<std::uint32_t> unread;
        // With no value, from a failed dialogue or securing, nothing is posted.
        if (secured) unread = dialogue.Run(account.user, account.password.text);
        ReportTls(channel, secured, account.server);
        if (unread) PostUnread(*unread, dialogue.TakeNewMail());
    };
}

}  // namespace kestrel
