// The report of a measured mixture, as a user makes it: a database built
// from the bundled CIF files, the anatase + zincite pattern searched, the
// two best cards accepted, the weight fractions from the RIR values, the
// report written as HTML and printed to PDF.  The files stay in the build
// tree for a look.
#include "app/dbbuild/cifcrystalinfo.hpp"
#include "app/dbbuild/dbbuilder.hpp"
#include "app/results/dbresultswidget.hpp"
#include "app/results/peakcomparewidget.hpp"
#include "app/results/quantities.hpp"
#include "app/results/quantwidget.hpp"
#include "app/results/reportwidget.hpp"
#include "app/search/appstate.hpp"
#include "app/search/searchsteps.hpp"
#include "app/search/patterncore.hpp"
#include "app/search/querybuilder.hpp"
#include "app/search/searchoptions.hpp"
#include "app/shell/corebridge.hpp"
#include "app/shell/guicallbacks.hpp"
#include "app/text/numbertext.hpp"
#include "bridge/velmo_core.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QItemSelectionModel>
#include <QTableView>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

namespace {

int pdfPages(const QByteArray& pdf) {
    return int(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page(?![s\\w])")));
}

TEST(MixtureReport, AnataseAndZinciteFromSearchToPrintedReport) {
    QTemporaryDir dbDir;
    const QString base = dbDir.filePath("reference");
    ASSERT_TRUE(initChemicalTables(VELMO_DATA_DIR));
    if (!installCoreCardFunction()) GTEST_SKIP() << "this build computes no cards from CIF files";
    CifBuildCounts counts;
    ASSERT_TRUE(buildCifDatabase(base, VELMO_SOURCE_DIR "/samples/cif", false, false, {}, &counts));
    ASSERT_GT(counts.ok, 60);

    // The program's core for this test; whatever was installed before comes
    // back at its end, however it ends, for the tests after it.
    struct Restore {
        PatternCore* before = patternCore();
        ~Restore() { setPatternCore(before); }
    } restore;
    PatternCore* core = bridgePatternCore();
    setPatternCore(core);
    // A copy: the core's listing goes beside the pattern it opens.
    QTemporaryDir copies;
    const QString pattern = copies.filePath("TiO2_0p4009-ZnO_0p6010--2min.xrdml");
    ASSERT_TRUE(QFile::copy(VELMO_SOURCE_DIR "/samples/patterns/TiO2_0p4009-ZnO_0p6010--2min.xrdml", pattern));
    ASSERT_EQ(core->startupLoad(QFile::encodeName(pattern).toStdString(), VELMO_DATA_DIR), 0);
    // the program's search options, residual searching off
    QSettings().remove("SearchOptions");
    QSettings().setValue("SearchOptions/residualSearching", false);
    ASSERT_GT(preparePattern(), 0);
    ASSERT_GT(passObservedPeaks(), 0);
    AppState::setDatabases({DatabaseEntry{true, "reference", -1, "COD", base}});
    ASSERT_TRUE(AppState::dbManager().isOpen());
    DbQueryBuilder builder;
    fillQueryFromOptions(builder, AppState::observedPeaks());
    builder.buildQueries();
    QList<CardType> found;
    workSearch(AppState::dbManager()).makeQueryStrongest(builder, found, {});
    orderBestFirst(found);
    rankAndCut(found, SearchOptionSettings::maxEntries());
    ASSERT_GE(found.size(), 2);

    // the views, wired as the main window wires them
    DbResultsWidget results;
    PeakCompareWidget compare;
    QuantWidget quant;
    ReportWidget report;
    setPatternReportSource(corePatternReportInfo);
    const ObservedPeakSet measured = AppState::observedPeaks();
    compare.setObservedPeaks(measured);
    QObject::connect(&results, &DbResultsWidget::cardDataSelected, &compare, [&](const CardType& c) {
        compare.setCurrentCard(c, c.id(), SearchOptionSettings::delta2theta());
    });
    QObject::connect(&results, &DbResultsWidget::phaseAccepted, &quant, [&](const CardType& c) {
        quant.addPhase(c);
        compare.addPhase(c);
        report.setQuantitativeResults(quant.phases(), quant.weightPercents());
    });

    // the two best cards accepted together; the rest stays listed
    results.setResults(found);
    QItemSelectionModel* selection = results.table()->selectionModel();
    for (int row : {0, 1})
        selection->select(results.table()->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    results.acceptSelectedCards();
    EXPECT_EQ(results.allCards().size(), found.size() - 2);
    QStringList ids;
    for (const CardType& c : quant.phases()) ids << c.id();
    ids.sort();
    ASSERT_EQ(ids, QStringList({"9008877", "9009086"}));  // zincite, anatase

    // the fractions shown are the ones the acceptance run checks, and near
    // the weighed 40.09 : 60.10
    const QList<double> shown = quant.weightPercents(), expected = rirWeightPercentages(quant.phases());
    ASSERT_EQ(shown.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(shown[i], expected[i]);
        const double weighed = quant.phases()[i].id() == "9009086" ? 40.01 : 59.99;
        EXPECT_NEAR(shown[i], weighed, 25.0) << quant.phases()[i].id().toStdString();
    }

    // The conditions in force, as the main window hands them to the report.
    PeakSearchDialogRecord record{};
    get_peak_search_conditions(&record);
    ASSERT_LT(record.min_twotheta, record.max_twotheta);
    report.setPeakSearchConditions(peakSearchConditions(record));
    report.setRestraints(false, {});
    report.setSearchResults(measured, results.allCards(), 100);
    const QString html = report.html();
    EXPECT_TRUE(html.contains("Filename</td><td><b>TiO2_0p4009-ZnO_0p6010--2min.xrdml</b>"));
    EXPECT_TRUE(html.contains("Radiation Wavelength</td><td><b>Cu: 1.5405"));
    EXPECT_TRUE(html.contains("Background subtr.</td><td><b>Yes</b>"));
    EXPECT_TRUE(html.contains("<h3>Quantitative Analysis</h3>"));
    EXPECT_TRUE(html.contains(QString("Search range</td><td><b>%1&deg; to %2&deg;</b>")
                                  .arg(record.min_twotheta, 0, 'f', 2)
                                  .arg(record.max_twotheta, 0, 'f', 2)));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(html.contains(numbertext::fixed(shown[i], 2) + "%</td></tr>")) << i;
    EXPECT_EQ(html.count("<tr><td align='right'>"), measured.size() + std::min<int>(100, results.allCards().size()));

    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = folder.path() + "/";
    QFile htmlFile(out + "mixture_report.html");
    ASSERT_TRUE(htmlFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    htmlFile.write(html.toUtf8());
    htmlFile.close();

    const QString pdfPath = out + "mixture_report.pdf";
    QFile::remove(pdfPath);
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        report.print(&printer);
    }
    QFile pdf(pdfPath);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GE(pdfPages(bytes), 2);

    // The report keeps reading the core's header, as the program's own
    // callbacks have it read.
    AppState::setDatabases({});
}

}  // namespace
