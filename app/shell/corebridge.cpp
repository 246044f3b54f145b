#include "app/shell/corebridge.hpp"

#include "core/pattern/figure_of_merit.hpp"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include "app/shell/datafolder.hpp"

#include "bridge/bridge.hpp"
#include "bridge/velmo_core.h"
#include "core/pattern/dataset.hpp"

namespace {

std::int32_t length(const std::string& s) { return std::int32_t(s.size()); }

// The core through its call interface.  The console runs the core without
// a window, so none of its callbacks is made.
class BridgeCore final : public PatternCore {
public:
    int startupLoad(const std::string& patternPath, const std::string& dataFolder) override {
        const RunFlags flags{1, 0, 0, -1.0f};
        if (!patternPath.empty()) nameListingFor(QString::fromLocal8Bit(patternPath));
        std::int32_t status = 0;
        startup_load(&flags, patternPath.data(), length(patternPath), dataFolder.data(), length(dataFolder),
                     &status);
        return status;
    }
    void subtractBackground() override {
        if (datasetmod::current_dataset()) subtract_background();
    }
    void runPeakSearch() override {
        if (datasetmod::current_dataset()) run_peak_search();
    }
    int peakCount() override { return peak_count(); }
    double getSearchPeaks(float* d, float* dTolerance, float* twoTheta, float* intensity, float* fwhm,
                          double twoThetaTolerance) override {
        double wavelength = 0;
        get_search_peaks(d, dTolerance, twoTheta, intensity, fwhm, &wavelength, twoThetaTolerance);
        return wavelength;
    }
    double autoTwoThetaTolerance() override { return auto_twotheta_tolerance(); }
    fommod::PatternView currentPattern() override {
        const datasetmod::DATASET_TYPE* p = datasetmod::current_dataset();
        if (!p || p->twotheta.empty()) return {};
        const int n = int(std::min(p->twotheta.size(), p->intensity.size()));
        return {datasetmod::dataset_first_2theta(*p), datasetmod::dataset_last_2theta(*p), p->twotheta.data(),
                p->intensity.data(), n};
    }
};

}  // namespace

PatternCore* bridgePatternCore() {
    static BridgeCore core;
    return &core;
}

bool initChemicalTables(const QString& dataFolder) {
    const QByteArray folder = dataFolder.toLocal8Bit();
    std::int32_t status = 0;
    init_chemical_tables(folder.constData(), std::int32_t(folder.size()), &status);
    return status == 0;
}

QString listingPathFor(const QString& patternPath) {
    const QFileInfo pattern(patternPath);
    QString listing = QDir::toNativeSeparators(pattern.absolutePath() + "/" + pattern.fileName().section('.', 0, 0) +
                                               ".out");
    makeWritableFileName(listing);
    return listing;
}

bool nameListingFor(const QString& patternPath) {
    const QByteArray listing = listingPathFor(patternPath).toLocal8Bit();
    const QByteArray data = QDir::toNativeSeparators(patternPath).toLocal8Bit();
    std::int32_t status = 0;
    name_listing_file(listing.constData(), std::int32_t(listing.size()), data.constData(), std::int32_t(data.size()),
                      &status);
    return status == 0;
}
