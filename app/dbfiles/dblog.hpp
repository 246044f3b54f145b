// Logging category of the database files' code.  It shares the search's
// name ("velmo.search"), so that one rule switches both on or off.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDatabaseFiles)
