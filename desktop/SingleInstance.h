#pragma once

#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace kestrel {

// Stands in for the search of top-level windows by title: a running copy listens on a Unix
// domain socket named after its main window title, in a folder that only its user may enter; a
// starting copy tries to connect. The folder is the session's $XDG_RUNTIME_DIR when that is
// the user's alone (a real directory of theirs, mode 0700), else Harrowgate/Kestrel in the
// user's cache directory ($XDG_CACHE_HOME, by default ~/.cache), made 0700. Never a shared
// folder such as /tmp, where another user could take the name first.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when a program answers under any of the titles, in either folder.
    static bool AnyRunning(const std::vector<QString>& titles);
    // Claim the title for this process. A socket that nobody answers on (left by a copy that
    // was killed) is removed first. False when another copy answers under the title (one that
    // claimed it since AnyRunning()) or when no private folder or socket could be made.
    bool Claim(const QString& title);

private:
    void Release();

    int m_fd = -1;
    QString m_path;
    // Takes each knock and closes it at once, so knocks never fill the queue.
    std::unique_ptr<QSocketNotifier> m_knocks;
};

// The socket paths of a title in the folders that are the user's alone, the one Claim() uses
// first. With make, the cache folder is made (or closed to others) when the session's folder
// cannot be used.
std::vector<QString> InstanceSocketPaths(const QString& title, bool make);

}  // namespace kestrel
