// The trace logs under a flood, tracing on: a server on loopback sends "* OK still here" lines
// without end to a polling client on a worker thread, which traces every read (the socket
// trace) and posts every line to the event log, as a check does with a server that floods a
// held IDLE; beside it a second worker posts and traces lines as fast as it can. Once a second
// the figures: the process's RSS, the lines read, what the logs hold. Throughout, how late the
// windows' thread answers: a posted probe every 50 ms (as a window manager's ping is) and a
// 50 ms timer. Goal: RSS under 200 MB and every answer within 1 s for the whole flood.
// Usage: bench_trace_flood [seconds=20]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/EventLog.h"
#include "net/LogText.h"
#include "net/NetSocket.h"
#include "net/TraceLog.h"
#include "platform/MessageEvent.h"
#include "res/Ids.h"

namespace {

using namespace kestrel;
using Clock = std::chrono::steady_clock;

long RssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long long FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<long long>(size);
}

// The main frame as far as the flood goes: writes the posted log lines, and times the probes.
class Frame final : public QObject {
public:
    double worstProbeMs = 0;

protected:
    void customEvent(QEvent* e) override {
        MessageEvent* m = asMessage(e);
        if (!m || HandleWriteLog(*m)) return;
        if (m->message() == WM_SHOW_NOTICE) {
            const auto sent = Clock::time_point(Clock::duration(m->wParam()));
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            worstProbeMs = std::max(worstProbeMs, ms);
        }
    }
};

// Accepts one client and sends it the flood until the client goes.
class Flooder {
public:
    Flooder() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Flooder() {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }

private:
    void Run() {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::string burst;
        for (int i = 0; i < 512; ++i) burst += "* OK still here\r\n";
        while (!m_stop.load()) {
            if (::send(client, burst.data(), burst.size(), MSG_NOSIGNAL) < 0) break;
        }
        ::close(client);
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir home;
    if (!home.isValid()) return 2;
    ::setenv("KESTREL_HOME", home.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    SetTraceEnabled(true);

    Frame frame;
    PostingLogSink sink(&frame);
    Flooder flooder;
    std::atomic<bool> stop{false};
    std::atomic<long long> linesRead{0};
    std::atomic<long long> linesPosted{0};

    // The flooded check: every read traced by the socket layer, every line posted.
    std::thread reader([&] {
        CNetSocket client("127.0.0.1", flooder.Port(), nullptr, 0, 0, 256);
        char chunk[16384];
        std::string pending;
        while (!stop.load()) {
            client.WaitReadable(50);
            SocketEvent event;
            const int got = client.Receive(&event, chunk, static_cast<int>(sizeof chunk));
            if (got <= 0) continue;
            pending.append(chunk, static_cast<std::size_t>(got));
            std::size_t start = 0;
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n', start)) {
                sink.PostLog(
                    net::LogSafeText(std::string_view(pending).substr(start, end + 1 - start)));
                ++linesRead;
                start = end + 1;
            }
            pending.erase(0, start);
        }
    });
    // A second worker that logs as fast as it can, to both logs.
    std::thread poster([&] {
        for (long long i = 0; !stop.load(); ++i) {
            const std::string text = "flood line " + std::to_string(i);
            sink.PostLog(text);
            WriteTrace(text);
            ++linesPosted;
        }
    });
    // The probes: posted from a thread of their own, as the window manager's pings come.
    std::thread prober([&] {
        while (!stop.load()) {
            PostMessage(&frame, WM_SHOW_NOTICE, Clock::now().time_since_epoch().count());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    double worstTimerMs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstTimerMs = std::max(worstTimerMs, static_cast<double>(sinceTick.elapsed() - 50));
        sinceTick.restart();
    });
    ticker.start(50);

    long peakRssKb = RssKb();
    const long startRssKb = peakRssKb;
    std::printf("tracing on, %d s flood; RSS at start %ld kB\n", seconds, startRssKb);
    std::printf("%4s %10s %12s %12s %12s %12s %10s\n", "s", "RSS kB", "lines read", "lines posted",
                "event log B", "socket log B", "worst ms");
    QElapsedTimer clock;
    clock.start();
    for (int second = 1; second <= seconds; ++second) {
        while (clock.elapsed() < second * 1000LL)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const long rss = RssKb();
        peakRssKb = std::max(peakRssKb, rss);
        std::printf("%4d %10ld %12lld %12lld %12lld %12lld %10.1f\n", second, rss, linesRead.load(),
                    linesPosted.load(), FileSize(EventLogPath()), FileSize(SocketLogPath()),
                    std::max(worstTimerMs, frame.worstProbeMs));
        std::fflush(stdout);
    }
    stop = true;
    reader.join();
    poster.join();
    prober.join();
    while (sink.Posted() != 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    FlushLogs();

    std::printf(
        "peak RSS %ld kB (%+ld kB), worst posted-probe wait %.1f ms, worst timer lateness "
        "%.1f ms\n",
        peakRssKb, peakRssKb - startRssKb, frame.worstProbeMs, worstTimerMs);
    std::printf("goal: RSS under 200 MB and answers within 1000 ms: %s\n",
                peakRssKb < 200 * 1024 && frame.worstProbeMs < 1000 && worstTimerMs < 1000
                    ? "met"
                    : "NOT met");
    return 0;
}
