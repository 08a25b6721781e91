// A server that answers IDLE with "+ idling" and then floods the session with "* OK still here"
// for 20 s, against the IMAP check with the trace on (kestrel.log and SocketWindow.log in a
// temporary program directory, the event log posted to a stand-in frame that writes it, as the
// main frame does): the process's resident memory, and how long the event loop kept a timer
// and a posted event waiting, as the windows would keep a ping from the desktop waiting.
// Goal: RSS under 200 MB and every wait under 1 s throughout.
// Usage: bench_imap_flood [seconds=20]
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "mail/CImapCheckWnd.h"
#include "net/EventLog.h"
#include "net/TraceLog.h"
#include "platform/MessageEvent.h"
#include "platform/Timing.h"
#include "res/Ids.h"
#include "tests/fakes/ScriptedLineServer.h"

namespace {

using namespace kestrel;
using Clock = std::chrono::steady_clock;
using S = test::ScriptedLineServer;

const QEvent::Type kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

class PingEvent final : public QEvent {
public:
    PingEvent() : QEvent(kPing), sent(Clock::now()) {}
    Clock::time_point sent;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The main frame's part here: it writes the event log as it is posted, counts the counts, and
// answers pings.
class Frame final : public QObject {
public:
    void customEvent(QEvent* e) override {
        if (e->type() == kPing) {
            worstPingMs =
                std::max(worstPingMs, Ms(Clock::now() - static_cast<PingEvent*>(e)->sent));
            return;
        }
        if (auto* m = asMessage(e)) {
            if (HandleWriteLog(*m)) {
                ++logged;
            } else if (m->message() == WM_UNREAD_MAIL) {
                ++counts;
            }
        }
    }
    long logged = 0;
    long counts = 0;
    double worstPingMs = 0;
};

// A /proc/self/status field in MB.
double StatusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(name, 0) == 0) return std::atof(line.c_str() + name.size()) / 1024.0;
    }
    return 0;
}

double FileMb(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0;
}

double LogsMb() {
    double mb = 0;
    for (const std::string& path : {EventLogPath(), SocketLogPath()}) {
        mb += FileMb(path) + FileMb(path + kOldLogSuffix);
    }
    return mb;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QTemporaryDir home;
    if (!home.isValid()) return 1;
    ::setenv("KESTREL_HOME", home.path().toLocal8Bit().constData(), 1);
    SetTraceEnabled(true);

    std::string flood;
    while (flood.size() < 64 * 1024) flood += "* OK still here\r\n";
    const S::Script script = {
        S::Send("* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n"),
        S::ExpectLine("k1 LOGIN"),
        S::Send("k1 OK [CAPABILITY IMAP4rev1 IDLE] Logged in\r\n"),
        S::ExpectLine("k2 EXAMINE INBOX"),
        S::Send("* 5 EXISTS\r\nk2 OK\r\n"),
        S::ExpectLine("k3 STATUS INBOX (UNSEEN)"),
        S::Send("* STATUS INBOX (UNSEEN 1)\r\nk3 OK\r\n"),
        S::ExpectLine("k4 IDLE"),
        S::Send("+ idling\r\n"),
        S::Repeat(flood, seconds * 1000),
        S::ExpectLine("DONE"),
        S::Stall(),
    };
    S server(script);
    if (!server.Listening()) {
        std::fprintf(stderr, "bench_imap_flood: no loopback server\n");
        return 1;
    }

    // The program's own timing, the first check at once.
    Timing timing;
    timing.mailFirstCheckMs = 1;
    Frame frame;
    PostingLogSink log(&frame);
    const double rssBefore = StatusMb("VmRSS");
    double rssPeak = rssBefore;
    double worstTimerMs = 0;
    constexpr int kTickMs = 50;
    auto wnd = std::make_unique<CImapCheckWnd>(WorkerContext{&frame, &log, nullptr}, nullptr,
                                               nullptr, timing);
    wnd->Start("127.0.0.1", server.Port(), "bench", "secret", 1);

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    auto last = Clock::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worstTimerMs = std::max(worstTimerMs, Ms(now - last) - kTickMs);
        last = now;
        rssPeak = std::max(rssPeak, StatusMb("VmRSS"));
        QCoreApplication::postEvent(&frame, new PingEvent);
    });
    tick.start(kTickMs);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    rssPeak = std::max(rssPeak, StatusMb("VmRSS"));
    const double rssEnd = StatusMb("VmRSS");

    // The way out while the flood may still run, with the log events still queued.
    const auto quitting = Clock::now();
    wnd.reset();
    QCoreApplication::sendPostedEvents();
    const double quitMs = Ms(Clock::now() - quitting);

    const auto lines = server.Lines();
    const long dones = std::count(lines.begin(), lines.end(), std::string("DONE"));
    std::printf("flood of %d s: %zu connection(s), %ld DONE, %ld count(s) posted\n", seconds,
                server.Connections(), dones, frame.counts);
    std::printf("event-log lines written        %8ld\n", frame.logged);
    std::printf("kestrel.log + SocketWindow.log %8.1f MB (with their old files)\n", LogsMb());
    std::printf("RSS before / peak / end        %8.1f / %.1f / %.1f MB  (goal: under 200 MB)\n",
                rssBefore, rssPeak, rssEnd);
    std::printf("worst timer lateness           %8.1f ms  (goal: under 1000 ms)\n", worstTimerMs);
    std::printf("worst posted-event wait        %8.1f ms  (goal: under 1000 ms)\n",
                frame.worstPingMs);
    std::printf("way out with the queued events %8.1f ms; VmHWM %.1f MB\n", quitMs,
                StatusMb("VmHWM"));
    return 0;
}
