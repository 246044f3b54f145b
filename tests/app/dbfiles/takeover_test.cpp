// Taking over the lock of an ended build never removes a lock that another
// process has just written in its place.  The other process is played at
// the very moment this one acts on the lock file: the file system calls
// rename and unlink of this test program are wrapped, and the wrapper lets
// a competitor take the lock over first when the lock file is named.
#include "app/dbfiles/buildlock.hpp"
#include "app/dbfiles/dbfiles.hpp"
#include "tests/app/plantedfiles.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using RenameCall = int (*)(const char*, const char*);
using UnlinkCall = int (*)(const char*);

RenameCall systemRename() {
    static const auto f = reinterpret_cast<RenameCall>(::dlsym(RTLD_NEXT, "rename"));
    return f;
}
UnlinkCall systemUnlink() {
    static const auto f = reinterpret_cast<UnlinkCall>(::dlsym(RTLD_NEXT, "unlink"));
    return f;
}

// The competitor's move, made once, just before this process's first
// rename or unlink of `armedPath`.
std::string armedPath;
std::function<void()> competitor;

void beforeStepOn(const char* path) {
    if (armedPath.empty() || armedPath != path) return;
    armedPath.clear();
    const std::function<void()> move = std::move(competitor);
    competitor = nullptr;
    if (move) move();
}

// Writes the lock file as another process's build would: the name was free.
void writeLockAs(const QString& path, const QByteArray& text) {
    const QByteArray name = QFile::encodeName(path);
    systemUnlink()(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
    ::close(fd);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
    beforeStepOn(from);
    return systemRename()(from, to);
}

extern "C" int unlink(const char* path) noexcept {
    beforeStepOn(path);
    return systemUnlink()(path);
}

TEST(LockTakeover, ALockWrittenMeanwhileByAnotherProcessIsNeverRemoved) {
    QTemporaryDir dir;
    const QString base = dir.filePath("db"), lockPath = base + ".sq.lock";
    BuildLock ended = ownBuildLock("dead-build");
    ended.ended = true;
    // Left alone, the ended build's lock is taken over and its word kept.
    planted::writeFile(lockPath, buildLockText(ended));
    {
        DatabaseLock lock(base);
        ASSERT_EQ(lock.take(ownBuildLock("mine")), DatabaseLock::Taken) << lock.error().toStdString();
        ASSERT_TRUE(lock.previous().has_value());
        EXPECT_EQ(lock.previous()->buildId, "dead-build");
        EXPECT_EQ(parseBuildLock(planted::fileBytes(lockPath))->buildId, "mine");
        lock.release();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

    // Another opener takes it over first and writes its own lock, at the
    // moment this one acts on the file: its lock stays, and this one does
    // not hold the base path.
    planted::writeFile(lockPath, buildLockText(ended));
    const QByteArray theirs = buildLockText(ownBuildLock("their-build"));  // a live build: this process
    armedPath = QFile::encodeName(lockPath).toStdString();
    competitor = [&] { writeLockAs(lockPath, theirs); };
    DatabaseLock lock(base);
    EXPECT_NE(lock.take(ownBuildLock("mine")), DatabaseLock::Taken);
    EXPECT_TRUE(armedPath.empty()) << "the lock file was never renamed or removed";
    armedPath.clear();
    EXPECT_FALSE(lock.previous().has_value());
    EXPECT_EQ(planted::fileBytes(lockPath).toStdString(), theirs.toStdString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"db.sq.lock"});
}
