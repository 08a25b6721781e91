/*
 * Reads, writes and removes account passwords in the desktop keyring through QtKeychain, blocking
 * the caller until each job answers or a time-out passes. Each public call first checks that a
 * Secret Service already runs on the session bus, then makes a job under kServiceName and hands it
 * to RunJob. RunJob keys the job by the account and turns the job's result into an Outcome.
 * Failures and time-outs leave their text in m_lastError.
 */
#include "desktop/KeychainVault.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <functional>

#include <qt6keychain/keychain.h>

#include "platform/QtText.h"

namespace kestrel {
namespace {

using QKeychain::Job;

// Runs the job and waits for it at most timeoutMs. The job deletes itself when it finishes,
// however late; our slot goes with the loop, so a late answer reaches nobody.
PasswordVault::Outcome RunJob(Job* job, const std::string& account, int timeoutMs,
                              QString& lastError, const std::function<void(Job*)>& onDone = {}) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(FromCp932(account));
    QEventLoop loop;
    bool finished = false;
    // Left as Unavailable when the timer ends the wait first, so an unanswered job reads as
    // Unavailable.
    PasswordVault::Outcome outcome = PasswordVault::Outcome::Unavailable;
    // The lambda captures locals by reference; with the loop as context object, the connection
    // ends when the loop leaves scope.
    QObject::connect(job, &Job::finished, &loop, [&](Job* done) {
        finished = true;
        switch (done->error()) {
            case QKeychain::NoError:
                outcome = PasswordVault::Outcome::Done;
                // Only a successful job reaches onDone, so Read sets password only here; on
                // NotFound or failure the caller's string is left as it was.
                if (onDone) onDone(done);
                break;
            case QKeychain::EntryNotFound:
                outcome = PasswordVault::Outcome::NotFound;
                break;
            default:
                outcome = PasswordVault::Outcome::Unavailable;
                lastError = done->errorString();
                break;
        }
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // The handler is connected before start(), so a job that finishes inside start() sets finished
    // and the loop is never entered.
    job->start();
    // User input is held back while waiting, so the window cannot be worked with during the wait.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Still unfinished means the timer ended the loop.
    if (!finished) lastError = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    return outcome;
}

// Only a keyring the session already runs is asked: one that the bus would start on demand
// comes up locked and would prompt at every log-in.
bool SecretServiceRunning() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

}  // namespace

bool KeychainVault::Reachable() {
    if (SecretServiceRunning()) return true;
    m_lastError = QStringLiteral("no Secret Service runs on the session bus");
    return false;
}

KeychainVault::KeychainVault(int timeoutMs) : m_timeoutMs(timeoutMs) {}

PasswordVault::Outcome KeychainVault::Read(const std::string& account, std::string& password) {
    // Reachable() has already put the reason in m_lastError.
    if (!Reachable()) return Outcome::Unavailable;
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kServiceName));
    return RunJob(job, account, m_timeoutMs, m_lastError, [&](Job* done) {
        // done is the ReadPasswordJob made above, so the cast matches its type.
        password = ToCp932(static_cast<QKeychain::ReadPasswordJob*>(done)->textData());
    });
}

PasswordVault::Outcome KeychainVault::Write(const std::string& account,
                                            const std::string& password) {
    if (!Reachable()) return Outcome::Unavailable;
    auto* job = new QKeychain::WritePasswordJob(QLatin1String(kServiceName));
    job->setTextData(FromCp932(password));
    return RunJob(job, account, m_timeoutMs, m_lastError);
}

PasswordVault::Outcome KeychainVault::Remove(const std::string& account) {
    if (!Reachable()) return Outcome::Unavailable;
    auto* job = new QKeychain::DeletePasswordJob(QLatin1String(kServiceName));
    return RunJob(job, account, m_timeoutMs, m_lastError);
}

}  // namespace kestrel
