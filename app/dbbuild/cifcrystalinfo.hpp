// The flat card record that the computing core fills from one structure
// file, and the seam through which the database builder asks for it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/cards/cifcard.hpp"

#include <cstdint>
#include <functional>

// The record is the core's own: the core writes it, the builder reads it.
using CifCrystalInfo = cifcard::CifCrystalInfo;

/// Status of the card computation: 0 card made, -1 file unreadable,
/// 1 not inorganic (or empty cell content) under the inorganic-only filter,
/// 2 no reflections, other values: no card for another reason.
using CifCardFunction = std::function<int(const QString& path, bool inorganicOnly, CifCrystalInfo& info)>;

/// Installs the card computation used by the builds (the core's, or a fake
/// in tests).  Without one, CIF builds refuse to start.
void setCifCardFunction(CifCardFunction function);
bool haveCifCardFunction();
/// True when the installed card function is the computing core's
/// (installCoreCardFunction), which worker processes can run as well.
bool cardFunctionIsCore();
/// Marks the function just installed as the core's (installCoreCardFunction).
void markCoreCardFunction();

/// Whether the reader warnings raised for a card also reach the user as
/// every warning does (on the console, standard error), or only the one who
/// asked for them (the window's build shows them in its end box).
enum class CardWarnings { PassOn, Keep };

/// Fills `info` from the structure file; true exactly when a card was made.
/// The status of the computation is written through `status` when given.
/// Why no card was made is written through `reason` when given: the text the
/// card computation left with setCifCardRefusal, empty when it left none.
/// With a card, `notice` (when given) receives what the card computation
/// left with setCifCardNotice (several structures, the first taken).
/// `warnings` (when given) receives the reader warnings the computation
/// raised (fileutil::listing_warning), as cardWarningLines gives them; they
/// still reach the user as every warning does, unless `pass` keeps them.
bool readCifCrystalInfo(const QString& path, CifCrystalInfo& info, bool inorganicOnly, int* status = nullptr,
                        QString* reason = nullptr, QString* notice = nullptr, QStringList* warnings = nullptr,
                        CardWarnings pass = CardWarnings::PassOn);

/// The warnings raised while the card of `path` was computed, joined by
/// line feeds, as lines: blank lines dropped, the file's path in front of a
/// line left out.
QStringList cardWarningLines(const QString& path, const QByteArray& joined);

/// Called by a card function that made no card: why, in words.
void setCifCardRefusal(const QString& reason);
/// Called by a card function that made a card the user should know more
/// of: what, in words.
void setCifCardNotice(const QString& notice);

/// Text of a fixed byte buffer up to its first NUL, trimmed; UTF-8 when the
/// bytes are valid UTF-8, Latin-1 otherwise.
QString cardText(const char* buffer, int capacity);

/// Installs the computing core's card computation; false when this build
/// has none (CIF builds then refuse to start).  The core's chemical tables
/// must be loaded before the first card.
bool installCoreCardFunction();
