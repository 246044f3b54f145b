#include "app/shell/logrules.hpp"

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

QString programLogRules() {
    return QStringLiteral("velmo.*.debug=false\nvelmo.search=false\nvelmo.plot.info=false");
}

void applyProgramLogRules() {
    if (!qEnvironmentVariableIsEmpty("VELMO_LOG")) return;
    QString rules = programLogRules();
    // The toolkit ranks a user's qtlogging.ini below the rules a program
    // sets (QT_LOGGING_CONF and QT_LOGGING_RULES above them): its rules
    // follow the program's here, so that it switches on what it names.
    // What the file holds outside its [Rules] section stays ignored.
    const QString userFile =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("QtProject/qtlogging.ini"));
    if (QFile file(userFile); !userFile.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text))
        rules += QStringLiteral("\n[velmo-defaults-end]\n") + QString::fromUtf8(file.readAll());
    QLoggingCategory::setFilterRules(rules);
}
