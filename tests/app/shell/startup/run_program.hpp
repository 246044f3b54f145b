// Runs the program as its entry point does, in window mode, for the tests
// of this folder: the checks run once the program's own event loop has
// started (and no modal one inside it), then the program ends.
#pragma once

#include "app/shell/guifrontend.hpp"
#include "app/shell/runmodes.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <vector>

namespace startup_test {

/// The program's home, settings folder and display for a test: `home`, its
/// "config" folder, and Qt's offscreen platform.  Qt reads the settings
/// folder from the environment once per process: it is named to it again,
/// so that a test never sees the settings (databases, folders) an earlier
/// test of the same process left.
inline void useTemporaryHome(const QTemporaryDir& home) {
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, home.filePath("config"));
}

/// `velmo ARGUMENTS` through velmoMain; `inside` runs in the event loop,
/// after which the program exits with 0 (a quit would ask about unsaved
/// work).  Returns velmoMain's exit code.
inline int runProgram(QStringList arguments, const std::function<void()>& inside) {
    GuiFrontEnd frontEnd = makeGuiFrontEnd();
    const auto run = frontEnd.run;
    frontEnd.run = [run, inside](QCoreApplication& app, const GuiRun& r) {
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&app, poll, inside] {
            if (QThread::currentThread()->loopLevel() != 1) return;
            poll->stop();
            inside();
            app.exit(0);
        });
        poll->start(10);
        return run(app, r);
    };
    setGuiFrontEnd(frontEnd);
    arguments.prepend("velmo");
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    int argc = int(bytes.size());
    return velmoMain(argc, argv.data());
}

/// A copy of `source` in `folder` under its own name (the program writes
/// its listing beside the pattern it opens).
inline QString copyInto(const QTemporaryDir& folder, const QString& source) {
    const QString copy = folder.filePath(QFileInfo(source).fileName());
    QFile::remove(copy);
    QFile::copy(source, copy);
    return copy;
}

}  // namespace startup_test
