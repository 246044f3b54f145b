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

bool writeFileSafely(const QString& path, const QByteArray& text, QString& error) {
    error.clear();
    if (const QString fault = writeFault(path); !fault.isEmpty()) {
        error = fault;
        return false;
    }
    // A link is kept: the regular file it points to is the one replaced.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty()) target = info.symLinkTarget();
    }
    const QFileInfo targetInfo(target);
    QByteArray temporary =
        QFile::encodeName(targetInfo.absolutePath() + "/." + targetInfo.fileName() + ".XXXXXX");
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError(errno);
        return false;
    }
    auto fail = [&](int code) {
        error = systemError(code);
        ::unlink(temporary.constData());
        return false;
    };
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
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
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
