// The program's identity and build, for the version report and the About box.
#pragma once

#include <QString>

struct BuildInfo {
    QString buildDate;     // modification time of the running executable
    QString architecture;  // e.g. "x86_64"
    QString compiledLine;  // "Compiled on x86_64 (c++, c++, RELEASE)"
    QString toolkitLine;   // "Graphical User Interface based on Qt libraries (V.6.x.y)"
};

QString applicationKey();      // "velmo"
QString applicationVersion();  // "1.0.4"
BuildInfo buildInfoText();
/// The four lines printed by --version.
QString versionReport();
