#include "app/shell/displayprobe.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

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

// One entry of a platform list, "name" or "name:options".
bool usable(const QString& entry, const char* programPath) {
    const QString name = entry.section(':', 0, 0).trimmed();
    if (name.isEmpty() || !pluginInstalled(name, programPath)) return false;
    if (name == "xcb") return xServerReachable();
    if (name.startsWith("wayland")) return waylandReachable();
    return true;  // offscreen, minimal, vnc, eglfs, ...: no display server to reach
}

// The "-platform NAME" (or "--platform NAME") argument the toolkit takes.
QString platformArgument(int argc, char* argv[]) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    return {};
}

}  // namespace

bool xServerReachable(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    int screen = 0;
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screen);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c) xcb_disconnect(c);
    return ok;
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
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

QString usableGuiPlatform(int argc, char* argv[]) {
    const char* program = argc > 0 ? argv[0] : nullptr;
    QString explicitList = platformArgument(argc, argv);
    if (explicitList.isEmpty()) explicitList = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!explicitList.isEmpty()) {
        for (const QString& entry : explicitList.split(';', Qt::SkipEmptyParts))
            if (usable(entry, program)) return entry.trimmed();
        return {};
    }
    // The toolkit's own choice: Wayland in a Wayland session, else X.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland" && usable("wayland", program)) return "wayland";
    if (usable("xcb", program)) return "xcb";
    return {};
}

bool prepareGuiPlatform(int argc, char* argv[]) {
    const QString platform = usableGuiPlatform(argc, argv);
    if (platform.isEmpty()) return false;
    if (platformArgument(argc, argv).isEmpty() && qEnvironmentVariable("QT_QPA_PLATFORM") != platform)
        qputenv("QT_QPA_PLATFORM", platform.toLocal8Bit());
    return true;
}
