/*
 * Hands out identity texts fixed at compile time by the VELMO_ macros, and a build description
 * that is partly read at run time. buildInfoText assembles the description and versionReport lays
 * it out below the key and version. Nothing is cached, so a later call looks at the executable
 * again.
 */
#include "app/shell/buildinfo.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

QString applicationKey() { return QStringLiteral(VELMO_APP_KEY); }
QString applicationVersion() { return QStringLiteral(VELMO_APP_VERSION); }

ProgramLinks programLinks() {
    return {QStringLiteral(VELMO_WEBSITE_URL).trimmed(), QStringLiteral(VELMO_CONTACTS_URL).trimmed(),
            QStringLiteral(VELMO_CITATION_URL).trimmed()};
}

// The program links QCustomPlot (GPL version 3), so it is distributed under
// the same licence; LICENSE holds its text.
ProgramLicence programLicence() {
    return {QStringLiteral("GPL-3.0-or-later"), QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html")};
}

BuildInfo buildInfoText() {
    BuildInfo info;
    // The path is asked for only when an application object exists. Without one it stays empty, no
    // modification time is found and buildDate comes out empty.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    info.buildDate = QFileInfo(exe).lastModified().toString(Qt::TextDate);
    info.architecture = QSysInfo::buildCpuArchitecture();
    // baseName drops the folder and everything from the first dot, so /usr/bin/c++ is shown as
    // c++.
    info.compiledLine = QStringLiteral("Compiled on %1").arg(info.architecture) +
                        QStringLiteral(" (%1, %2, %3)")
                            .arg(QFileInfo(QStringLiteral(VELMO_CORE_COMPILER)).baseName(),
                                 QFileInfo(QStringLiteral(VELMO_FRONTEND_COMPILER)).baseName(),
                                 QStringLiteral(VELMO_BUILD_TYPE));
    info.toolkitLine = QStringLiteral("Graphical User Interface based on Qt libraries (V.%1)").arg(QT_VERSION_STR);
    return info;
}

QString versionReport() {
    const BuildInfo info = buildInfoText();
    return QStringLiteral("%1 Version %2\n%3\n%4\n%5\n")
        .arg(applicationKey(), applicationVersion(), QStringLiteral("Created on %1").arg(info.buildDate), info.compiledLine,
             info.toolkitLine);
}
