#include "mail/MailCheckWnd.h"

#include <QString>

#include <utility>

#include "net/EventLog.h"
#include "platform/MessageEvent.h"
#include "res/Cp932.h"
#include "res/Ids.h"
#include "res/Text.h"
#include "res/TextsMail.h"

namespace kestrel {

MailCheckWnd::MailCheckWnd(const WorkerContext& context, std::function<bool()> noticeOpen,
                           QObject* parent, const Timing& timing, const MailCheckTexts& texts)
    : QObject(parent),
      m_context(context),
      m_tlsReport(this, context.boxes, texts.tlsFailedFormat, texts.check.connectFailedCaption,
                  texts.socketDelete),
      m_check(context, std::move(noticeOpen),
              {TIMER_MAIL_CHECK, &Timing::mailFirstCheckMs, texts.check, m_record.busy,
               m_record.stop, [this] { return MakeDialogue(); }},
              timing) {
    setObjectName(QString::fromLatin1(texts.windowTitle));
}

MailCheckWnd::~MailCheckWnd() {
    m_check.Shutdown();
    Wipe(m_record.password);
}

bool MailCheckWnd::Start(const std::string& server, int port, const std::string& user,
                         const std::string& password, unsigned interval) {
    if (interval == 0) {
        m_check.ShowIntervalRefused();
        return false;
    }
    const bool fits = server.size() < sizeof m_record.server &&
                      user.size() < sizeof m_record.user &&
                      password.size() < sizeof m_record.password && AccountFits(user, password);
    if (!fits) {
        m_check.Log(sjis(txt::kMailAccountRefused));
        return false;
    }
    CopyField(m_record.server, server);
    CopyField(m_record.user, user);
    CopyField(m_record.password, password);
    m_record.port = port;
    m_interval = interval;
    m_check.SetServer(m_record.server, m_record.port);
    m_check.SetInterval(interval);
    return m_check.ArmFirst();
}

bool MailCheckWnd::SetInterval(unsigned interval) {
    m_check.Disarm();
    if (interval == 0) {
        m_check.ShowIntervalRefused();
        return false;
    }
    m_interval = interval;
    m_check.SetInterval(interval);
    return m_check.ArmFirst();
}

MailCheckWnd::Account MailCheckWnd::CheckedAccount() const {
    return Account{m_record.server, m_record.port, m_record.user, Secret(m_record.password), m_tls};
}

void MailCheckWnd::PostUnread(std::uint32_t unread, std::optional<NewMailList> fresh) const {
    PostMessage(m_context.frame, WM_UNREAD_MAIL, static_cast<std::intptr_t>(unread), 0, nullptr,
                fresh ? own(std::move(*fresh)) : nullptr);
}

void MailCheckWnd::ReportTls(const TlsChannel& channel, bool secured, const std::string& server) {
    m_tlsReport.After(channel, secured, server, Sink());
}

}  // namespace kestrel
