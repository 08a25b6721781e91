/*
 * Starts readers and checks for their windows on the desktop. It runs command lines detached,
 * finds windows through X11, pauses without taking user input, and opens URLs through the
 * desktop's scheme handlers.
 */
#include "readers/QtReaderLauncherDesktop.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include "platform/QtText.h"
#include "readers/DesktopSchemeHandler.h"
#include "readers/X11WindowFinder.h"
#include "res/Cp932.h"

namespace kestrel {

bool QtReaderLauncherDesktop::StartProgram(const std::string& commandLine) {
    // The CP932 command line is turned into Unicode and split with shell-like quoting, and its
    // first word is the program.
    QStringList args = QProcess::splitCommand(FromCp932(commandLine));
    if (args.isEmpty()) return false;
    const QString program = args.takeFirst();
    return QProcess::startDetached(program, args);
}

bool QtReaderLauncherDesktop::TopLevelWindowExists(const std::string& windowClass) {
    return X11WindowFinder::ClassExists(windowClass);
}

void QtReaderLauncherDesktop::Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Runs a local event loop for ms that skips user input, so timers and other events keep being
    // handled while clicks and keys wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool QtReaderLauncherDesktop::StartSchemeHandler(const std::vector<std::string>& schemes,
                                                 const std::string& url) {
    return DesktopSchemeHandler::Start(schemes, cp932ToUtf8(url));
}

}  // namespace kestrel
