// The program's own filter rules for its log categories ("velmo.*").
// Their debug lines, and the diagnostics that the search layer and the plot
// log at information level (queries, counts, timings), are for whoever
// looks into a run: they appear only when asked for, so that standard
// error holds what a user needs.  The rules are the toolkit's lowest but
// one: a user's own rules (a qtlogging.ini, QT_LOGGING_CONF,
// QT_LOGGING_RULES) come after them and switch any category back on, and
// with VELMO_LOG set the program sets none.
#pragma once

#include <QString>

/// The rules, alike for a run with a window and one in the console: the
/// search layer is quiet altogether, for its progress, its database errors
/// and its notes on the database files are the console's own lines there
/// and the window's boxes and status line here.
QString programLogRules();

/// Sets programLogRules, followed by the rules of the user's qtlogging.ini,
/// unless VELMO_LOG is set.
void applyProgramLogRules();
