// Logging category of the database builds ("velmo.dbbuild"); its debug
// lines are off unless enabled by the logging rules.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBuild)
