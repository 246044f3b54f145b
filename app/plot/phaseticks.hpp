// Reflection tick rows below the pattern and card stick patterns over it.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "bridge/velmo_core.h"

/// One reflection of a tick row; the position is always 2θ in degrees.
struct ReflectionItem {
    int h = 0, k = 0, l = 0;
    double position = 0;
};

/// One row of reflection ticks: a phase of the computing core (empty card
/// id) or an accepted card.
struct PhaseTicks {
    QList<ReflectionItem> reflections;
    int visible = 1;
    float wavelength = 0;
    QString cardId;
};

/// One card drawn over the pattern as sticks.
struct CardPlotData {
    QString label;                    // card id; the graph's name
    QColor color;
    QList<double> twoTheta;           // degrees
    QList<double> dValues;            // Å
    QList<double> scaledIntensities;
    bool hasScale = false;
    double wavelength = default_wavelength();  // Å
};

/// Places the card's lines at their 2θ for the wavelength (Å), which the
/// card then holds: every line some 2θ reaches there keeps its d and its
/// intensity beside that 2θ, in the order given; the others are left out.
void placeCardLines(CardPlotData& card, const QList<double>& dValues, const QList<double>& intensities,
                    double wavelength);

/// Index of the reflection of the row nearest to x (2θ); the later one on a
/// tie; -1 for a row without reflections.
int findNearestReflection(const PhaseTicks& row, double x);
/// Last index on the low side of x in a list sorted either way; -1 before
/// the first; false for an empty list.
bool findBracketIndex(const QList<double>& values, double x, int& index);
/// Index of the value nearest to x (the later one on a tie); -1 when empty.
int findNearestIndex(const QList<double>& values, double x);
