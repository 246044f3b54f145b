#include "app/shell/corebridge.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "app/shell/datafolder.hpp"

#include "bridge/velmo_core.h"

namespace {

std::int32_t length(const std::string& s) { return std::int32_t(s.size()); }

// The core through its call interface.  The console runs the core without
// a window, so none of its callbacks is made.
class BridgeCore final : public PatternCore {
public:
    int startupLoad(const std::string& patternPath, const std::string& dataFolder) override {
        const RunFlags flags{1, 0, 0, -1.0f};
        std::int32_t status = 0;
        startup_load(&flags, patternPath.data(), length(patternPath), dataFolder.data(), length(dataFolder),
                     &status);
        // The listing is named once the pattern has been read: a file that
        // is refused leaves none.
        if (status == 0 && !patternPath.empty()) nameListingFor(QByteArray::fromStdString(patternPath));
        return status;
    }
    void subtractBackground() override {
        if (pattern_count() > 0) subtract_background();
    }
    void runPeakSearch() override {
        if (pattern_count() > 0) run_peak_search();
    }
    int peakCount() override { return peak_count(); }
    double getSearchPeaks(float* d, float* dTolerance, float* twoTheta, float* intensity, float* fwhm,
                          double twoThetaTolerance) override {
        double wavelength = 0;
        get_search_peaks(d, dTolerance, twoTheta, intensity, fwhm, &wavelength, twoThetaTolerance);
        return wavelength;
    }
    double autoTwoThetaTolerance() override { return auto_twotheta_tolerance(); }
    // A copy of the pattern the view points into.  A copy equal to the one
    // held is dropped, so that a view handed out before (to a search that is
    // still scoring) stays valid while the pattern stays the same.
    fommod::PatternView currentPattern() override {
        std::int32_t n = 0, nb = 0, nw = 0;
        if (pattern_count() > 0) get_dataset_sizes(&n, &nb, &nw);
        if (n <= 0) return {};
        Pattern copy;
        copy.twoTheta.resize(std::size_t(n));
        copy.intensity.resize(std::size_t(n));
        get_dataset_arrays(copy.twoTheta.data(), copy.intensity.data(), nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0, nullptr);
        get_active_range(&copy.first, &copy.last);
        if (!(copy == pattern_)) pattern_ = std::move(copy);
        return {pattern_.first, pattern_.last, pattern_.twoTheta.data(), pattern_.intensity.data(), n};
    }

private:
    struct Pattern {
        float first = 0, last = 0;
        std::vector<float> twoTheta, intensity;
        bool operator==(const Pattern&) const = default;
    };
    Pattern pattern_;
};

}  // namespace

PatternCore* bridgePatternCore() {
    static BridgeCore core;
    return &core;
}

QString defaultWavelengthNote() {
    return QStringLiteral("velmo: the file holds no wavelength that velmo reads; it is read with Cu Kα1 (%1 Å).")
        .arg(QString::number(default_wavelength()));
}

bool initChemicalTables(const QString& dataFolder) {
    const QByteArray folder = dataFolder.toLocal8Bit();
    std::int32_t status = 0;
    init_chemical_tables(folder.constData(), std::int32_t(folder.size()), &status);
    return status == 0;
}

namespace {

bool isSymLink(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A regular file (not a link) that is there and cannot be written.
bool unwritableFile(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), W_OK) != 0;
}

}  // namespace

QByteArray listingPathFor(const QByteArray& patternPath) {
    QByteArray path = patternPath;
    if (!path.startsWith('/')) path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash), name = path.mid(slash + 1);
    // The name up to its first "."; the dots that start a hidden file's
    // name belong to it (".scan.xy" gives ".scan").
    qsizetype lead = 0;
    while (lead < name.size() && name[lead] == '.') ++lead;
    const qsizetype dot = name.indexOf('.', lead);
    const QByteArray base = folder + '/' + (dot < 0 ? name : name.left(dot));
    QByteArray listing = base + ".out";
    // A listing that is there but may not be written gives way to a free
    // name beside it; a link stays what it is, and the core refuses it.
    if (!isSymLink(listing) && unwritableFile(listing)) {
        for (int n = 1;; ++n) {
            QByteArray candidate = base + '(' + QByteArray::number(n) + ").out";
            struct stat st {};
            if (::lstat(candidate.constData(), &st) != 0 || (S_ISREG(st.st_mode) && !unwritableFile(candidate))) {
                listing = candidate;
                break;
            }
        }
    }
    return listing;
}

bool nameListingFor(const QByteArray& patternPath) {
    const QByteArray listing = listingPathFor(patternPath);
    std::int32_t status = 0;
    name_listing_file(listing.constData(), std::int32_t(listing.size()), patternPath.constData(),
                      std::int32_t(patternPath.size()), &status);
    return status == 0;
}
