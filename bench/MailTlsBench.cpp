// One mail check against the harness's TLS dovecot, in clear, over STLS and over POP3S, each
// beside `fetchmail --check` on the same mailbox in the same run: median wall times and their
// ratio (goal: 1.0 or less). Needs the harness's servers.env in the environment.
// Usage: bench_mail_tls [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "bench/BenchFrame.h"
#include "mail/CPopCheckWnd.h"
#include "net/EventLog.h"
#include "platform/MessageEvent.h"
#include "platform/Timing.h"
#include "res/Ids.h"

namespace {

// An unset variable becomes an empty string. The check in main then treats an empty host or CA as
// missing, and std::atoi turns an empty port into 0.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Takes its vector by value, so sorting leaves the caller's samples alone. With an even count it
// picks the upper middle; for example, 4 samples give index 2, the third smallest. An empty vector
// gives 0.
double Median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// Describes one way of reaching the mailbox: the security mode our check uses, and the matching
// options added to fetchmail's poll line.
struct Road {
    const char* name;
    std::string host;
    int port;
    kestrel::ChannelSecurity security;
    std::string fetchmailOptions;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The run count is at least 1, so "0" or a non-number still gives one run. Without an argument
    // it is 10.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string host = Env("KESTREL_IT_POP3_TLS_HOST");
    const std::string ca = Env("KESTREL_IT_POP3_TLS_CA");
    const std::string user = Env("KESTREL_IT_POP3_TLS_USER");
    const std::string pass = Env("KESTREL_IT_POP3_TLS_PASS");
    const int clearPort = std::atoi(Env("KESTREL_IT_POP3_TLS_CLEAR_PORT").c_str());
    const int stlsPort = std::atoi(Env("KESTREL_IT_POP3_STLS_PORT").c_str());
    const int tlsPort = std::atoi(Env("KESTREL_IT_POP3S_PORT").c_str());
    // User and password are not checked here. An empty one reaches the server as it stands.
    if (host.empty() || ca.empty() || !clearPort || !stlsPort || !tlsPort) {
        std::fprintf(stderr, "bench_mail_tls: source the harness's servers.env first\n");
        return 2;
    }

    // The first check starts at once, and a minute is stretched to an hour, so each Start yields
    // exactly one check inside the wait.
    kestrel::Timing timing = kestrel::ProgramTiming();
    timing.mailFirstCheckMs = 0;
    timing.minuteMs = 3600000;  // one check per Start

    QTemporaryDir home;
    const std::string certCheck = " sslcertck sslcertfile \"" + ca + "\"";
    const Road roads[] = {
        {"clear", "127.0.0.1", clearPort, kestrel::ChannelSecurity::None, " sslproto ''"},
        {"STLS", host, stlsPort, kestrel::ChannelSecurity::StartTls,
         " sslproto tls1.2+" + certCheck},
        {"POP3S", host, tlsPort, kestrel::ChannelSecurity::OnConnect, " ssl" + certCheck},
    };

    kestrel::NullLogSink log;
    kestrel::bench::ReportCounter frame;
    bool allOk = true;
    std::printf("bench_mail_tls: %d checks per road, median wall time per check\n", runs);
    std::printf("%-6s %12s %20s %8s\n", "road", "kestrel ms", "fetchmail --check ms", "ratio");
    for (const Road& road : roads) {
        std::vector<double> ours;
        for (int i = 0; i < runs; ++i) {
            // A fresh window is made for each run, so every sample includes connecting and logging
            // in.
            kestrel::CPopCheckWnd wnd(kestrel::WorkerContext{&frame, &log, nullptr}, nullptr,
                                      nullptr, timing);
            wnd.SetSecurity({road.security, ca});
            const long before = frame.count(kestrel::WM_UNREAD_MAIL);
            QElapsedTimer clock;
            clock.start();
            wnd.Start(road.host, road.port, user, pass, 1);
            // WaitForMore is evaluated before allOk, so every run is awaited even after a failure.
            // A run that times out still records its time, about 20000 ms, in the median.
            allOk = frame.WaitForMore(kestrel::WM_UNREAD_MAIL, before, 20000) && allOk;
            ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }

        // Each road gets its own run-control file in the temporary directory. The file holds the
        // password and is limited to its owner with mode 0600.
        const std::string rc = home.path().toStdString() + "/fetchmailrc-" + road.name;
        std::ofstream(rc) << "poll " << road.host << " service " << road.port
                          << " protocol pop3 user \"" << user << "\" password \"" << pass << "\""
                          << road.fetchmailOptions << "\n";
        ::chmod(rc.c_str(), 0600);
        std::vector<double> theirs;
        for (int i = 0; i < runs; ++i) {
            QProcess fetchmail;
            // HOME and --idfile point into the temporary directory, so fetchmail reads none of the
            // user's own files and shares state only between runs of this bench.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home.path());
            fetchmail.setProcessEnvironment(env);
            QElapsedTimer clock;
            clock.start();
            fetchmail.start(QStringLiteral("fetchmail"),
                            {QStringLiteral("-f"), QString::fromStdString(rc),
                             QStringLiteral("--check"), QStringLiteral("--nosyslog"),
                             QStringLiteral("--idfile"), home.filePath(QStringLiteral("ids"))});
            // A fetchmail run that does not finish within 20 s counts as a failed check. Its time
            // is still recorded.
            const bool done = fetchmail.waitForFinished(20000);
            theirs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            // 0: mail waiting, 1: none; anything else is a failed check.
            allOk = allOk && done && fetchmail.exitCode() <= 1;
        }
        const double a = Median(ours);
        const double b = Median(theirs);
        // The ratio is ours over theirs, so under 1.0 means our check was faster. A zero fetchmail
        // median prints 0 rather than dividing by zero.
        std::printf("%-6s %12.2f %20.2f %8.2f\n", road.name, a, b, b > 0 ? a / b : 0.0);
    }
    // Exit code 1 marks any failed or timed-out check. Code 2 is kept for a missing environment.
    return allOk ? 0 : 1;
}
