// The program at rest: wake-ups a minute per thread (voluntary and involuntary context
// switches), CPU, resident and proportional memory over N seconds (the first argument,
// default 60), beside the same figures for iptux and a Mailnag daemon where installed.
//
// The program runs as built, with empty settings of its own in a temporary folder, on a
// display and a session bus of the bench's own (an Xvfb and a dbus-daemon, so no tray). Its
// mail check holds an IMAP IDLE on the harness's dovecot when the harness's servers.env has
// been sourced (KESTREL_IT_IMAP_PORT and the counted user), with a 10-minute interval (each
// turn of the interval ends the IDLE and counts again), else it polls a scripted POP3 server
// once a minute. The chat is off; with --chat it is on, with no mail check, and the
// program runs in a network namespace of its own. iptux, a chat peer that broadcasts, always
// runs in one of its own.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes/ScriptedLineServer.h"

namespace {

using kestrel::test::ScriptedLineServer;

void Sleep(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The number after "name:" in a /proc status-like file, 0 when absent.
long Field(const std::string& text, const char* name) {
    const std::string key = std::string("\n") + name + ":";
    const auto at = ("\n" + text).find(key);
    if (at == std::string::npos) return 0;
    return std::atol(text.c_str() + at + key.size() - 1);
}

struct Thread {
    std::string name;
    long switches = 0;
};

struct Sample {
    std::map<int, Thread> threads;  // by tid
    double cpuSeconds = 0;
};

Sample Take(int pid) {
    Sample s;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string dir = (task + QLatin1Char('/') + tid).toStdString();
        const std::string status = ReadAll(dir + "/status");
        Thread t;
        t.name = ReadAll(dir + "/comm");
        while (!t.name.empty() && t.name.back() == '\n') t.name.pop_back();
        t.switches =
            Field(status, "voluntary_ctxt_switches") + Field(status, "nonvoluntary_ctxt_switches");
        s.threads[tid.toInt()] = t;
    }
    // utime and stime: fields 14 and 15, counted after the command's closing parenthesis.
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream in(stat.substr(close + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i) in >> skip;
        long utime = 0, stime = 0;
        in >> utime >> stime;
        s.cpuSeconds =
            static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return s;
}

// Resident and proportional memory in MB.
std::pair<double, double> Memory(int pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const double rss = static_cast<double>(Field(ReadAll(dir + "/status"), "VmRSS")) / 1024.0;
    const double pss = static_cast<double>(Field(ReadAll(dir + "/smaps_rollup"), "Pss")) / 1024.0;
    return {rss, pss};
}

// A program measured: its process, or the process it runs in a namespace of its own.
struct Subject {
    std::string label;
    std::unique_ptr<QProcess> process;
    int pid = 0;  // the measured process
    Sample before;
};

void Report(const Subject& s, double seconds) {
    if (!s.pid || !QFile::exists(QStringLiteral("/proc/%1").arg(s.pid))) {
        std::printf("%-10s ended before the end of the measure\n", s.label.c_str());
        return;
    }
    const Sample after = Take(s.pid);
    const auto [rss, pss] = Memory(s.pid);
    long total = 0;
    std::vector<std::pair<std::string, double>> rows;
    for (const auto& [tid, t] : after.threads) {
        const auto was = s.before.threads.find(tid);
        const long delta = t.switches - (was == s.before.threads.end() ? 0 : was->second.switches);
        total += delta;
        rows.emplace_back(t.name + " (" + std::to_string(tid) + ")",
                          static_cast<double>(delta) * 60.0 / seconds);
    }
    std::printf("%-10s wake-ups %.1f/min, CPU %.3f s, RSS %.1f MB, PSS %.1f MB\n", s.label.c_str(),
                static_cast<double>(total) * 60.0 / seconds, after.cpuSeconds - s.before.cpuSeconds,
                rss, pss);
    for (const auto& [name, perMinute] : rows)
        std::printf("%-10s   %-32s %8.1f/min\n", "", name.c_str(), perMinute);
}

bool Installed(const char* program) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

// "The text plus a marker, back to front", as the settings keep a saved password.
std::string Scrambled(const std::string& plain) {
    const std::string text = plain + "K";
    const std::size_t n = text.size();
    std::string out;
    char hex[8];
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned b = static_cast<unsigned char>(text[n - 1 - k]);
        std::snprintf(hex, sizeof hex, "%04x", b * (27 * static_cast<unsigned>(k) + 3) + 2);
        out += hex;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int seconds = 60;
    bool chat = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chat") == 0)
            chat = true;
        else
            seconds = std::max(1, std::atoi(argv[i]));
    }
    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString root = work.path();
    QDir().mkpath(root + QStringLiteral("/config/Harrowgate"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/kestrel"));

    // A display and a session bus of the bench's own. The bus is a file, not an abstract
    // socket, so the programs in namespaces of their own reach it too.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    QByteArray display;
    while (!display.contains('\n') && xvfb.waitForReadyRead(10000))
        display += xvfb.readAllStandardOutput();
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address"), QStringLiteral("--address=unix:dir=/tmp")});
    QByteArray busAddress;
    while (!busAddress.contains('\n') && bus.waitForReadyRead(10000))
        busAddress += bus.readAllStandardOutput();
    if (display.trimmed().isEmpty() || busAddress.trimmed().isEmpty()) {
        std::fprintf(stderr, "bench_rest: no Xvfb or no dbus-daemon\n");
        return 1;
    }

    // The mail road.
    const char* imapPort = std::getenv("KESTREL_IT_IMAP_PORT");
    const char* user = std::getenv("KESTREL_IT_POP3_COUNTED_USER");
    const char* pass = std::getenv("KESTREL_IT_POP3_COUNTED_PASS");
    const bool imap = !chat && imapPort && user && pass;
    using S = ScriptedLineServer;
    std::vector<S::Script> checks;
    for (int i = 0; i < seconds / 60 + 3; ++i)
        checks.push_back({S::Send("+OK POP3 ready\r\n"), S::ExpectLine("user"), S::Send("+OK\r\n"),
                          S::ExpectLine("pass"), S::Send("+OK bench has 0 messages (0 octets)\r\n"),
                          S::ExpectLine("last"), S::Send("+OK 0\r\n"), S::ExpectLine("quit"),
                          S::Send("+OK bye\r\n"), S::Close()});
    std::unique_ptr<ScriptedLineServer> pop3;
    if (!imap && !chat) pop3 = std::make_unique<ScriptedLineServer>(checks);

    std::ostringstream conf;
    conf << "[Environment]\n";
    if (chat) {
        conf << "MailCheck=0\n";
    } else {
        conf << "MailCheck=1\nMailProtocol=" << (imap ? 1 : 0)
             << "\nPOPServer=127.0.0.1\nPOPPort=" << (imap ? std::atoi(imapPort) : pop3->Port())
             << "\nPOPSecurity=0\nDefaultUserId=" << (imap ? user : "bench")
             << "\nPassword=" << Scrambled(imap ? pass : "secret") << "\n";
    }
    conf << "NewsCheck=0\nIdentify=0\nPasswdCheck=0\nMailReader=0\n\n[PeerChat]\nChating="
         << (chat ? 1 : 0) << "\n\n[Timer]\nMailTimer=" << (imap ? 10 : 1)
         << "\n\n[UserInterface]\nBeIcon=1\nBePopup=0\n\n"
         << "[Sound]\nSound=0\n";
    std::ofstream(root.toStdString() + "/config/Harrowgate/Kestrel.conf") << conf.str();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"),
               QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QString::fromLatin1(busAddress.trimmed()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("KESTREL_HOME"), root + QStringLiteral("/kestrel"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));

    // In a network namespace of its own, with only its loopback up.
    const auto isolated = [](const QString& program) {
        return QStringList{QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("ip link set lo up; exec \"$0\""), program};
    };

    std::vector<Subject> subjects;
    // unshare and sh exec the program: the process started is the one measured.
    const auto start = [&](const std::string& label, const QString& program,
                           const QStringList& args) {
        Subject s;
        s.label = label;
        s.process = std::make_unique<QProcess>();
        s.process->setProcessEnvironment(env);
        s.process->setStandardOutputFile(QProcess::nullDevice());
        s.process->setStandardErrorFile(QProcess::nullDevice());
        s.process->start(program, args);
        if (!s.process->waitForStarted(10000)) {
            std::printf("%-10s did not start\n", label.c_str());
            return;
        }
        s.pid = static_cast<int>(s.process->processId());
        subjects.push_back(std::move(s));
    };

    // KESTREL_REST_PROGRAM: another build to measure, an older one for comparison.
    const QString kestrel = qEnvironmentVariableIsEmpty("KESTREL_REST_PROGRAM")
                                ? QString::fromUtf8(KESTREL_PROGRAM)
                                : qEnvironmentVariable("KESTREL_REST_PROGRAM");
    if (chat)
        start("kestrel", QStringLiteral("unshare"), isolated(kestrel));
    else
        start("kestrel", kestrel, {});
    if (Installed("iptux") && Installed("unshare"))
        start("iptux", QStringLiteral("unshare"), isolated(QStringLiteral("iptux")));
    else
        std::printf("iptux      not installed\n");
    if (Installed("mailnag"))
        start("mailnag", QStringLiteral("mailnag"), {});
    else
        std::printf("mailnag    not installed\n");

    // Past the start: the log-in, the first check, the IDLE.
    Sleep(imap ? 15000 : 5000);
    for (Subject& s : subjects)
        if (s.pid) s.before = Take(s.pid);
    std::printf("bench_rest: %s, chat %s, %d s at rest, no tray\n",
                chat   ? "no mail check"
                : imap ? "IMAP IDLE held on the harness, interval 10 min"
                       : "POP3 polled once a minute",
                chat ? "on (own network namespace)" : "off", seconds);
    Sleep(seconds * 1000);
    for (const Subject& s : subjects) Report(s, seconds);

    for (Subject& s : subjects) {
        if (s.pid) ::kill(s.pid, SIGTERM);
        s.process->terminate();
        if (!s.process->waitForFinished(5000)) s.process->kill();
        s.process->waitForFinished(2000);
    }
    bus.terminate();
    bus.waitForFinished(3000);
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return 0;
}
