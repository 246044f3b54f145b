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

/// The addresses the About box links to, as the build set them; an empty
/// one has no address.
struct ProgramLinks {
    QString website;   // the program's web page
    QString contacts;  // the maker's contact page
    QString citation;  // the article to cite (a DOI address)
};
ProgramLinks programLinks();
/// The licence the program is distributed under, as the About box names it,
/// and the address of its text.
struct ProgramLicence {
    QString name;  // "GPL-3.0-or-later"
    QString url;   // the licence text
};
ProgramLicence programLicence();
/// The four lines printed by --version.
QString versionReport();
