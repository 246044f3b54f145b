// Logging category of the search and database layer ("velmo.search").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSearch)
