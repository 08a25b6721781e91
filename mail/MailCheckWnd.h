#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mail/PopCheckRecord.h"
#include "net/PeriodicCheck.h"
#include "net/Secret.h"
#include "net/TlsCheck.h"
#include "net/TlsSettings.h"
#include "net/WorkerContext.h"
#include "platform/NewMail.h"
#include "platform/Timing.h"

namespace kestrel {

// The fixed texts of one mail check, UTF-8 as in res/Texts*.h.
struct MailCheckTexts {
    const char* windowTitle;
    PeriodicCheckTexts check;
    // The box of a server that cannot be reached securely: the server, then the reason. It has
    // the caption of the check's other boxes.
    const char* tlsFailedFormat;
    const char* socketDelete;  // the line of a check that gives its socket up
};

// What the POP3 and IMAP check windows share: the account, kept in the record the worker
// reads; the interval and its timer; the TLS settings and what is told about TLS after each
// check; the count posted to the main frame as WM_UNREAD_MAIL (wParam = count). The window of
// each protocol adds its dialogue, which runs on a thread of its own for each check;
// destroying the window stops and waits for it.
class MailCheckWnd : public QObject {
public:
    ~MailCheckWnd() override;
    MailCheckWnd(const MailCheckWnd&) = delete;
    MailCheckWnd& operator=(const MailCheckWnd&) = delete;

    // Take the account and the interval (minutes) and arm the first check. Refused: interval
    // 0 (with a box), or a server, user or password that does not fit its field or the
    // protocol's commands (logged).
    bool Start(const std::string& server, int port, const std::string& user,
               const std::string& password, unsigned interval);
    // A new interval; the next check comes after the first-check delay.
    bool SetInterval(unsigned interval);
    // TLS for the checks from the next one on (none until set).
    void SetSecurity(const TlsSettings& settings) { m_tls = settings; }
    // Whether the checks from the next one on read who wrote the new mail about what, for the
    // notices (on until said otherwise). Off, a check tells the count alone and sends nothing
    // it would not send for the count.
    void ReadNewMail(bool on) { m_readNewMail = on; }

    void OnTimer(int id) { m_check.OnTimer(id); }

    bool Busy() const { return m_check.Busy(); }

protected:
    // noticeOpen tells whether a notification popup is open; checks skip their turn while it
    // is (none given: never).
    MailCheckWnd(const WorkerContext& context, std::function<bool()> noticeOpen, QObject* parent,
                 const Timing& timing, const MailCheckTexts& texts);

    // What a check takes to its thread: its own copy, so a new account or new settings given
    // meanwhile wait for the next check. The password is wiped with every copy that goes.
    struct Account {
        std::string server;
        int port = 0;
        std::string user;
        Secret password;
        TlsSettings tls;
    };
    Account CheckedAccount() const;

    // Whether the protocol's commands can carry the user name and the password.
    virtual bool AccountFits(const std::string& user, const std::string& password) const = 0;
    // Called on this thread as each check starts; what it returns runs on the worker thread.
    virtual PeriodicCheck::Dialogue MakeDialogue() = 0;

    // A window whose dialogue uses members of its own calls Check().Shutdown() first thing in
    // its destructor, so that no worker outlives them.
    PeriodicCheck& Check() { return m_check; }
    const PeriodicCheck& Check() const { return m_check; }
    unsigned Interval() const { return m_interval; }

    // Worker thread.
    LogSink& Sink() const { return m_check.Sink(); }
    const std::atomic<int>& StopFlag() const { return m_record.stop; }
    // With the headers of the new mail, when the check read them.
    void PostUnread(std::uint32_t unread, std::optional<NewMailList> fresh = std::nullopt) const;
    // This thread, as a check starts: whether it reads headers.
    bool ReadsNewMail() const { return m_readNewMail; }
    // After the dialogue, or instead of it when the channel could not be secured.
    void ReportTls(const TlsChannel& channel, bool secured, const std::string& server);

private:
    WorkerContext m_context;
    PopCheckRecord m_record;
    TlsSettings m_tls;
    TlsCheckReport m_tlsReport;
    PeriodicCheck m_check;
    unsigned m_interval = 0;
    bool m_readNewMail = true;
};

}  // namespace kestrel
