#include "app/shell/filesafety.hpp"

#include "core/util/fileutil.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The six characters mkstemp puts in place of "XXXXXX".
constexpr int kRandomPart = 6;

// What every temporary name of the program holds before its random part:
// no user names a file so, and only these temporaries carry it.
constexpr char kMark[] = ".velmo-partial-";
constexpr qsizetype kMarkSize = qsizetype(sizeof kMark) - 1;

std::function<void(WriteStage, const QByteArray&)>& writeHook() {
    static std::function<void(WriteStage, const QByteArray&)> hook;
    return hook;
}

void reach(WriteStage stage, const QByteArray& temporary) {
    if (writeHook()) writeHook()(stage, temporary);
}

bool isRandomPart(const char* p) {
    for (int i = 0; i < kRandomPart; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return p[kRandomPart] == '\0';
}

// The longest name the folder takes.
long longestName(const QByteArray& folder) {
    errno = 0;
    const long most = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return most > 0 ? most : 255;
}

// The folder of `target` and the stem of its temporary names there.
std::pair<QByteArray, QByteArray> stemOf(const QString& target) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    const long most = longestName(folder);
    if (1 + name.size() + kMarkSize + kRandomPart <= most) return {folder, "." + name + kMark};
    // "." + start + "~" + 8 digits + mark + six: the start keeps whole
    // characters of a UTF-8 name.
    qsizetype keep = std::max<qsizetype>(qsizetype(most) - 10 - kMarkSize - kRandomPart, 0);
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(8);
    return {folder, "." + name.left(keep) + "~" + digest + kMark};
}

// Whether the open file's content begins with `leading`, or is a start of it.
// Only a check beside the name's mark: content proves nothing.
bool beginsAs(int fd, const QByteArray& leading) {
    QByteArray head(leading.size(), '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    return std::memcmp(head.constData(), leading.constData(), size_t(got)) == 0;
}

// Makes a new temporary file beside `target` (named in `temporary`) with
// the permissions `target` has, or those a new file gets, locked until its
// descriptor is closed (after the rename); its descriptor, or -1 with the
// reason in error and no file left.  Until the lock is taken the file is
// empty, and an empty file is never cleared.
int openBeside(const QString& target, QByteArray& temporary, QString& error) {
    const auto [folder, stem] = stemOf(target);
    temporary = folder + "/" + stem + QByteArray(kRandomPart, 'X');
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError(errno);
        return -1;
    }
    reach(WriteStage::Created, temporary);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another process took it in that instant: it is not ours to write.
        error = systemError(errno);
        ::close(fd);
        ::unlink(temporary.constData());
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

}  // namespace

void setWriteHook(std::function<void(WriteStage, const QByteArray&)> hook) { writeHook() = std::move(hook); }

QByteArray temporaryStem(const QString& path) {
    const auto [folder, stem] = stemOf(linkTarget(path));
    return folder + "/" + stem;
}

QStringList clearLeftovers(const QString& path, const QByteArray& leading) {
    QStringList removed;
    if (leading.isEmpty() || !writeFault(path).isEmpty()) return removed;
    const auto [folder, stem] = stemOf(linkTarget(path));
    DIR* dir = ::opendir(folder.constData());
    if (!dir) return removed;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, stem.constData(), size_t(stem.size())) != 0 || !isRandomPart(name + stem.size()))
            continue;
        // Opened without following a link: only a regular file of the
        // user's, of one name, not empty, is looked into; then it must be
        // locked by no writer, still the file of that name once locked
        // (a writer renames it away while it holds the lock) and begin as
        // what is written there.
        const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {
        }, named{};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                          st.st_nlink == 1 && st.st_size > 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                          ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
                          named.st_ino == st.st_ino && beginsAs(fd, leading);
        if (ours && ::unlinkat(dirFd, name, 0) == 0) removed << QFile::decodeName(name);
        ::close(fd);
    }
    ::closedir(dir);
    removed.sort();
    return removed;
}

QString leftoversLine(const QStringList& removed) {
    if (removed.isEmpty()) return {};
    return removed.size() == 1
               ? QCoreApplication::translate("filesafety", "Removed %1, left by a write of the file that never ended")
                     .arg(removed.front())
               : QCoreApplication::translate("filesafety",
                                             "Removed %1 files left by writes of the file that never ended: %2")
                     .arg(removed.size())
                     .arg(removed.join(", "));
}

bool writeFileSafely(const QString& path, const QByteArray& text, QString& error, const QByteArray& leading,
                     QStringList* cleared) {
    error.clear();
    if (const QString fault = writeFault(path); !fault.isEmpty()) {
        error = fault;
        return false;
    }
    // A link is kept: the regular file it points to is the one replaced.
    const QString target = linkTarget(path);
    if (cleared) *cleared = clearLeftovers(target, leading);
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
    // The lock is held through the rename: the descriptor closes after it.
    reach(WriteStage::Renaming, temporary);
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    ::close(fd);  // the data is on the disk (fsync above)
    return true;
}

// ------------------------------------------------------- a pending file

// The temporary file as a device: every write goes to the disk at once
// and is checked; the first that fails is kept, with the system's reason,
// and every later one fails too.
class CheckedDevice : public QIODevice {
public:
    explicit CheckedDevice(int fd) : fd_(fd) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    int descriptor() const { return fd_; }
    qint64 written() const { return written_; }
    int failure() const { return failure_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failure_ != 0) return -1;
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failure_ = n < 0 ? errno : ENOSPC;
                written_ += done;
                return -1;
            }
            done += n;
        }
        written_ += done;
        return done;
    }

private:
    int fd_ = -1;
    qint64 written_ = 0;
    int failure_ = 0;
};

PendingFile::PendingFile(const QString& path, const QByteArray& leading) {
    fault_ = writeFault(path);
    if (!fault_.isEmpty()) return;
    target_ = linkTarget(path);
    cleared_ = clearLeftovers(target_, leading);
    const int fd = openBeside(target_, temporary_, fault_);
    if (fd < 0) {
        temporary_.clear();
        return;
    }
    device_ = new CheckedDevice(fd);
}

PendingFile::~PendingFile() { discard(); }

QIODevice* PendingFile::device() const { return device_; }

QString PendingFile::writeError() const {
    return device_ && device_->failure() != 0 ? systemError(device_->failure()) : QString();
}

bool PendingFile::commit(QString& error) {
    error = fault_;
    if (temporary_.isEmpty() || !device_) return false;
    const int fd = device_->descriptor();
    struct stat st {};
    int code = device_->failure();
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    if (code == 0 && ::fstat(fd, &st) != 0) code = errno;
    if (code == 0 && st.st_size != device_->written()) {
        error = QStringLiteral("the file holds %1 of the %2 bytes written").arg(st.st_size).arg(device_->written());
        discard();
        return false;
    }
    // The lock is held through the rename: the descriptor closes after it.
    if (code == 0) reach(WriteStage::Renaming, temporary_);
    if (code == 0 && ::rename(temporary_.constData(), QFile::encodeName(target_).constData()) != 0) code = errno;
    ::close(fd);
    delete device_;
    device_ = nullptr;
    if (code != 0) {
        error = systemError(code);
        ::unlink(temporary_.constData());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void PendingFile::discard() {
    if (device_) {
        ::close(device_->descriptor());
        delete device_;
        device_ = nullptr;
    }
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
