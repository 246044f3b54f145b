// The standing search options of the settings group "SearchOptions".  Every
// getter reads the settings store afresh; the options dialog writes them.
// A dialog class can expose these by deriving from SearchOptionSettings.
// A stored number that is not usable (not a number, outside the dialog's
// range) gives the default and one warning line naming the key.
#pragma once

class SearchOptionSettings {
public:
    static double minFom();
    static double weight2thetaD();
    static double weightIntensity();
    static double weightPhases();
    /// The core's automatic tolerance while "delta2thetaAuto" is on.
    static double delta2theta();
    static bool residualSearching();
    static bool checkStrongest();
    static bool checkDeleted();
    /// A stored value that is not a positive whole number counts as 3000.
    static int maxEntries();
    /// True when the three weights add up to more than 0 (a search with all
    /// weights 0 has no figure of merit).
    static bool weightsUsable();
};
