#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>

#include "platform/QtText.h"
#include "res/Text.h"
#include "res/TextsCore.h"

namespace kestrel {

namespace {

// The directories of the desktop's shared configuration, most important first.
QStringList systemConfigDirs() {
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    QStringList out;
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir)) out << dir;
    if (out.isEmpty()) out << QStringLiteral("/etc/xdg");
    return out;
}

// The file holds the saved password when no keyring takes it: the user's alone.
constexpr mode_t kPrivateMode = S_IRUSR | S_IWUSR;

// Closes a plain file to everyone but its owner; a symbolic link is not followed.
void MakePrivate(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != kPrivateMode)
        ::fchmod(fd, kPrivateMode);
    ::close(fd);
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// What a symbolic link showed (nothing when it leads nowhere or to no plain file) goes into a
// private file of our own, renamed over the link; the link's target is left as it is.
void ReplaceLink(const QByteArray& path) {
    QByteArray shown;
    const int in = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in >= 0) {
        struct stat st {};
        if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
            char buffer[8192];
            ssize_t n;
            while ((n = ::read(in, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
                if (n > 0) shown.append(buffer, n);
        }
        ::close(in);
    }
    // The copy's name is the one a save's own copy has, so a kill here leaves nothing that
    // the next start does not clear away.
    QByteArray temp = path + ".XXXXXX";
    const int out = ::mkstemp(temp.data());
    if (out < 0) return;
    const bool written = WriteAll(out, shown) && ::fsync(out) == 0;
    if (::close(out) != 0 || !written || ::rename(temp.constData(), path.constData()) != 0)
        ::unlink(temp.constData());
}

// Before a save: Qt writes the file anew beside it and renames the copy over it, with the old
// file's mode, and through a symbolic link to the link's target (making the target of a
// dangling one). So a missing file is made empty with the user's mode, a link in its place
// is replaced by a file of our own, and a file others may read is closed to them.
void PrepareForSave(const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT) return;
        QDir().mkpath(QFileInfo(file).path());
        const int fd = ::open(path.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
        if (fd >= 0) ::close(fd);
    } else if (S_ISLNK(st.st_mode)) {
        ReplaceLink(path);
    } else if (S_ISREG(st.st_mode)) {
        MakePrivate(path);
    }
}

}  // namespace

SettingsStore::SettingsStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QString::fromLatin1(txt::kVendorKey),
                                             QString::fromLatin1(txt::kAppKey))) {
    // Qt's own fallbacks read only /etc/xdg, and its organisation-wide file as well; the
    // administrator's defaults are read here instead, from wherever the desktop keeps them.
    m_settings->setFallbacksEnabled(false);
    const QString relative = QString::fromLatin1(txt::kVendorKey) + QLatin1Char('/') +
                             QString::fromLatin1(txt::kAppKey) + QStringLiteral(".conf");
    for (const QString& dir : systemConfigDirs()) {
        const QString file = dir + QLatin1Char('/') + relative;
        if (QFileInfo::exists(file))
            m_defaults.push_back(std::make_unique<QSettings>(file, QSettings::IniFormat));
    }
    m_path = m_settings->fileName();
    // A file that an earlier build left readable to all is closed now, not at the first save.
    MakePrivate(QFile::encodeName(m_path));
}

QVariant SettingsStore::value(const QString& key) const {
    QVariant v = m_settings->value(key);
    for (auto it = m_defaults.begin(); !v.isValid() && it != m_defaults.end(); ++it)
        v = (*it)->value(key);
    return v;
}

SettingsStore::~SettingsStore() {
    std::lock_guard lock(m_mutex);
    if (!m_unsaved) return;
    PrepareForSave(m_path);
    m_settings->sync();
    MakePrivate(QFile::encodeName(m_path));
}

void SettingsStore::BeforeWrite() {
    PrepareForSave(m_path);
    m_unsaved = true;
}

QString SettingsStore::path(std::string_view sectionName, std::string_view name) {
    QString p = QString::fromLatin1(sectionName.data(), static_cast<qsizetype>(sectionName.size()));
    p += QLatin1Char('/');
    p += QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    return p;
}

int SettingsStore::GetInt(std::string_view sectionName, std::string_view name,
                          int defaultValue) const {
    std::lock_guard lock(m_mutex);
    const QVariant v = value(path(sectionName, name));
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < INT_MIN || n > INT_MAX) return defaultValue;
    return static_cast<int>(n);
}

std::string SettingsStore::GetString(std::string_view sectionName, std::string_view name,
                                     const std::string& defaultValue) const {
    std::lock_guard lock(m_mutex);
    const QVariant v = value(path(sectionName, name));
    if (!v.isValid()) return defaultValue;
    // An unquoted comma in a hand-edited file makes the INI reader split the text; the
    // value meant is the whole line.
    if (v.typeId() == QMetaType::QStringList)
        return ToCp932(v.toStringList().join(QLatin1Char(',')));
    return ToCp932(v.toString());
}

void SettingsStore::WriteInt(std::string_view sectionName, std::string_view name, int value) {
    std::lock_guard lock(m_mutex);
    BeforeWrite();
    m_settings->setValue(path(sectionName, name), value);
}

void SettingsStore::WriteString(std::string_view sectionName, std::string_view name,
                                const std::string& value) {
    std::lock_guard lock(m_mutex);
    BeforeWrite();
    m_settings->setValue(path(sectionName, name), FromCp932(value));
}

int SettingsStore::GetInt(const SettingKey& key) const {
    return GetInt(key, key.intDefault);
}

int SettingsStore::GetInt(const SettingKey& key, int dependentDefault, int copy) const {
    assert(key.type == SettingType::Int);
    const int v = GetInt(SectionOf(key, copy), key.name, dependentDefault);
    return std::clamp(v, key.minValue, key.maxValue);
}

std::string SettingsStore::GetString(const SettingKey& key) const {
    return GetString(key, sjis(key.stringDefault));
}

std::string SettingsStore::GetString(const SettingKey& key, const std::string& dependentDefault,
                                     int copy) const {
    assert(key.type == SettingType::String);
    return GetString(SectionOf(key, copy), key.name, dependentDefault);
}

void SettingsStore::Write(const SettingKey& key, int value, int copy) {
    assert(key.type == SettingType::Int);
    WriteInt(SectionOf(key, copy), key.name, value);
}

void SettingsStore::Write(const SettingKey& key, const std::string& value, int copy) {
    assert(key.type == SettingType::String);
    WriteString(SectionOf(key, copy), key.name, value);
}

void SettingsStore::Remove(const SettingKey& key, int copy) {
    std::lock_guard lock(m_mutex);
    BeforeWrite();
    m_settings->remove(path(SectionOf(key, copy), key.name));
}

void SettingsStore::Flush() {
    std::lock_guard lock(m_mutex);
    if (m_unsaved) PrepareForSave(m_path);
    m_settings->sync();
    m_unsaved = false;
    MakePrivate(QFile::encodeName(m_path));
}

void SettingsStore::RemoveStaleCopies() {
    const QString file =
        QSettings(QSettings::NativeFormat, QSettings::UserScope,
                  QString::fromLatin1(txt::kVendorKey), QString::fromLatin1(txt::kAppKey))
            .fileName();
    const QFileInfo info(file);
    // A save writes the whole file anew beside it ("Kestrel.conf.XXXXXX") and renames it
    // over the old one, holding "Kestrel.conf.lock" meanwhile.
    QDir dir = info.dir();
    const QString prefix = info.fileName() + QLatin1Char('.');
    const QStringList copies =
        dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    for (const QString& copy : copies) {
        if (copy != prefix + QStringLiteral("lock")) dir.remove(copy);
    }
    // The lock names the process that held it: one whose process is gone is taken over and
    // released, which removes the file. A kill between making the lock and writing its
    // name into it leaves one that names no process; Qt would wait for it to age.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (lock.tryLock(0)) {
        lock.unlock();
    } else if (qint64 pid = 0; !lock.getLockInfo(&pid, nullptr, nullptr)) {
        lock.removeStaleLockFile();
    }
}

std::string SettingsStore::FilePath() const {
    return m_path.toStdString();
}

}  // namespace kestrel
