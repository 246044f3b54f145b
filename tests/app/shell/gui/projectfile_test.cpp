// The project document: what is written, what is read back, and which
// documents are refused before anything of them is used.
#include "app/shell/projectfile.hpp"
#include "tests/app/shell/gui/project_samples.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CardType card(const QString& id, bool scored) {
    CardType c;
    c.setId(id);
    c.setName("Silicon <b>");
    c.setMineral("silicon");
    c.setFormula("Si");
    c.setQuality("C");
    c.setRir("4.7");
    c.setSpaceGroup("F d -3 m");
    c.setDValues({3.1355, 1.9201, 1.6375, 0.60}, 1.54056);  // the last line has no 2θ
    c.setIntensities({100, 55, 30, 5});
    if (scored) {
        c.setFom(0.81);
        c.setFomPeakPos(0.7);
        c.setFomIntensity(0.6);
        c.setScale(2.5);
    }
    return c;
}

ProjectContents sample() {
    ProjectContents c;
    ProjectPattern p = projectsamples::pattern();
    p.backSubtracted = true;
    p.radtype = 0;
    p.filename = "/data/scan.xrdml";
    c.pattern = p;
    ObservedPeakSet s = projectsamples::peaks();
    s.workingIntensities = {1000, 0};  // lowered by a residual search
    c.peaks = s;
    c.results = QList<CardType>{card("9008566", true), card("5000035", false)};
    c.phases = QList<CardType>{card("9009086", true)};
    c.weightPercents = {100};
    return c;
}

QByteArray text(const QJsonObject& o) { return QJsonDocument(o).toJson(); }

void expectSameCard(const CardType& a, const CardType& b) {
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.mineral(), b.mineral());
    EXPECT_EQ(a.formula(), b.formula());
    EXPECT_EQ(a.quality(), b.quality());
    EXPECT_EQ(a.rir(), b.rir());
    EXPECT_EQ(a.spaceGroup(), b.spaceGroup());
    EXPECT_EQ(a.isFomCalculated(), b.isFomCalculated());
    EXPECT_DOUBLE_EQ(a.fom(), b.fom());
    EXPECT_DOUBLE_EQ(a.fomPeakPos(), b.fomPeakPos());
    EXPECT_DOUBLE_EQ(a.fomIntensity(), b.fomIntensity());
    EXPECT_DOUBLE_EQ(a.scale(), b.scale());
    EXPECT_EQ(a.dValues(), b.dValues());
    EXPECT_EQ(a.intensities(), b.intensities());
    EXPECT_EQ(a.twoThetaValues(), b.twoThetaValues());
}

TEST(ProjectDocument, RoundTripKeepsEveryField) {
    const ProjectContents in = sample();
    const QJsonObject doc = projectToJson(in, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(doc.value("version").toInt(), 1);
    EXPECT_EQ(doc.value("created").toString(), "2026-01-02T03:04:05");
    for (const char* key : {"diffraction_data", "peaks", "results", "phases"}) EXPECT_TRUE(doc.contains(key)) << key;

    ProjectContents out;
    QString error;
    ASSERT_TRUE(projectFromJson(text(doc), out, error)) << error.toStdString();
    ASSERT_TRUE(out.pattern && out.peaks && out.results && out.phases);
    EXPECT_EQ(out.pattern->x, in.pattern->x);
    EXPECT_EQ(out.pattern->y, in.pattern->y);
    EXPECT_EQ(out.pattern->yb, in.pattern->yb);
    EXPECT_EQ(out.pattern->wave, in.pattern->wave);
    EXPECT_EQ(out.pattern->ratio, in.pattern->ratio);
    EXPECT_TRUE(out.pattern->hasBack);
    EXPECT_TRUE(out.pattern->backSubtracted);
    EXPECT_EQ(out.pattern->filename, in.pattern->filename);
    // the peaks come back with their delivered intensities as working ones
    EXPECT_EQ(out.peaks->twoTheta, in.peaks->twoTheta);
    EXPECT_EQ(out.peaks->dValues, in.peaks->dValues);
    EXPECT_EQ(out.peaks->dTolerances, in.peaks->dTolerances);
    EXPECT_EQ(out.peaks->intensities, in.peaks->intensities);
    EXPECT_EQ(out.peaks->workingIntensities, in.peaks->intensities);
    EXPECT_EQ(out.peaks->fwhm, in.peaks->fwhm);
    EXPECT_DOUBLE_EQ(out.peaks->wavelength, 1.5406);
    ASSERT_EQ(out.results->size(), 2);
    // 2θ follow from the pattern's first wavelength as the core holds it,
    // not from the peaks' (1.5406 to the last digit)
    CardType expected = card("9008566", true);
    expected.setDValues(expected.dValues(), double(1.5406f));
    expectSameCard((*out.results)[0], expected);
    EXPECT_FALSE((*out.results)[1].isFomCalculated());
    EXPECT_EQ((*out.results)[1].scale(), 0);
    ASSERT_EQ(out.phases->size(), 1);
    EXPECT_EQ((*out.phases)[0].id(), "9009086");
    EXPECT_DOUBLE_EQ(doc.value("phases").toArray()[0].toObject().value("weight_percent").toDouble(), 100);
}

// A pattern whose peak search found nothing saves no peaks: the cards' 2θ
// come from the pattern's own wavelength (Co here), not the default Cu.
TEST(ProjectDocument, CardsOfAPatternWithoutPeaksStandAtThePatternsWavelength) {
    ProjectContents in = sample();
    in.pattern->wave = {1.789f};
    in.pattern->ratio = {1.0f};
    in.peaks.reset();
    ProjectContents out;
    QString error;
    ASSERT_TRUE(projectFromJson(text(projectToJson(in, QDateTime::currentDateTime())), out, error))
        << error.toStdString();
    ASSERT_TRUE(out.results && out.phases && !out.peaks);
    for (const CardType& c : {(*out.results)[0], (*out.phases)[0]}) {
        CardType expected = c;
        expected.setDValues(c.dValues(), double(1.789f));
        EXPECT_EQ(c.twoThetaValues(), expected.twoThetaValues()) << c.id().toStdString();
        ASSERT_FALSE(c.twoThetaValues().isEmpty());
        EXPECT_NEAR(c.twoThetaValues()[0], 33.151, 0.001);  // 3.1355 Å at Co Kα1
    }
}

TEST(ProjectDocument, EmptyWorkWritesOnlyVersionAndDate) {
    ProjectContents empty;
    empty.peaks = ObservedPeakSet();
    empty.results = QList<CardType>();
    const QJsonObject doc = projectToJson(empty, QDateTime::currentDateTime());
    EXPECT_EQ(doc.keys(), (QStringList{"created", "version"}));
    ProjectContents out;
    QString error;
    ASSERT_TRUE(projectFromJson(text(doc), out, error));
    EXPECT_FALSE(out.pattern || out.peaks || out.results || out.phases);
}

TEST(ProjectDocument, PatternWithoutBackgroundOrWavelengthsLeavesTheirKeysOut) {
    ProjectContents c = sample();
    c.pattern->yb.clear();
    c.pattern->wave.clear();
    c.pattern->ratio.clear();
    const QJsonObject d = projectToJson(c, QDateTime::currentDateTime()).value("diffraction_data").toObject();
    EXPECT_FALSE(d.contains("yb") || d.contains("wave") || d.contains("ratio"));
    EXPECT_TRUE(d.contains("x") && d.contains("has_back") && d.contains("filename"));
}

// Every document below is refused as a whole.
TEST(ProjectDocument, RefusesDamagedOrHostileDocuments) {
    const QJsonObject good = projectToJson(sample(), QDateTime::currentDateTime());
    auto edit = [&](auto change) {
        QJsonObject o = good;
        change(o);
        return text(o);
    };
    auto editData = [&](auto change) {
        return edit([&](QJsonObject& o) {
            QJsonObject d = o["diffraction_data"].toObject();
            change(d);
            o["diffraction_data"] = d;
        });
    };
    auto editPeaks = [&](auto change) {
        return edit([&](QJsonObject& o) {
            QJsonObject p = o["peaks"].toObject();
            change(p);
            o["peaks"] = p;
        });
    };
    QJsonArray huge;
    for (int i = 0; i < 100001; ++i) huge.append(1.0);
    struct Case {
        const char* what;
        QByteArray document;
    };
    const Case cases[] = {
        {"not JSON", "{\"version\": 1,"},
        {"not an object", "[1, 2, 3]"},
        {"no version", edit([](QJsonObject& o) { o.remove("version"); })},
        {"another version", edit([](QJsonObject& o) { o["version"] = 7; })},
        {"pattern of the wrong type", edit([](QJsonObject& o) { o["diffraction_data"] = "x"; })},
        {"intensities missing", editData([](QJsonObject& d) { d.remove("y"); })},
        {"fewer intensities than angles", editData([](QJsonObject& d) { d["y"] = QJsonArray{1.0, 2.0}; })},
        {"a text among the angles", editData([](QJsonObject& d) { d["x"] = QJsonArray{1.0, "a", 3.0}; })},
        {"background of another length", editData([](QJsonObject& d) { d["yb"] = QJsonArray{1.0}; })},
        {"fewer ratios than wavelengths", editData([](QJsonObject& d) { d["ratio"] = QJsonArray{1.0}; })},
        {"four wavelengths", editData([](QJsonObject& d) {
             d["wave"] = QJsonArray{1.0, 1.1, 1.2, 1.3};
             d["ratio"] = QJsonArray{1.0, 1.0, 1.0, 1.0};
         })},
        {"flag of the wrong type", editData([](QJsonObject& d) { d["has_back"] = "yes"; })},
        {"peak lists of different lengths", edit([](QJsonObject& o) {
             QJsonObject p = o["peaks"].toObject();
             p["fwhm"] = QJsonArray{0.1};
             o["peaks"] = p;
         })},
        {"too many peaks", edit([&](QJsonObject& o) {
             QJsonObject p = o["peaks"].toObject();
             for (const char* k : {"tth", "d", "delta_d", "intensity", "fwhm"}) p[k] = huge;
             o["peaks"] = p;
         })},
        {"results not an array", edit([](QJsonObject& o) { o["results"] = QJsonObject(); })},
        {"a card that is no object", edit([](QJsonObject& o) { o["results"] = QJsonArray{3}; })},
        {"a card without id", edit([](QJsonObject& o) {
             QJsonArray a = o["results"].toArray();
             QJsonObject c = a[0].toObject();
             c.remove("id");
             a[0] = c;
             o["results"] = a;
         })},
        // Values no pattern reader would take, and peaks no peak search gives.
        {"an infinite angle", editData([](QJsonObject& d) { d["x"] = QJsonArray{10.0, 1e39, 30.0}; })},
        {"an infinite intensity", editData([](QJsonObject& d) { d["y"] = QJsonArray{1.0, 2.0, 1e300}; })},
        {"all angles equal", editData([](QJsonObject& d) { d["x"] = QJsonArray{10.0, 10.0, 10.0}; })},
        {"angles falling", editData([](QJsonObject& d) { d["x"] = QJsonArray{12.0, 11.0, 10.0}; })},
        {"a single point", editData([](QJsonObject& d) {
             d["x"] = QJsonArray{10.0};
             d["y"] = QJsonArray{1.0};
             d.remove("yb");
         })},
        {"2θ beyond 180°", editData([](QJsonObject& d) { d["x"] = QJsonArray{170.0, 180.0, 190.0}; })},
        {"wavelength 0", editData([](QJsonObject& d) { d["wave"] = QJsonArray{0.0, 1.5444}; })},
        {"an infinite background", editData([](QJsonObject& d) { d["yb"] = QJsonArray{1.0, 1e39, 1.0}; })},
        {"a negative ratio", editData([](QJsonObject& d) { d["ratio"] = QJsonArray{1.0, -0.5}; })},
        {"peaks at wavelength 0", editPeaks([](QJsonObject& p) { p["wave"] = 0.0; })},
        {"peaks at a wavelength that is text", editPeaks([](QJsonObject& p) { p["wave"] = "Cu"; })},
        {"a negative d-value", editPeaks([](QJsonObject& p) { p["d"] = QJsonArray{3.1357, -1.9202}; })},
        {"peaks in falling 2θ", editPeaks([](QJsonObject& p) {
             p["tth"] = QJsonArray{47.30, 28.44};
             p["d"] = QJsonArray{1.9202, 3.1357};
         })},
        {"a peak beyond 180°", editPeaks([](QJsonObject& p) { p["tth"] = QJsonArray{28.44, 181.0}; })},
        {"a negative width", editPeaks([](QJsonObject& p) { p["fwhm"] = QJsonArray{0.1, -0.12}; })},
        {"a negative tolerance", editPeaks([](QJsonObject& p) { p["delta_d"] = QJsonArray{0.01, -0.004}; })},
        {"an infinite peak intensity",
         editPeaks([](QJsonObject& p) { p["intensity"] = QJsonArray{12345.0, 550.0}; }).replace("12345", "1e400")},
        {"a card with a d-value of 0", edit([](QJsonObject& o) {
             QJsonArray a = o["results"].toArray();
             QJsonObject c = a[0].toObject();
             c["d"] = QJsonArray{3.1355, 0.0, 1.6375, 0.6};
             a[0] = c;
             o["results"] = a;
         })},
        {"a card with more d-values than intensities", edit([](QJsonObject& o) {
             QJsonArray a = o["phases"].toArray();
             QJsonObject c = a[0].toObject();
             c["intensity"] = QJsonArray{100.0};
             a[0] = c;
             o["phases"] = a;
         })},
    };
    for (const Case& c : cases) {
        ProjectContents out = sample();
        QString error;
        EXPECT_FALSE(projectFromJson(c.document, out, error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(out.results->size(), 2) << c.what << ": the caller's contents were touched";
    }
}

// A section or key the work needs and the file lacks, or one it misspells,
// is named and the file refused: no pattern dropped while its peaks show,
// no scale read as 0, no background flag turned false.  What older builds
// left out (the Kα2 state, the peak list and conditions, the background
// source, the percentages, an unscored card's figures) still opens.
TEST(ProjectDocument, ALostOrMisspeltKeyIsNamedAndWhatOlderBuildsWroteOpens) {
    const QJsonObject good = projectToJson(sample(), QDateTime::currentDateTime());
    ASSERT_TRUE(good["diffraction_data"].toObject()["has_back"].toBool());
    auto edit = [&](auto change) {
        QJsonObject o = good;
        change(o);
        return text(o);
    };
    auto editIn = [&](const char* key, auto change) {
        return edit([&](QJsonObject& o) {
            QJsonObject d = o[key].toObject();
            change(d);
            o[key] = d;
        });
    };
    auto editCard = [&](const char* key, auto change) {
        return edit([&](QJsonObject& o) {
            QJsonArray a = o[key].toArray();
            QJsonObject c = a[0].toObject();
            change(c);
            a[0] = c;
            o[key] = a;
        });
    };
    struct Case {
        const char* what;
        QByteArray document;
        const char* named;
    };
    const Case refused[] = {
        {"a misspelt pattern", edit([](QJsonObject& o) { o["difraction_data"] = o.take("diffraction_data"); }),
         "the document holds \"difraction_data\""},
        {"a misspelt section", edit([](QJsonObject& o) { o["phase"] = o.take("phases"); }), "\"phase\""},
        {"a misspelt pattern key", editIn("diffraction_data", [](QJsonObject& d) { d["yB"] = d.take("yb"); }),
         "\"diffraction_data\" holds \"yB\""},
        {"a misspelt peak key", editIn("peaks", [](QJsonObject& p) { p["tht"] = QJsonArray{1.0}; }),
         "\"peaks\" holds \"tht\""},
        {"a misspelt card key", editCard("results", [](QJsonObject& c) { c["scal"] = c.take("scale"); }),
         "card 1 of \"results\" holds \"scal\""},
        {"a scored phase without fom_calculated",
         editCard("phases", [](QJsonObject& c) { c.remove("fom_calculated"); }),
         "card 1 of \"phases\" has \"fom\" but no \"fom_calculated\""},
        {"a background flag without its curve", editIn("diffraction_data", [](QJsonObject& d) { d.remove("yb"); }),
         "\"has_back\" of \"diffraction_data\" is true"},
    };
    for (const Case& c : refused) {
        ProjectContents out = sample();
        QString error;
        EXPECT_FALSE(projectFromJson(c.document, out, error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << c.what << ": " << error.toStdString();
        EXPECT_EQ(out.results->size(), 2) << c.what;
    }

    // What the writer has left out in every build opens as it always did.
    const QByteArray older = edit([](QJsonObject& o) {
        QJsonObject d = o["diffraction_data"].toObject();
        d.remove("kalpha2_stripped");
        d.remove("yb");
        d["has_back"] = false;
        o["diffraction_data"] = d;
        o.remove("peak_list");
        o.remove("peak_search");
        QJsonArray phases = o["phases"].toArray();
        QJsonObject p = phases[0].toObject();
        p.remove("weight_percent");
        phases[0] = p;
        o["phases"] = phases;
        QJsonArray results = o["results"].toArray();
        QJsonObject bare;  // an unscored card as the fewest keys give it
        bare["id"] = "1";
        bare["d"] = QJsonArray{2.5};
        bare["intensity"] = QJsonArray{100.0};
        results.append(bare);
        o["results"] = results;
    });
    ProjectContents out;
    QString error;
    ASSERT_TRUE(projectFromJson(older, out, error)) << error.toStdString();
    ASSERT_EQ(out.results->size(), 3);
    EXPECT_FALSE(out.results->at(2).isFomCalculated());
    EXPECT_DOUBLE_EQ(out.phases->at(0).scale(), 2.5);
    EXPECT_FALSE(out.pattern->hasBack);
}

// A refusal says where the text stops being JSON, and a radiation kind is
// one of the three the program knows; each of those is kept.
TEST(ProjectDocument, RefusalsSayWhereAndWhatTheRadiationIs) {
    ProjectContents out = sample();
    QString error;
    EXPECT_FALSE(projectFromJson("{\n  \"version\": 1,\n  \"créé\": x\n}\n", out, error));
    EXPECT_TRUE(error.endsWith("at line 3, column 11")) << error.toStdString();

    const QJsonObject good = projectToJson(sample(), QDateTime::currentDateTime());
    auto withRadiation = [&](const QJsonValue& radtype) {
        QJsonObject o = good;
        QJsonObject d = o["diffraction_data"].toObject();
        d["radtype"] = radtype;
        o["diffraction_data"] = d;
        return text(o);
    };
    struct Case { double radtype; const char* shown; };
    for (const Case& c : {Case{-7, "-7"}, Case{1e300, "1e+300"}, Case{1.5, "1.5"}, Case{3, "3"}}) {
        error.clear();
        EXPECT_FALSE(projectFromJson(withRadiation(c.radtype), out, error)) << c.shown;
        EXPECT_TRUE(error.startsWith(QStringLiteral("\"radtype\" of \"diffraction_data\" is %1: the radiation is 0 "
                                                    "(X-rays), 1 (neutrons) or 2 (electrons)").arg(c.shown)))
            << error.toStdString();
    }
    for (int kind : {0, 1, 2}) {
        ProjectContents read;
        ASSERT_TRUE(projectFromJson(withRadiation(kind), read, error)) << error.toStdString();
        EXPECT_EQ(read.pattern->radtype, kind);
    }
}

// A wavelength a project's pattern cannot have is said of the project's
// pattern, in Å: no file was read, and the window writes no "A".
TEST(ProjectDocument, AWavelengthRefusalSpeaksOfTheProjectsPattern) {
    struct Case {
        QList<float> wave;
        const char* says;
    };
    const Case cases[] = {
        {{25.0f}, "the wavelength 25 \u00C5 of the project's pattern is outside 0.01 to 20 \u00C5"},
        {{1.5406f, 0.005f}, "the wavelength 0.005 \u00C5 of the project's pattern is outside 0.01 to 20 \u00C5"},
        {{1.5406f, 1.7f}, "the project's pattern: The second wavelength 1.7 \u00C5 is no K-alpha2 of the first, "
                          "1.5406 \u00C5: it is 0.159 \u00C5 longer"},
    };
    for (const Case& c : cases) {
        ProjectContents in = sample();
        in.pattern->wave = c.wave;
        in.pattern->ratio = QList<float>(c.wave.size(), 0.5f);
        ProjectContents out;
        QString error;
        EXPECT_FALSE(projectFromJson(text(projectToJson(in, QDateTime::currentDateTime())), out, error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says))) << error.toStdString();
        EXPECT_FALSE(error.contains("the file")) << error.toStdString();
        EXPECT_FALSE(error.contains(" A ") || error.contains(" A:") || error.endsWith(" A")) << error.toStdString();
    }
}

TEST(ProjectDocument, TheKalpha2StateIsKeptAndOlderDocumentsReadWithout) {
    ProjectContents in = sample();
    in.pattern->kalpha2Stripped = true;
    QJsonObject doc = projectToJson(in, QDateTime::currentDateTime());
    ProjectContents out;
    QString error;
    ASSERT_TRUE(projectFromJson(text(doc), out, error)) << error.toStdString();
    EXPECT_TRUE(out.pattern->kalpha2Stripped);
    QJsonObject d = doc["diffraction_data"].toObject();
    d.remove("kalpha2_stripped");
    doc["diffraction_data"] = d;
    ASSERT_TRUE(projectFromJson(text(doc), out, error)) << error.toStdString();
    EXPECT_FALSE(out.pattern->kalpha2Stripped);
}

// What the background was made from and the conditions of the peak search
// come back as written; documents written without them read as before.
TEST(ProjectDocument, TheBackgroundSourceAndTheSearchConditionsAreKept) {
    ProjectContents in = sample();
    ProjectBackgroundSource source;
    source.settings.type = VELMO_BACKGROUND_TYPE_SPLINE;
    source.settings.automatic = 0;
    source.settings.coefficients = 12;
    source.settings.iterations = 7;
    source.settings.half_window = 40;
    source.settings.range_min = 10.0;
    source.settings.range_max = 10.04;
    source.x = {10.0f, 10.04f};
    source.y = {9.5f, 12.25f};
    in.pattern->backgroundSource = source;
    in.peakSearch = PeakSearchParameters{0.1f, 2.5f, 0.2f, 6, 9, -1, -1, 12.5f, -1.0f, 0};
    QJsonObject doc = projectToJson(in, QDateTime::currentDateTime());
    ProjectContents out;
    QString error;
    ASSERT_TRUE(projectFromJson(text(doc), out, error)) << error.toStdString();
    ASSERT_TRUE(out.pattern->backgroundSource && out.peakSearch);
    const BackgroundDialogRecord& b = out.pattern->backgroundSource->settings;
    EXPECT_EQ(b.type, 3);
    EXPECT_EQ(b.automatic, 0);
    EXPECT_EQ(b.coefficients, 12);
    EXPECT_EQ(b.iterations, 7);
    EXPECT_EQ(b.half_window, 40);
    EXPECT_DOUBLE_EQ(b.range_max, 10.04);
    EXPECT_EQ(out.pattern->backgroundSource->x, source.x);
    EXPECT_EQ(out.pattern->backgroundSource->y, source.y);
    EXPECT_EQ(out.peakSearch->half_window, 6);
    EXPECT_EQ(out.peakSearch->intensity_percent, 2.5f);
    EXPECT_EQ(out.peakSearch->min_twotheta, 12.5f);
    EXPECT_EQ(out.peakSearch->auto_window, 0);

    // Values no background or search is made with, or beyond what the
    // dialogs and the search set, are refused by name and bound, the value
    // as written.
    struct Bad {
        const char* section;
        const char* key;
        QJsonValue value;
        const char* says;
    };
    const Bad bad[] = {
        {"background_settings", "type", 9, "\"type\" of \"background_settings\" is 9"},
        {"background_settings", "coefficients", 2.5, "\"coefficients\" of \"background_settings\" is 2.5"},
        {"peak_search", "intensity_percent", 150, "\"intensity_percent\" of \"peak_search\" is 150"},
        {"peak_search", "half_window", 0, "\"half_window\" of \"peak_search\" is 0"},
        {"background_settings", "iterations", 100000,
         "\"iterations\" of \"background_settings\" is 100000, not a whole number from 0 to 1000"},
        {"background_settings", "half_window", 1001,
         "\"half_window\" of \"background_settings\" is 1001, not a whole number from 0 to 1000"},
        {"background_settings", "coefficients", 5.0000000001,
         "\"coefficients\" of \"background_settings\" is 5.0000000001, not a whole number from 0 to 36"},
        {"peak_search", "half_window", 1000000,
         "\"half_window\" of \"peak_search\" is 1000000, not a whole number from 2 to 100"},
        {"peak_search", "half_window", 1, "\"half_window\" of \"peak_search\" is 1, not a whole number from 2 to 100"},
        {"peak_search", "max_poly_order", 5, "\"max_poly_order\" of \"peak_search\" is 5, not 9"},
    };
    for (const Bad& c : bad) {
        QJsonObject broken = doc;
        if (QString(c.section) == "peak_search") {
            QJsonObject o = broken["peak_search"].toObject();
            o[c.key] = c.value;
            broken["peak_search"] = o;
        } else {
            QJsonObject d = broken["diffraction_data"].toObject();
            QJsonObject o = d[c.section].toObject();
            o[c.key] = c.value;
            d[c.section] = o;
            broken["diffraction_data"] = d;
        }
        EXPECT_FALSE(projectFromJson(text(broken), out, error)) << c.key;
        EXPECT_TRUE(error.startsWith(c.says)) << error.toStdString();
    }
    // The bounds themselves are taken.  A spline (type 3) has no count of
    // coefficients and was saved with 0: it takes the count of a new
    // pattern; a fitted type needs one.
    for (const auto& [type, coefficients, taken] : {std::tuple{3, 0, true}, std::tuple{0, 0, false}}) {
        QJsonObject edge = doc;
        QJsonObject d = edge["diffraction_data"].toObject();
        QJsonObject o = d["background_settings"].toObject();
        o["type"] = type;
        o["coefficients"] = coefficients;
        o["iterations"] = 1000;
        o["half_window"] = 1000;
        d["background_settings"] = o;
        edge["diffraction_data"] = d;
        QJsonObject q = edge["peak_search"].toObject();
        q["half_window"] = 100;
        edge["peak_search"] = q;
        EXPECT_EQ(projectFromJson(text(edge), out, error), taken) << type << ": " << error.toStdString();
        if (taken) {
            EXPECT_EQ(out.pattern->backgroundSource->settings.coefficients, 6);
        } else {
            EXPECT_EQ(error, "\"coefficients\" of \"background_settings\" is 0, not a whole number from 1 to 36");
        }
    }
    QJsonObject d = doc["diffraction_data"].toObject();
    QJsonObject points = d["background_points"].toObject();
    points["x"] = QJsonArray{10.04, 10.0};
    d["background_points"] = points;
    QJsonObject falling = doc;
    falling["diffraction_data"] = d;
    EXPECT_FALSE(projectFromJson(text(falling), out, error));
    EXPECT_TRUE(error.contains("not in rising order")) << error.toStdString();

    d = doc["diffraction_data"].toObject();
    d.remove("background_settings");
    d.remove("background_points");
    doc["diffraction_data"] = d;
    doc.remove("peak_search");
    ASSERT_TRUE(projectFromJson(text(doc), out, error)) << error.toStdString();
    EXPECT_FALSE(out.pattern->backgroundSource);
    EXPECT_FALSE(out.peakSearch);
}

// JSON lets an object name a key twice and the parser keeps the last
// value: a project that does is refused, naming the key and both values.
TEST(ProjectDocument, AKeyGivenTwiceIsRefusedWithBothValues) {
    struct Case {
        const char* what;
        QByteArray text;
        const char* says;
    };
    const Case cases[] = {
        {"at the top", "{\"version\": 1, \"created\": \"a\", \"created\": \"b\"}",
         "the key \"created\" is given twice at the top level: \"a\" and \"b\""},
        {"in the peaks",
         "{\"version\": 1, \"peaks\": {\"wave\": 1.54056, \"tth\": [], \"d\": [], \"delta_d\": [], "
         "\"intensity\": [], \"fwhm\": [],\n \"wave\": 1.7890}}",
         "the key \"wave\" is given twice in \"peaks\": 1.54056 and 1.7890"},
        {"written with an escape", "{\"version\": 1, \"peaks\": {\"wave\": 1, \"w\\u0061ve\": 2}}",
         "the key \"wave\" is given twice in \"peaks\": 1 and 2"},
        {"in a card", "{\"version\": 1, \"results\": [{\"id\": \"1\"}, {\"id\": \"2\", \"id\": \"3\"}]}",
         "the key \"id\" is given twice in element 2 of \"results\": \"2\" and \"3\""},
        {"an array value", "{\"version\": 1, \"results\": [], \"results\": [1,\n 2]}",
         "the key \"results\" is given twice at the top level: [] and [1, 2]"},
    };
    for (const Case& c : cases) {
        ProjectContents out;
        QString error;
        EXPECT_FALSE(projectFromJson(c.text, out, error)) << c.what;
        EXPECT_EQ(error, c.says) << c.what;
    }
    // The same key in two objects is no fault, nor is a byte-order mark.
    ProjectContents out;
    QString error;
    EXPECT_TRUE(projectFromJson("\xef\xbb\xbf{\"version\": 1, \"results\": [{\"id\": \"1\"}, {\"id\": \"2\"}]}", out, error))
        << error.toStdString();
}

// UTF-16 text and zero bytes are said as what they are.
TEST(ProjectDocument, UTF16TextAndZeroBytesAreNamed) {
    const QString json = "{\"version\": 1}";
    QByteArray little(reinterpret_cast<const char*>(json.utf16()), json.size() * 2), big;
    for (qsizetype i = 0; i < little.size(); i += 2) big += QByteArray() + little[i + 1] + little[i];
    struct Case {
        const char* what;
        QByteArray text;
        const char* says;
    };
    const Case cases[] = {
        {"little-endian with a mark", "\xff\xfe" + little, "the file is UTF-16 text (little-endian)"},
        {"little-endian without", little, "the file is UTF-16 text (little-endian)"},
        {"big-endian with a mark", "\xfe\xff" + big, "the file is UTF-16 text (big-endian)"},
        {"big-endian without", big, "the file is UTF-16 text (big-endian)"},
        {"a zero byte", QByteArray("{\"version\": 1,\n  \"x\": 1\0}", 25),
         "the file holds a zero byte at line 2, column 9"},
    };
    for (const Case& c : cases) {
        ProjectContents out;
        QString error;
        EXPECT_FALSE(projectFromJson(c.text, out, error)) << c.what;
        EXPECT_TRUE(error.startsWith(c.says)) << c.what << ": " << error.toStdString();
    }
}

TEST(ProjectDocument, SafeWriteReplacesOnlyOnSuccess) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.vlp");
    QString error;
    ASSERT_TRUE(writeFileSafely(path, "first", error));
    ASSERT_TRUE(writeFileSafely(path, "second", error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
    EXPECT_FALSE(writeFileSafely(dir.filePath("no/such/folder/b.vlp"), "x", error));
    EXPECT_FALSE(error.isEmpty());
}

// A full disk is named as the system names it.
TEST(ProjectDocument, WriteFailuresSayWhatTheSystemSays) {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    QString error;
    EXPECT_FALSE(filesafety::writeAll(fd, QByteArray(70000, 'x'), error));
    ::close(fd);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_NE(error, "Unknown error");

    // The permissions of a replaced file stay; nothing is left beside it.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.vlp");
    ASSERT_TRUE(writeFileSafely(path, "one", error));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(writeFileSafely(path, "two", error));
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.vlp"});
}

TEST(ProjectDocument, OnlyRegularFilesAreReadOrReplaced) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(filesafety::readFault(fifo, 100), fifo + " is not a regular file");
    EXPECT_EQ(filesafety::readFault("/dev/zero", 100), "/dev/zero is not a regular file");
    EXPECT_EQ(filesafety::readFault(dir.filePath("missing"), 100), "");
    QString error;
    ASSERT_TRUE(writeFileSafely(dir.filePath("big"), QByteArray(300, 'x'), error));
    EXPECT_TRUE(filesafety::readFault(dir.filePath("big"), 100).startsWith(dir.filePath("big") + " is larger than"));
    EXPECT_EQ(filesafety::writeFault(fifo), fifo + " is not a regular file");
    EXPECT_FALSE(writeFileSafely(fifo, "x", error));
    EXPECT_EQ(error, fifo + " is not a regular file");
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
