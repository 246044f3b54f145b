#include "app/shell/filesafety.hpp"

#include "core/util/fileutil.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filesafety {

namespace {

// A settings file is a few kilobytes; anything this large is no settings file.
constexpr qint64 kMaxSettingsBytes = qint64(16) * 1024 * 1024;

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

}  // namespace

QString readFault(const QString& path, qint64 maxBytes) {
    const std::string fault =
        fileutil::input_file_fault(QFile::encodeName(path).toStdString(), static_cast<unsigned long long>(maxBytes));
    return fault.empty() ? QString() : QFile::decodeName(QByteArray::fromStdString(fault));
}

QString writeFault(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};  // nothing there (yet)
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    return {};
}

bool writeAll(int fd, const QByteArray& text, QString& error) {
    const char* data = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = systemError(errno);
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

namespace {

// The regular file a link at `path` points to, or `path` itself.
QString linkTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? info.symLinkTarget() : target;
}

// Makes a new temporary file beside `target` (named in `temporary`) with
// the permissions `target` has, or those a new file gets; its descriptor,
// or -1 with the reason in error and no file left.
int openBeside(const QString& target, QByteArray& temporary, QString& error) {
    const QFileInfo targetInfo(target);
    temporary = QFile::encodeName(targetInfo.absolutePath() + "/." + targetInfo.fileName() + ".XXXXXX");
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError(errno);
        return -1;
    }
    struct stat st {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) {
        error = systemError(errno);
        ::close(fd);
        ::unlink(temporary.constData());
        return -1;
    }
    return fd;
}

// Flushes the written file to the disk and renames it over `target`.
bool putInPlace(const QByteArray& temporary, const QString& target, QString& error) {
    const int fd = ::open(temporary.constData(), O_RDONLY);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (!flushed || ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        error = systemError(flushed ? errno : code);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

}  // namespace

bool writeFileSafely(const QString& path, const QByteArray& text, QString& error) {
    error.clear();
    if (const QString fault = writeFault(path); !fault.isEmpty()) {
        error = fault;
        return false;
    }
    // A link is kept: the regular file it points to is the one replaced.
    const QString target = linkTarget(path);
    QByteArray temporary;
    const int fd = openBeside(target, temporary, error);
    if (fd < 0) return false;
    auto fail = [&](int code) {
        error = systemError(code);
        ::unlink(temporary.constData());
        return false;
    };
    if (!writeAll(fd, text, error) || ::fsync(fd) != 0) {
        const int code = errno;
        const QString written = error;
        ::close(fd);
        fail(code);
        if (!written.isEmpty()) error = written;
        return false;
    }
    if (::close(fd) != 0) return fail(errno);
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) return fail(errno);
    return true;
}

PendingFile::PendingFile(const QString& path) {
    fault_ = writeFault(path);
    if (!fault_.isEmpty()) return;
    target_ = linkTarget(path);
    const int fd = openBeside(target_, temporary_, fault_);
    if (fd < 0) {
        temporary_.clear();
        return;
    }
    ::close(fd);
}

PendingFile::~PendingFile() { discard(); }

QString PendingFile::temporaryPath() const { return QFile::decodeName(temporary_); }

bool PendingFile::commit(QString& error) {
    error = fault_;
    if (temporary_.isEmpty()) return false;
    const bool done = putInPlace(temporary_, target_, error);
    temporary_.clear();
    return done;
}

void PendingFile::discard() {
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
    temporary_.clear();
}

QStringList settingsFiles() {
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QStringList folders{QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
    folders << QLibraryInfo::path(QLibraryInfo::SettingsPath);
    for (const QString& d : qEnvironmentVariable("XDG_CONFIG_DIRS").split(':', Qt::SkipEmptyParts))
        if (!folders.contains(d)) folders << d;
    QStringList files;
    for (const QString& folder : folders) {
        if (folder.isEmpty()) continue;
        files << folder + "/" + organisation + "/" + application + ".conf";
        files << folder + "/" + organisation + ".conf";
    }
    return files;
}

QString settingsFault() {
    for (const QString& file : settingsFiles())
        if (const QString fault = readFault(file, kMaxSettingsBytes); !fault.isEmpty())
            return QStringLiteral("The settings file %1; velmo neither reads nor replaces it.").arg(fault);
    return {};
}

}  // namespace filesafety
