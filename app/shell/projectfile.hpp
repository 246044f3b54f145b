// The project file (".vlp"): one JSON document holding the current
// pattern, the observed peaks, the result cards and the accepted phases.
// Reading checks the whole document before anything of it is used, so a
// damaged or hostile file changes nothing.
#pragma once

#include "app/search/cardtype.hpp"
#include "app/shell/filesafety.hpp"
#include "bridge/velmo_core.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

/// What the background curve is made from: the settings of the background
/// dialog and the anchor points (rising 2θ), so that the curve can be
/// computed again after the pattern changes (Kα2 stripping, a range).
struct ProjectBackgroundSource {
    BackgroundDialogRecord settings{};
    QList<float> x, y;  // anchor points
};

/// The pattern as the core hands it over and takes it back.
struct ProjectPattern {
    QList<float> x, y, yb, wave, ratio;
    bool hasBack = false;
    bool backSubtracted = false;
    bool kalpha2Stripped = false;  // "kalpha2_stripped": the Kα2 part is already taken out
    int radtype = VELMO_RADTYPE_XRAY;
    QString filename;
    std::optional<ProjectBackgroundSource> backgroundSource;  // "background_settings", "background_points"
};

/// One peak of the list the user sees in the peak table (found, added or
/// edited by hand), as the core holds it.
struct ProjectPeak {
    double twoTheta = 0;  // degrees
    double d = 0;         // Å
    double intensity = 0;
    double fwhm = 0;      // degrees
};

struct ProjectContents {
    std::optional<ProjectPattern> pattern;       // "diffraction_data"
    std::optional<ObservedPeakSet> peaks;        // "peaks": the set the search scores against
    std::optional<QList<ProjectPeak>> peakList;  // "peak_list": the whole peak table
    std::optional<QList<CardType>> results;      // "results"
    std::optional<QList<CardType>> phases;       // "phases"
    std::optional<PeakSearchParameters> peakSearch;  // "peak_search": the conditions of the next search
    QList<double> weightPercents;                // written with the phases only
};

QList<double> jsonArrayToDoubles(const QJsonArray& array);
QList<float> jsonArrayToFloats(const QJsonArray& array);

QJsonObject cardToJson(const CardType& card);
/// A card with its 2θ positions for wavelength λ (Å).
CardType cardFromJson(const QJsonObject& object, double wavelength);

/// The document, keys as the format names them; sections without content
/// are left out.
QJsonObject projectToJson(const ProjectContents& contents, const QDateTime& created);

/// Reads a whole document.  False, with the reason in error, when the text
/// is not a project: not JSON, not an object, no version 1, a section or
/// value of the wrong type, arrays whose lengths do not agree, or more
/// values than a project can sensibly hold; a key given twice in one
/// object; UTF-16 text or a zero byte.
bool projectFromJson(const QByteArray& text, ProjectContents& contents, QString& error);

/// The project is written through the shell's one safe writer.
using filesafety::writeFileSafely;
