#include "app/shell/displayprobe.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <linux/fb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// How long a probe may take.  A display server that accepts the
// connection and never replies, or a platform that never shows its first
// window, would otherwise hold the program before its first line.
constexpr int kProbeMilliseconds = 5000;
// Of that, how long a trial window may take to be painted.
constexpr int kPaintMilliseconds = 3000;

// Runs `check` in a child process and returns its answer; false when the
// child gives none within the time limit (it is then killed) or ends
// without one (the toolkit aborted on a platform it could not start).
// Nothing of the check stays behind in this process: no thread, no
// connection, no toolkit state.
bool answerOfChild(const std::function<bool()>& check) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return false;
    }
    if (child == 0) {
        ::close(channel[0]);
        // What the toolkit says about a platform it cannot start is the
        // probe's business; the user gets the program's own warning.
        if (const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        // A toolkit that aborts ends the child quietly: no core file, no
        // crash report.
        ::prctl(PR_SET_DUMPABLE, 0);
        ::signal(SIGABRT, [](int) { ::_exit(1); });
        const char answer = check() ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(channel[1], &answer, 1);
        ::_exit(0);
    }
    ::close(channel[1]);
    char answer = 0;
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = kProbeMilliseconds - clock.elapsed();
        if (left <= 0) break;
        pollfd wait{channel[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready > 0) answered = ::read(channel[0], &answer, 1) == 1;
        break;
    }
    ::close(channel[0]);
    // The child has answered, died or run out of time: it goes in any case.
    // One stuck in the kernel is not waited for longer than a moment.
    ::kill(child, SIGKILL);
    for (int i = 0; i < 100 && ::waitpid(child, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
    return answered && answer == 1;
}

bool xServerAnswers(const QByteArray& name) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screen);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    return ok;
}

// A window that says when it has been painted.
class TrialWindow : public QRasterWindow {
public:
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::white);
        painted = true;
    }
};

// Starts the toolkit on `entry` and shows one small window; true when it
// was painted and put on the screen.  Meant for a child process: a platform
// that cannot start aborts the process that tries it.
bool platformShowsAWindow(const QString& entry, const char* programPath) {
    qputenv("QT_QPA_PLATFORM", entry.toLocal8Bit());
    char program[] = "velmo";
    char* argv[] = {programPath && *programPath ? const_cast<char*>(programPath) : program, nullptr};
    int argc = 1;
    QGuiApplication app(argc, argv);
    if (!QGuiApplication::primaryScreen()) return false;
    TrialWindow window;
    window.resize(16, 16);
    window.show();
    QElapsedTimer clock;
    clock.start();
    // The backing store is flushed right after the paint, in the same event.
    while (!window.painted && clock.elapsed() < kPaintMilliseconds)
        QGuiApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return window.painted;
}

// The framebuffer that the linuxfb platform would draw on: its "fb=" option,
// else the first device of the usual two.
QByteArray framebufferDevice(const QString& entry) {
    for (const QString& option : entry.split(':').mid(1))
        if (option.startsWith("fb=")) return QFile::encodeName(option.mid(3));
    for (const char* device : {"/dev/fb0", "/dev/graphics/fb0"})
        if (::access(device, F_OK) == 0) return device;
    return {};
}

// True when the framebuffer can be opened for drawing and answers as one.
bool framebufferUsable(const QByteArray& device) {
    if (device.isEmpty()) return false;
    const int fd = ::open(device.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    fb_fix_screeninfo fixed{};
    fb_var_screeninfo variable{};
    const bool ok = ::ioctl(fd, FBIOGET_FSCREENINFO, &fixed) == 0 && ::ioctl(fd, FBIOGET_VSCREENINFO, &variable) == 0;
    ::close(fd);
    return ok;
}

// Where the toolkit looks for its platform plugins.
QStringList pluginFolders(const char* programPath) {
    QStringList folders;
    if (const QString p = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !p.isEmpty()) folders << p;
    for (const QString& p : qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts))
        folders << p + "/platforms";
    if (programPath && *programPath)
        folders << QFileInfo(QString::fromLocal8Bit(programPath)).absolutePath() + "/platforms";
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    return folders;
}

bool pluginInstalled(const QString& name, const char* programPath) {
    // Qt's own plugins are "libq<name>.so"; the Wayland ones come as
    // "libqwayland-generic.so", "libqwayland-egl.so", ...
    const QString stem = name.startsWith("wayland") ? QStringLiteral("libqwayland") : "libq" + name;
    for (const QString& folder : pluginFolders(programPath))
        for (const QString& file : QDir(folder).entryList({stem + "*.so"}, QDir::Files))
            if (file == stem + ".so" || name.startsWith("wayland")) return true;
    return false;
}

// One entry of a platform list, "name" or "name:options"; `display` is the
// X display the toolkit is told to use (empty: $DISPLAY).
bool usable(const QString& entry, const char* programPath, const QString& display) {
    const QString name = entry.section(':', 0, 0).trimmed();
    if (name.isEmpty() || !pluginInstalled(name, programPath)) return false;
    if (name == "xcb") return xServerReachable(display);
    if (name.startsWith("wayland")) return waylandReachable();
    // No display server and no device: they always start.
    if (name == "offscreen" || name == "minimal" || name == "vnc") return true;
    // The framebuffer is all that linuxfb needs; its DRM form is tried.
    if (name == "linuxfb" && qEnvironmentVariableIntValue("QT_QPA_FB_DRM") == 0)
        return framebufferUsable(framebufferDevice(entry));
    // eglfs, minimalegl and the rest need a working EGL or device set-up
    // that only the toolkit itself can tell, and it aborts when it cannot:
    // they are tried in a child process.
    const QString trimmed = entry.trimmed();
    return answerOfChild([&] { return platformShowsAWindow(trimmed, programPath); });
}

// The value of the toolkit's "-NAME VALUE" (or "--NAME VALUE") argument;
// of several, the last, as the toolkit takes it.
QString toolkitArgument(int argc, char* argv[], const char* name) {
    QString value;
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i][0] == '-' && std::strcmp(argv[i] + (argv[i][1] == '-' ? 2 : 1), name) == 0)
            value = QString::fromLocal8Bit(argv[++i]);
    return value;
}

QString platformArgument(int argc, char* argv[]) { return toolkitArgument(argc, argv, "platform"); }

}  // namespace

bool xServerReachable(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    // The connection set-up has no time limit of its own.
    return answerOfChild([&] { return xServerAnswers(name); });
}

bool waylandReachable() {
    QString socketName = qEnvironmentVariable("WAYLAND_DISPLAY", "wayland-0");
    if (!socketName.startsWith('/')) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        socketName = runtime + "/" + socketName;
    }
    const QByteArray path = QFile::encodeName(socketName);
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Non-blocking: a compositor whose queue is full is not waited for.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

QString usableGuiPlatform(int argc, char* argv[]) {
    const char* program = argc > 0 ? argv[0] : nullptr;
    // The X display the toolkit connects to: "-display NAME" before $DISPLAY.
    const QString display = toolkitArgument(argc, argv, "display");
    QString explicitList = platformArgument(argc, argv);
    if (explicitList.isEmpty()) explicitList = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!explicitList.isEmpty()) {
        for (const QString& entry : explicitList.split(';', Qt::SkipEmptyParts))
            if (usable(entry, program, display)) return entry.trimmed();
        return {};
    }
    // The toolkit's own choice: Wayland in a Wayland session, else X.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland" && usable("wayland", program, display)) return "wayland";
    if (usable("xcb", program, display)) return "xcb";
    return {};
}

bool prepareGuiPlatform(int argc, char* argv[]) {
    const QString platform = usableGuiPlatform(argc, argv);
    if (platform.isEmpty()) return false;
    if (platformArgument(argc, argv).isEmpty() && qEnvironmentVariable("QT_QPA_PLATFORM") != platform)
        qputenv("QT_QPA_PLATFORM", platform.toLocal8Bit());
    return true;
}
