// How the program starts: which runs look for a display and which one they
// look at, the toolkit's own options, and what reaches standard error.
#include "app/shell/cmdline.hpp"
#include "tests/app/search/testdb.hpp"
#include "tests/app/shell/program_outcome.hpp"
#include "tests/app/shell/silent_xserver.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using xtest::SilentXServer;

using shelltest::Outcome;

// The program with a home of its own and a standard reference database
// in it, no standard input, and no display unless a test names one.
struct Program {
    QTemporaryDir home;
    QString pattern;
    Program() {
        QDir(home.path()).mkpath("VelmoDB");
        testdb::makeStandardDatabase(home.filePath("VelmoDB/std"));
        pattern = home.filePath("7059.xrdml");  // the listing is written beside it
        QFile::copy(VELMO_SOURCE_DIR "/tests/data/search/7059.xrdml", pattern);
    }
    Outcome run(const QStringList& args, const std::function<void(QProcessEnvironment&)>& adjust = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        for (const char* name : {"XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM",
                                 "QT_LOGGING_RULES", "QT_LOGGING_CONF", "VELMO_LOG"})
            env.remove(name);
        if (adjust) adjust(env);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(VELMO_BINARY_DIR "/app/shell/velmo", args);
        return shelltest::finished(p);
    }
};

const char* const kDisplayWarning = "The Display cannot be accessed !!!";

std::string joined(const QStringList& args) { return args.join(' ').toStdString(); }

}  // namespace

// A run that shows no window does not look for a display: a display server
// that never answers would hold it for seconds.
TEST(StartModes, ARunWithoutAWindowLooksForNoDisplay) {
    SilentXServer server;
    ASSERT_TRUE(server.ready()) << "no free display number";
    Program velmo;
    struct Case {
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {{"--version"}, 0},
        {{"--help"}, 0},
        {{"--frobnicate"}, 1},
        {{"--nogui", velmo.pattern}, 0},
        {{"--createdb", "--cifdir", velmo.home.filePath("VelmoDB"), "--dbout", velmo.home.filePath("new")}, 1},
    };
    for (const Case& c : cases) {
        const Outcome r = velmo.run(c.args, [&](QProcessEnvironment& env) { env.insert("DISPLAY", server.display()); });
        EXPECT_EQ(r.code, c.code) << joined(c.args) << r.err;
        EXPECT_FALSE(server.contacted()) << joined(c.args);
        EXPECT_EQ(r.err.find(kDisplayWarning), std::string::npos) << joined(c.args) << r.err;
    }
}

// The display that is probed is the one the toolkit would open: the one of
// "-display" before $DISPLAY.  One that never answers or refuses sends the
// run to the console, which takes the toolkit's options as the window
// would.
TEST(StartModes, TheProbedDisplayIsTheOneTheToolkitWouldOpen) {
    SilentXServer fromEnvironment, named, refusing(false);
    ASSERT_TRUE(fromEnvironment.ready() && named.ready() && refusing.ready()) << "no free display number";
    Program velmo;
    struct Case {
        QStringList extra;
        bool namedContacted;
        bool console;
    };
    const Case cases[] = {
        {{"-display", named.display()}, true, true},
        {{"--display", named.display()}, true, true},
        {{"-display", refusing.display()}, false, true},
        {{"-display", refusing.display(), "-platform", "offscreen"}, false, false},
    };
    for (const Case& c : cases) {
        const QStringList args = QStringList{"--auto", velmo.pattern} + c.extra;
        const Outcome r =
            velmo.run(args, [&](QProcessEnvironment& env) { env.insert("DISPLAY", fromEnvironment.display()); });
        EXPECT_EQ(r.code, 0) << joined(args) << r.err;  // -1: it hung; 134: the toolkit aborted
        EXPECT_FALSE(fromEnvironment.contacted()) << joined(args);
        EXPECT_EQ(named.contacted(), c.namedContacted) << joined(args);
        EXPECT_EQ(r.err.find(kDisplayWarning) != std::string::npos, c.console) << joined(args) << r.err;
        EXPECT_EQ(r.err.find("Unknown option"), std::string::npos) << joined(args) << r.err;
    }
}

// Without graphics the toolkit's own options are accepted and do nothing.
TEST(StartModes, TheConsoleAcceptsTheToolkitsOptions) {
    Program velmo;
    for (const QStringList& extra : {QStringList{"-display", ":0"}, QStringList{"-platform", "xcb"},
                                     QStringList{"-style", "fusion", "-reverse", "--qwindowtitle", "velmo"}}) {
        const QStringList args = QStringList{"--nogui", "--search", velmo.pattern} + extra;
        const Outcome r = velmo.run(args);
        EXPECT_EQ(r.code, 0) << joined(args) << r.err;
        EXPECT_NE(r.out.find("card(s):"), std::string::npos) << joined(args) << r.out;
    }
}

TEST(StartModes, TheToolkitsOptionsAreTakenOutWithTheirValues) {
    struct Case {
        QStringList args, kept;
    };
    const Case cases[] = {
        {{"velmo", "-display", ":7", "--nogui", "--platform", "xcb", "a.xy"}, {"velmo", "--nogui", "a.xy"}},
        {{"velmo", "-style=fusion", "-reverse", "--widgetcount", "-qmljsdebugger=port:1", "--auto"},
         {"velmo", "--auto"}},
        {{"velmo", "a.xy", "-geometry", "10x10+0+0", "-title", "t", "-name"}, {"velmo", "a.xy"}},
        // The program's own options and names that only start alike stay.
        {{"velmo", "--search", "--composition", "Ca NOT O", "-displayed", "--test", "--", "b.xy"},
         {"velmo", "--search", "--composition", "Ca NOT O", "-displayed", "--test", "--", "b.xy"}},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutToolkitOptions(c.args), c.kept) << joined(c.args);
}

// The search layer's diagnostics (queries, counts, timings) and every
// debug line stay off unless a user's own logging rules ask for them.
TEST(StartModes, DiagnosticsReachStandardErrorOnlyWhenAskedFor) {
    Program velmo;
    const QString iniFolder = velmo.home.filePath(".config/QtProject");
    struct Case {
        const char* what;
        QStringList args;
        std::function<void(QProcessEnvironment&)> adjust;
        bool shown;
    };
    auto offscreen = [](QProcessEnvironment& env) { env.insert("QT_QPA_PLATFORM", "offscreen"); };
    const Case cases[] = {
        {"a window in automatic mode", {"--auto", "--search", velmo.pattern}, offscreen, false},
        {"the console", {"--nogui", "--search", velmo.pattern}, {}, false},
        {"QT_LOGGING_RULES",
         {"--auto", "--search", velmo.pattern},
         [&](QProcessEnvironment& env) {
             offscreen(env);
             env.insert("QT_LOGGING_RULES", "velmo.search.info=true");
         },
         true},
        {"VELMO_LOG in the console",
         {"--nogui", "--search", velmo.pattern},
         [](QProcessEnvironment& env) { env.insert("VELMO_LOG", "1"); },
         true},
    };
    for (const Case& c : cases) {
        const Outcome r = velmo.run(c.args, c.adjust);
        EXPECT_EQ(r.code, 0) << c.what << r.err;
        EXPECT_EQ(r.err.find("velmo.search: ") != std::string::npos, c.shown) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("elapsed time:") != std::string::npos, c.shown) << c.what << ": " << r.err;
    }
    // A user's qtlogging.ini counts as much as the environment.
    ASSERT_TRUE(QDir().mkpath(iniFolder));
    QFile ini(iniFolder + "/qtlogging.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Rules]\nvelmo.search.info=true\n");
    ini.close();
    const Outcome r = velmo.run({"--auto", "--search", velmo.pattern}, offscreen);
    EXPECT_NE(r.err.find("velmo.search: "), std::string::npos) << r.err;
}
