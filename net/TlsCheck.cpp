/*
 * Runs a check's TLS step and reports how it went. SecureChannel either handshakes at once for
 * OnConnect or goes through StartTls with the protocol's commands, and a success logs the
 * negotiated summary. TlsCheckReport::After runs once an attempt is over and queues its
 * user-facing effects to m_owner's thread. There a success clears the remembered message, and a
 * failure shows a stop box unless the same text was the last one shown.
 */
#include "net/TlsCheck.h"

#include "net/EventLog.h"
#include "platform/MessageBoxes.h"
#include "res/Text.h"
#include "res/TextsTls.h"

namespace kestrel {

namespace {

// Returns secured unchanged, so callers can wrap a result in the log line.
bool LogSecured(const TlsChannel& channel, bool secured, LogSink& log) {
    if (secured) log.PostLog(FillText(txt::kTlsSecuredLogFormat, {channel.Summary()}));
    return secured;
}

}  // namespace

bool SecureChannel(TlsChannel& channel, ChannelSecurity security, const StartTlsProtocol& protocol,
                   LogSink& log, const std::atomic<int>* stop, const Timing& timing) {
    if (security == ChannelSecurity::OnConnect) return SecureNow(channel, log, stop, timing);
    return LogSecured(channel, StartTls(channel, protocol, log, stop, timing), log);
}

bool SecureNow(TlsChannel& channel, LogSink& log, const std::atomic<int>* stop,
               const Timing& timing) {
    return LogSecured(channel, channel.Handshake(stop, timing), log);
}

TlsCheckReport::TlsCheckReport(QObject* owner, MessageBoxes* boxes, const char* failedFormatUtf8,
                               const char* captionUtf8, const char* deleteUtf8)
    : m_owner(owner),
      m_boxes(boxes),
      m_failedFormat(failedFormatUtf8),
      m_caption(captionUtf8),
      m_delete(deleteUtf8) {}

// A fault of None with a plain, unsecured channel does nothing. A stopped check logs at most the
// m_delete line and shows no box.
void TlsCheckReport::After(const TlsChannel& channel, bool secured, const std::string& server,
                           LogSink& log) {
    if (channel.Fault() == TlsFault::None) {
        if (channel.Secured()) {
            QMetaObject::invokeMethod(
                m_owner, [this] { m_shown.clear(); }, Qt::QueuedConnection);
        }
        return;
    }
    if (!secured) log.PostLog(sjis(m_delete));
    if (channel.Stopped()) return;
    log.PostLog(FillText(txt::kTlsFailedLogFormat, {channel.FaultDetail()}));
    std::string text = FillText(sjis(m_failedFormat), {server, TlsFaultText(channel.Fault())});
    QMetaObject::invokeMethod(
        m_owner,
        [this, text = std::move(text)] {
            // m_shown is only read and written in queued calls on m_owner's thread. A repeated
            // failure therefore stays silent until a secured check clears it.
            if (text == m_shown || !m_boxes) return;
            m_shown = text;
            m_boxes->Show(text, sjis(m_caption), BoxIcon::Stop);
        },
        Qt::QueuedConnection);
}

}  // namespace kestrel
