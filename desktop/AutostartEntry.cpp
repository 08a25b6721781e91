/*
 * Keeps the program's XDG autostart desktop entry. Enabled reads the user's own entry if there is
 * one, and otherwise the first shared entry found. SetEnabled writes the user entry through a
 * QSaveFile. Turning autostart off removes the user entry; if a shared entry would still start the
 * program, it then writes a user entry with Hidden=true to mask it.
 */
#include "desktop/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

namespace kestrel {
namespace {

QString userConfigDir() {
    const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME does not count, so an unset variable falls back to
    // ~/.config.
    if (QDir::isAbsolutePath(dir)) return dir;
    return QDir::homePath() + QStringLiteral("/.config");
}

QStringList sharedConfigDirs() {
    QStringList out;
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) out << dir;
    // With no absolute directory in XDG_CONFIG_DIRS, the standard /etc/xdg is used.
    if (out.isEmpty()) out << QStringLiteral("/etc/xdg");
    return out;
}

// A desktop entry is on unless it says Hidden=true or, for GNOME, that it is not enabled.
bool entryIsOn(const QString& file) {
    QFile f(file);
    // A file that cannot be read counts as off.
    if (!f.open(QIODevice::ReadOnly)) return false;
    bool inMainGroup = false;
    bool on = true;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith('[')) {
            // Only keys in the [Desktop Entry] group count; lines in any other group are skipped.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray name = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        // Once a key turns the entry off, a later line cannot turn it back on.
        if (name == "Hidden" && value == "true") on = false;
        if (name == "X-GNOME-Autostart-enabled" && value == "false") on = false;
    }
    return on;
}

// Quoting of an Exec argument, then the escaping of a desktop entry's string value.
QString execArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    // An empty argument still gets quotes, so it stays an argument ("") rather than vanishing.
    bool needsQuotes = arg.isEmpty();
    for (const QChar c : arg) {
        if (reserved.contains(c)) needsQuotes = true;
        // Inside double quotes these four characters keep a special meaning, so each one gets a
        // backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    if (needsQuotes) quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    QString value;
    // The string-value escaping doubles every backslash and every % (a field code). For example, a
    // b\c becomes "a b\\c" after quoting, then "a b\\\\c" in the file.
    for (const QChar c : std::as_const(quoted)) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('%'))
            value += QStringLiteral("%%");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

}  // namespace

AutostartEntry::AutostartEntry(QString programPath) : m_programPath(std::move(programPath)) {}

QString AutostartEntry::UserFile() const {
    return userConfigDir() + QStringLiteral("/autostart/") + QLatin1String(kFileName);
}

QString AutostartEntry::ExecValue() const {
    const QFileInfo program(m_programPath);
    // The bare file name is written only when a PATH lookup of that name finds this very file.
    // Otherwise the absolute path is written.
    const QString onPath = QStandardPaths::findExecutable(program.fileName());
    if (!onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == program.canonicalFilePath())
        return execArgument(program.fileName());
    return execArgument(program.absoluteFilePath());
}

bool AutostartEntry::SharedEnabled() const {
    for (const QString& dir : sharedConfigDirs()) {
        const QString file = dir + QStringLiteral("/autostart/") + QLatin1String(kFileName);
        // The first shared directory that holds the file decides, even when its entry is off;
        // later directories are not read.
        if (QFileInfo::exists(file)) return entryIsOn(file);
    }
    return false;
}

bool AutostartEntry::Enabled() const {
    const QString file = UserFile();
    // A user entry overrides every shared one.
    if (QFileInfo::exists(file)) return entryIsOn(file);
    return SharedEnabled();
}

bool AutostartEntry::Write(const QByteArray& text) const {
    const QString file = UserFile();
    if (!QDir().mkpath(QFileInfo(file).path())) return false;
    // QSaveFile writes to where a symbolic link points (and makes the target of a dangling
    // one); the entry is our own file, so a link in its place goes first.
    if (QFileInfo(file).isSymLink() && !QFile::remove(file)) return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(text);
    // The new text replaces the file only on a successful commit; if anything fails, the old file
    // stays as it was.
    return out.commit();
}

bool AutostartEntry::SetEnabled(bool enabled) const {
    if (enabled) {
        QByteArray text =
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Kestrel for Intranet\n"
            "Comment=Watch a POP3 mailbox and NNTP newsgroups from the tray\n"
            "Exec=";
        text += ExecValue().toUtf8();
        text +=
            "\n"
            "Icon=jp.co.harrowgate.Kestrel\n"
            "Terminal=false\n"
            "StartupNotify=false\n"
            "X-GNOME-Autostart-enabled=true\n";
        return Write(text);
    }
    const QString file = UserFile();
    // isSymLink also catches a dangling link, which exists() reports as absent.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        if (!QFile::remove(file)) return false;
    }
    // With no shared entry on, removing the user entry is enough.
    if (!SharedEnabled()) return true;
    // The user file is read first, and Hidden=true makes entryIsOn false, so this entry masks the
    // shared one.
    return Write(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Kestrel for Intranet\n"
        "Exec=kestrel\n"
        "Hidden=true\n");
}

}  // namespace kestrel
