// A small project's pattern and peaks, shared by the tests of the project
// document and of its reader.
#pragma once

#include "app/shell/projectfile.hpp"

namespace projectsamples {

/// Three points with a background, two wavelengths of copper.
inline ProjectPattern pattern() {
    ProjectPattern p;
    p.x = {10.0f, 10.02f, 10.04f};
    p.y = {100.5f, 120.25f, 90.0f};
    p.yb = {10.0f, 11.0f, 12.0f};
    p.wave = {1.5406f, 1.5444f};
    p.ratio = {1.0f, 0.5f};
    p.hasBack = true;
    return p;
}

/// Two peaks of silicon at Cu K-alpha1, their working intensities as read.
inline ObservedPeakSet peaks() {
    ObservedPeakSet s;
    s.wavelength = 1.5406;
    s.twoTheta = {28.44, 47.30};
    s.dValues = {3.1357, 1.9202};
    s.dTolerances = {0.01, 0.004};
    s.intensities = {1000, 550};
    s.workingIntensities = s.intensities;
    s.fwhm = {0.1, 0.12};
    s.valid = true;
    return s;
}

}  // namespace projectsamples
