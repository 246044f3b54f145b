// What the project reader takes and what it refuses: patterns as the
// pattern readers give them, numbers the core can hold, and where a text
// stops being JSON.
#include "app/shell/projectfile.hpp"
#include "tests/app/shell/gui/project_samples.hpp"
#include "tests/app/shell/gui/window_fixture.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

#include <vector>

namespace {

using testwindow::WindowTest;

// A scan that repeats an angle opens from a pattern file; saved as a
// project it must open again, with every point where it was.
TEST_F(WindowTest, AProjectOfAScanThatRepeatsAnAngleReopens) {
    const std::vector<float> x = {10.0f, 10.02f, 10.02f, 10.04f, 10.06f};
    const std::vector<float> y = {100.0f, 120.0f, 125.0f, 90.0f, 80.0f};
    const float wave[] = {1.54056f}, ratio[] = {1.0f};
    int32_t status = 0;
    set_dataset_from_arrays(x.data(), int32_t(x.size()), y.data(), int32_t(y.size()), nullptr, 0, 0, 0, 0, 0.015f,
                            wave, 1, ratio, 1, 0, "scan.xy", 7, &status);
    ASSERT_EQ(status, 0);
    const QString path = tmp.filePath("repeat.vlp");
    ASSERT_TRUE(window->saveProject(path));
    clear_patterns();
    ASSERT_EQ(corePoints(), 0);

    prompts.asked.clear();
    window->loadProject(path);
    for (const auto& q : prompts.asked) ADD_FAILURE() << q.title.toStdString() << ": " << q.text.toStdString();
    ASSERT_EQ(corePoints(), int(x.size()));
    std::vector<float> xs(x.size()), ys(x.size()), yb(1), w(1), r(1);
    uint8_t hasBack = 0, backSub = 0, ka2 = 0;
    float step = 0;
    int32_t radtype = 0;
    get_dataset_arrays(xs.data(), ys.data(), yb.data(), 0, &hasBack, &backSub, &ka2, &step, w.data(), r.data(), 1,
                       &radtype);
    EXPECT_EQ(xs, x);
    EXPECT_EQ(ys, y);
}

ProjectContents contents() {
    ProjectContents c;
    c.pattern = projectsamples::pattern();
    c.peaks = projectsamples::peaks();
    c.peakList = QList<ProjectPeak>{{28.44, 3.1357, 1000, 0.1}, {47.30, 1.9202, 550, 0.12}};
    return c;
}

QByteArray withValue(const char* section, const char* key, double value) {
    QJsonObject doc = projectToJson(contents(), QDateTime::currentDateTime());
    QJsonObject part = doc[section].toObject();
    QJsonArray values = part[key].toArray();
    values[1] = value;
    part[key] = values;
    doc[section] = part;
    return QJsonDocument(doc).toJson();
}

// A number beyond the single-precision range is valid JSON; narrowed for
// the core it would become an infinity, saved as null the next time.
TEST(ProjectReader, NumbersTheCoreCannotHoldAreRefusedWithKeyAndValue) {
    struct Key {
        const char* section;
        const char* key;
    };
    const Key keys[] = {
        {"diffraction_data", "x"},  {"diffraction_data", "y"},     {"diffraction_data", "yb"},
        {"diffraction_data", "wave"}, {"diffraction_data", "ratio"}, {"peaks", "tth"},
        {"peaks", "d"},             {"peaks", "intensity"},        {"peaks", "fwhm"},
        {"peak_list", "tth"},       {"peak_list", "d"},            {"peak_list", "intensity"},
        {"peak_list", "fwhm"},
    };
    struct Value {
        double value;
        const char* shown;
    };
    const Value values[] = {{1e39, "1e+39"}, {1e308, "1e+308"}, {-1e39, "-1e+39"}};
    for (const Key& k : keys) {
        for (const Value& v : values) {
            ProjectContents out;
            QString error;
            EXPECT_FALSE(projectFromJson(withValue(k.section, k.key, v.value), out, error)) << k.section << " " << k.key;
            const QString expected =
                QStringLiteral("value 2 of \"%1\" of \"%2\" is %3, beyond the single-precision range (±3.402823e+38)")
                    .arg(k.key, k.section, v.shown);
            EXPECT_EQ(error, expected);
        }
    }
    // The largest float is still one; the tolerances stay in double.
    ProjectContents out;
    QString error;
    EXPECT_TRUE(projectFromJson(withValue("peak_list", "intensity", 3.4e38), out, error)) << error.toStdString();
    EXPECT_TRUE(projectFromJson(withValue("peaks", "delta_d", 1e39), out, error)) << error.toStdString();
}

// A pattern holds intensities within the bound a pattern file keeps to, its
// background too: beyond it the work would leave the range of the numbers.
TEST(ProjectReader, IntensitiesBeyondThePatternBoundAreRefused) {
    struct Case {
        const char* key;
        double value;
        const char* says;  // empty: taken
    };
    const Case cases[] = {
        {"y", 2e15, "the project's pattern: the intensity of point 2 of the pattern is 2e+15, beyond +-1e+15"},
        {"y", -3e20, "the project's pattern: the intensity of point 2 of the pattern is -3e+20, beyond +-1e+15"},
        {"yb", 2e15, "the project's background: the intensity of point 2 of the pattern is 2e+15, beyond +-1e+15"},
        {"y", -1e15, ""},
        {"yb", 1e15, ""},
    };
    for (const Case& c : cases) {
        ProjectContents out;
        QString error;
        EXPECT_EQ(projectFromJson(withValue("diffraction_data", c.key, c.value), out, error), *c.says == 0)
            << c.key << " " << c.value;
        EXPECT_EQ(error.toStdString(), c.says);
    }
}

// An array longer than any project holds is refused before the document is
// parsed, naming where it is.
TEST(ProjectReader, AnArrayBeyondTheLimitIsRefusedBeforeItIsRead) {
    QByteArray values;
    values.reserve(5'000'001 * 2);
    for (int i = 0; i < 5'000'001; ++i) values += i ? ",0" : "0";
    const QByteArray text = "{\"version\": 1, \"diffraction_data\": {\"x\": [1, 2], \"y\": [1, 2], "
                            "\"background_settings\": {}, \"background_points\": {\"x\": [" +
                            values + "], \"y\": [0]}}}";
    ProjectContents out;
    QString error;
    EXPECT_FALSE(projectFromJson(text, out, error));
    EXPECT_EQ(error, "\"x\" of \"background_points\" of \"diffraction_data\" holds more than 5000000 values");
}

// Where the text stops being JSON, as an editor shows it: the line (CR,
// LF and CRLF each end one) and the column of the offending character.
TEST(ProjectReader, ARefusalNamesTheLineAndColumnOfTheFault) {
    struct Case {
        const char* what;
        QByteArray text;
        const char* place;
    };
    const Case cases[] = {
        {"LF line ends", "{\n  \"version\": 1,\n  \"créé\": x\n}\n", "line 3, column 11"},
        {"CR line ends", "{\r  \"version\": 1,\r  \"créé\": x\r}\r", "line 3, column 11"},
        {"CRLF line ends", "{\r\n  \"version\": 1,\r\n  \"créé\": x\r\n}\r\n", "line 3, column 11"},
        {"a missing comma after a two-byte character", "{\"é\": 1 \"b\": 2}", "line 1, column 9"},
        {"a missing comma after a character beyond 16 bits", "{\"𝔸\": 1 \"b\": 2}", "line 1, column 9"},
        {"a missing comma before a blank", "[1 2 ]", "line 1, column 4"},
        {"a missing colon", "{\r\n\"a\" 1}", "line 2, column 5"},
        {"a value that is no word", "{\"a\": tru}", "line 1, column 7"},
        {"a number out of range", "{\"a\": 1e400}", "line 1, column 7"},
        {"text after the document", "{\"a\": 1}}", "line 1, column 9"},
        {"a string that is not UTF-8", "{\"é\": \"\xff\"}", "line 1, column 8"},
        {"a string left open", "{\"a\": \"abc", "line 1, column 11"},
        {"a document that ends early", "{\"a\": 1,\n", "line 2, column 1"},
        {"a last character that is wrong", "{\"a\": 1,x", "line 1, column 9"},
        // Faults that leave an array open: no values are counted past them.
        {"an array that lost its bracket", "{\n  \"diffraction_data\": {\n    \"x\": [1, 2}\n}\n", "line 3, column 15"},
        {"an array that gained a quote", "{\"diffraction_data\": {\"x\": [1, \"2, 3], \"y\": [4, 5]}}",
         "line 1, column 41"},
        {"an object closing an array", "{\"results\": [{\"id\": \"1\"}}, \"version\": 1}", "line 1, column 25"},
    };
    for (const Case& c : cases) {
        ProjectContents out;
        QString error;
        EXPECT_FALSE(projectFromJson(c.text, out, error)) << c.what;
        EXPECT_TRUE(error.endsWith(QStringLiteral(" at ") + c.place)) << c.what << ": " << error.toStdString();
    }
}

// Nesting of any depth, of arrays, objects or both, in a section or at the
// top, closed or left open, is refused with its place and no crash; the
// depth a project could still be read at passes the scan.
QByteArray nested(int depth, const QByteArray& open, const QByteArray& close, const QByteArray& inner = "0") {
    QByteArray text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(ProjectReader, DeepNestingIsRefusedWithItsPlace) {
    const QByteArray project = "{\"version\": 1, \"results\": ";
    struct Case {
        const char* what;
        QByteArray text;
        const char* says;  // the end of the refusal
    };
    const Case cases[] = {
        {"100 000 arrays", nested(100'000, "[", "]"), "nests more than 512 levels deep at line 1, column 513"},
        {"100 000 objects", nested(100'000, "{\"a\":", "}"), "nests more than 512 levels deep at line 1, column 2561"},
        {"arrays and objects in turn", nested(50'000, "[{\"a\":", "}]"),
         "nests more than 512 levels deep at line 1, column 1537"},
        {"arrays left open", QByteArray(200'000, '['), "nests more than 512 levels deep at line 1, column 513"},
        {"deep results of a project", project + nested(100'000, "[", "]") + "}",
         "nests more than 512 levels deep at line 1, column 538"},
        {"one line per level", nested(10'000, "[\n", "]\n"), "nests more than 512 levels deep at line 513, column 1"},
        {"within the bound", nested(512, "[", "]"), "the document is not a JSON object"},
    };
    for (const Case& c : cases) {
        ProjectContents out;
        QString error;
        EXPECT_FALSE(projectFromJson(c.text, out, error)) << c.what;
        EXPECT_TRUE(error.endsWith(c.says)) << c.what << ": " << error.toStdString();
    }
}

// A project file opened in the window is read as it is on disk: with any
// of the three line ends its fault is placed on the line an editor shows.
TEST_F(WindowTest, AnOpenedProjectPlacesItsFaultOnItsLine) {
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r"), QByteArray("\r\n")}) {
        SCOPED_TRACE(end.toHex().toStdString());
        QByteArray text = "{" + end + "  \"version\": 1," + end + "  \"results\": [" + end;
        for (int line = 4; line < 500; ++line) text += "    {\"id\": \"" + QByteArray::number(line) + "\"}," + end;
        text += "    {\"id\": x}" + end + "  ]" + end + "}" + end;  // line 500
        const QString path = tmp.filePath("lines.vlp");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        prompts.asked.clear();
        window->loadProject(path);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_TRUE(prompts.asked.back().text.endsWith(" at line 500, column 12"))
            << prompts.asked.back().text.toStdString();
    }
}

// A file of nested brackets leaves the window and its work as they were.
TEST_F(WindowTest, AProjectOfDeepNestingLeavesTheWorkAsItWas) {
    window->importPatterns({testwindow::kTiO2ZnO});
    const int points = corePoints();
    ASSERT_GT(points, 0);
    const QString path = tmp.filePath("deep.vlp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(nested(100'000, "[", "]"));
    f.close();
    prompts.asked.clear();
    window->loadProject(path);
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].title, "Open Project");
    EXPECT_TRUE(prompts.asked[0].text.endsWith("at line 1, column 513")) << prompts.asked[0].text.toStdString();
    EXPECT_EQ(corePoints(), points);
    EXPECT_EQ(window->currentFilePath(), QDir::toNativeSeparators(testwindow::kTiO2ZnO));
}

}  // namespace
