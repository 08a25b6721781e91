/*
 * Makes the service's workers by wrapping the hidden check and identification windows behind the
 * controller's worker interfaces. The factory holds the TLS settings and mail protocol set last
 * and hands them to each worker and verification it makes, so a change reaches only objects made
 * afterwards. Every window gets the same context, built from the main frame and the message boxes.
 * The check windows also get a callback telling whether a notice popup is open.
 */
#include "app/QtWorkerFactory.h"

#include <utility>

#include "ident/CIdentificationWnd.h"
#include "mail/CAuthenticationWnd.h"
#include "mail/CImapCheckWnd.h"
#include "mail/CPasswdChangeWnd.h"
#include "mail/CPopCheckWnd.h"
#include "mail/ImapVerification.h"
#include "mail/SeenMailStore.h"
#include "news/CNewsCheckWnd.h"
#include "ui/CMainFrame.h"
#include "ui/ProgramValues.h"

namespace kestrel {
namespace {

// A mail check window behind the controller's interface; extra goes to the window's
// constructor after the timing (the POP3 check's mail already read).
template <class Window>
class MailCheckWorker final : public MailWorker {
public:
    // The callback captures values by reference, so it reads noticeOpen at every call, and values
    // must outlive the worker. The remaining arguments go to the window's constructor in order.
    template <class... Extra>
    MailCheckWorker(const WorkerContext& context, ProgramValues& values, const TlsSettings& tls,
                    const Timing& timing, Extra&&... extra)
        : m_wnd(
              context, [&values] { return values.noticeOpen.load() != 0; }, nullptr, timing,
              std::forward<Extra>(extra)...) {
        // Set right after construction, so it applies from the first Start.
        m_wnd.SetSecurity(tls);
    }
    bool Start(const std::string& server, int port, const std::string& user,
               const std::string& password, unsigned interval) override {
        return m_wnd.Start(server, port, user, password, interval);
    }
    bool SetInterval(unsigned interval) override { return m_wnd.SetInterval(interval); }

private:
    Window m_wnd;
};

// Same shape as the mail worker, for the news window with the news TLS settings; the results of
// InitCheck and ChangeInterval pass through unchanged.
class NewsCheckWorker final : public NewsWorker {
public:
    NewsCheckWorker(const WorkerContext& context, ProgramValues& values, const TlsSettings& tls,
                    const Timing& timing)
        : m_wnd(
              context, [&values] { return values.noticeOpen.load() != 0; }, nullptr, timing) {
        m_wnd.SetSecurity(tls);
    }
    int InitCheck(const std::string& server, int port, unsigned interval) override {
        return m_wnd.InitCheck(server, port, interval);
    }
    int ChangeInterval(unsigned interval) override { return m_wnd.ChangeInterval(interval); }

private:
    CNewsCheckWnd m_wnd;
};

class IdentificationWorker final : public IdentWorker {
public:
    explicit IdentificationWorker(const WorkerContext& context) : m_wnd(context) {}
    bool Start(int port, const std::string& user) override { return m_wnd.Start(port, user); }

private:
    CIdentificationWnd m_wnd;
};

}  // namespace

// The frame, boxes and values are held by pointer or reference and must outlive the factory and
// every worker it makes.
QtWorkerFactory::QtWorkerFactory(CMainFrame& frame, MessageBoxes& boxes, ProgramValues& values,
                                 std::shared_ptr<SeenMailStore> seen, const Timing& timing)
    : m_context{&frame, &frame, &boxes},
      m_values(values),
      m_seen(std::move(seen)),
      m_timing(timing) {}

std::unique_ptr<MailWorker> QtWorkerFactory::MakeMailWorker() {
    // Only the POP3 window gets the seen-mail store; the IMAP one is built without it.
    if (m_protocol == MailProtocol::Imap) {
        return std::make_unique<MailCheckWorker<CImapCheckWnd>>(m_context, m_values, m_popTls,
                                                                m_timing);
    }
    return std::make_unique<MailCheckWorker<CPopCheckWnd>>(m_context, m_values, m_popTls, m_timing,
                                                           m_seen);
}

std::unique_ptr<NewsWorker> QtWorkerFactory::MakeNewsWorker() {
    return std::make_unique<NewsCheckWorker>(m_context, m_values, m_newsTls, m_timing);
}

std::unique_ptr<IdentWorker> QtWorkerFactory::MakeIdentWorker() {
    return std::make_unique<IdentificationWorker>(m_context);
}

bool QtWorkerFactory::ChangePassword(const std::string& server, int port, const std::string& user,
                                     const std::string& currentPassword,
                                     const std::string& newPassword) {
    // A change window is built per call and lives only for this call.
    CPasswdChangeWnd wnd(m_context, nullptr, m_timing);
    return wnd.ExecChange(server, port, user, currentPassword, newPassword);
}

bool QtWorkerFactory::Verify(const std::string& server, int port, const std::string& user,
                             const std::string& password) {
    if (m_protocol == MailProtocol::Imap) {
        // IMAP goes through a free function with the mail server's TLS settings; POP3 uses a
        // temporary authentication window.
        return VerifyImapAccount(m_context, m_timing, m_popTls, server, port, user, password);
    }
    CAuthenticationWnd wnd(m_context, nullptr, m_timing);
    wnd.SetSecurity(m_popTls);
    return wnd.Verify(server, port, user, password);
}

void QtWorkerFactory::SetSecurity(const TlsSettings& pop, const TlsSettings& news) {
    m_popTls = pop;
    m_newsTls = news;
}

}  // namespace kestrel
