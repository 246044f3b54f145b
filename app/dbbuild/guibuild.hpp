// Database builds run from the window: the same CIF and PDF-2 builds as on
// the command line, with a progress dialog whose Cancel button stops them.
//
// The new files are written under temporary names; they replace an existing
// database of the same base path only when the build ran to its end.  A
// cancelled or failed build leaves the old database as it was.
#pragma once

#include "app/widgets/prompts.hpp"

#include <QString>

class QWidget;
struct CifBuildCounts;

/// Builds a CIF database from `folder` by the build of the console
/// (buildCifFolder), never restricted to inorganic structures.  False when the folder or base path cannot be used, the
/// database files cannot be created, cards could not be stored, or the user
/// cancelled.  When the build ran, *cancelled (if given) tells whether the
/// user cancelled; otherwise it is left as it was.  The progress dialog
/// counts the files done of those the folder holds.  `counts` (when given)
/// receives the build's counts and file lists as far as it got; the reader
/// warnings and the files given running card numbers are kept there for
/// the end box (cifBuildSummary), not written to standard error.  `error`
/// (when given) says why a build that was not cancelled failed, with the
/// advice the refusal gives.
bool runCifBuild(const QString& basePath, const QString& folder, bool recursive, QWidget* parent,
                 bool* cancelled, CifBuildCounts* counts = nullptr, QString* error = nullptr);

/// The box that ends a CIF build run from the window: how many files gave
/// cards and how many were refused; behind "Show Details..." each refused
/// file with its reason, then each file that gave a card with warnings
/// (the reader's warnings under the file), each file of several structures
/// and each file given a running card number.  The box gives its details
/// the room of the screen; units are written as the window writes them.
prompts::Question cifBuildSummary(const CifBuildCounts& counts);

/// Builds a PDF-2 database from `pdf2File`.  False when the file cannot be
/// opened or read, is plainly no PDF-2 file (refused before anything is
/// written, *cancelled then false), gives no card, the database cannot be
/// created or written, or the user cancelled; *cancelled otherwise as for
/// runCifBuild.  `error` (when given) says why a build that was not
/// cancelled failed.
bool runPdf2Build(const QString& basePath, const QString& pdf2File, QWidget* parent, bool* cancelled,
                  QString* error = nullptr);
