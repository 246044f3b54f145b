#include "app/shell/projectfile.hpp"

#include "app/widgets/unittext.hpp"
#include "app/text/numbertext.hpp"

#include "core/util/charclass.hpp"
#include "core/util/textedit.hpp"
#include "core/util/textutil.hpp"

#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// Limits far above any real pattern or result list; a file beyond them is
// refused instead of being handed to the core.  A pattern has the bound a
// pattern file has.
qsizetype maxPoints() {
    static const qsizetype points = [] {
        PatternLimits limits{};
        get_pattern_limits(&limits);
        return qsizetype(limits.max_points);
    }();
    return points;
}
constexpr qsizetype kMaxPeaks = 100'000;
constexpr qsizetype kMaxCards = 200'000;
constexpr qsizetype kMaxLines = 100'000;
constexpr qsizetype kMaxWavelengths = 3;
// Settings only as large as the dialogs and the search make them: the
// background filter's iterations and window (its dialog's boxes go to
// 1000), the search's half-window (derived from the peak width: 2 to 100;
// from the sensitivity: 5 to 50) and its one polynomial order.
constexpr int kMaxFilterSetting = 1000;
constexpr int kMinSearchWindow = 2;
constexpr int kMaxSearchWindow = 100;
constexpr int kSearchOrder = 9;
// Arrays whose values the core holds as float.
constexpr bool kSingle = true;

QJsonArray toArray(const QList<float>& v) {
    QJsonArray a;
    for (float f : v) a.append(double(f));
    return a;
}

QJsonArray toArray(const QList<double>& v) {
    QJsonArray a;
    for (double d : v) a.append(d);
    return a;
}

// The checks of one document; each returns false with the reason set.
class Reader {
public:
    explicit Reader(QString& error) : error_(error) {}

    bool fail(const QString& text) {
        error_ = text;
        return false;
    }

    // A numeric array under key (absent = empty unless required).  The
    // values of a single-precision array must keep a finite value when
    // narrowed: one beyond the float range would reach the core as an
    // infinity and come back as null on the next save.
    bool numbers(const QJsonObject& o, const QString& where, const char* key, qsizetype limit, QJsonArray& out,
                 bool required, bool single = false) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required) return fail(QStringLiteral("%1 has no \"%2\"").arg(where, key));
            out = {};
            return true;
        }
        if (!v.isArray()) return fail(QStringLiteral("\"%2\" of %1 is not an array").arg(where, key));
        out = v.toArray();
        if (out.size() > limit)
            return fail(QStringLiteral("\"%2\" of %1 holds %3 values, more than %4")
                            .arg(where, key)
                            .arg(out.size())
                            .arg(limit));
        for (qsizetype i = 0; i < out.size(); ++i) {
            const QJsonValue e = out[i];
            if (!e.isDouble()) return fail(QStringLiteral("\"%2\" of %1 holds a value that is not a number").arg(where, key));
            if (single && !std::isfinite(float(e.toDouble())))
                return fail(QStringLiteral("value %3 of \"%2\" of %1 is %4, beyond the single-precision range (±%5)")
                                .arg(where, key)
                                .arg(i + 1)
                                .arg(numbertext::significant(e.toDouble(), 7), numbertext::significant(double(FLT_MAX), 7)));
        }
        return true;
    }

    // A whole number from lowest to highest under key; absent keeps out.
    bool integer(const QJsonObject& o, const QString& where, const char* key, int lowest, int highest, int32_t& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return true;
        const double d = v.toDouble(std::nan(""));
        if (!v.isDouble() || d != std::floor(d) || d < lowest || d > highest) {
            if (lowest == highest)
                return fail(QStringLiteral("\"%2\" of %1 is %3, not %4").arg(where, key, shownValue(v)).arg(lowest));
            return fail(QStringLiteral("\"%2\" of %1 is %3, not a whole number from %4 to %5")
                            .arg(where, key, shownValue(v))
                            .arg(lowest)
                            .arg(highest));
        }
        out = int32_t(d);
        return true;
    }

    // A number from lowest to highest under key; absent keeps out.
    template <class T>
    bool real(const QJsonObject& o, const QString& where, const char* key, double lowest, double highest, T& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) return true;
        if (!v.isDouble() || !(v.toDouble() >= lowest && v.toDouble() <= highest))
            return fail(QStringLiteral("\"%2\" of %1 is %3, not a number from %4 to %5")
                            .arg(where, key, shownValue(v))
                            .arg(lowest)
                            .arg(highest));
        out = T(v.toDouble());
        return true;
    }

    static QString shownValue(const QJsonValue& v) {
        // As written: the shortest text that reads back as the value, so
        // that 5.0000000001 is not shown as 5, nor 100000 as 1e+05.
        if (v.isDouble()) {
            const double d = std::fabs(v.toDouble());
            const char format = d == 0 || (d >= 1e-6 && d < 1e15) ? 'f' : 'g';
            return QString::number(v.toDouble(), format, QLocale::FloatingPointShortest);
        }
        if (v.isString()) return "\"" + v.toString() + "\"";
        if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return QStringLiteral("no number");
    }

    // Every key of o is one the format names there: a key no build ever
    // wrote (a misspelt "diffraction_data") would leave its part unread
    // while the rest opens as if whole.
    bool known(const QJsonObject& o, const QString& where, std::initializer_list<const char*> keys) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            if (std::none_of(keys.begin(), keys.end(), [&key](const char* k) { return key == QLatin1String(k); }))
                return fail(QStringLiteral("%1 holds \"%2\", which is no key of a project there").arg(where, key));
        }
        return true;
    }

    bool optionalType(const QJsonObject& o, const QString& where, const char* key, QJsonValue::Type type) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.type() == type) return true;
        return fail(QStringLiteral("\"%2\" of %1 has the wrong type").arg(where, key));
    }

    bool card(const QJsonValue& v, const QString& where, double wavelength, CardType& out) {
        if (!v.isObject()) return fail(where + " is not an object");
        const QJsonObject o = v.toObject();
        if (!o.value("id").isString() || o.value("id").toString().isEmpty())
            return fail(where + " has no card id");
        if (!known(o, where,
                   {"id", "name", "mineral", "formula", "quality", "rir", "spg", "fom_calculated", "fom", "fom_peakpos",
                    "fom_intensity", "scale", "d", "intensity", "weight_percent"}))
            return false;
        // Every card is written with "fom_calculated": without it the
        // figure of merit and the scale it holds would be dropped.
        if (!o.contains("fom_calculated"))
            for (const char* key : {"fom", "fom_peakpos", "fom_intensity", "scale"})
                if (o.contains(QLatin1String(key)))
                    return fail(QStringLiteral("%1 has \"%2\" but no \"fom_calculated\"").arg(where, key));
        for (const char* key : {"name", "mineral", "formula", "quality", "rir", "spg"})
            if (!optionalType(o, where, key, QJsonValue::String)) return false;
        if (!optionalType(o, where, "fom_calculated", QJsonValue::Bool)) return false;
        for (const char* key : {"fom", "fom_peakpos", "fom_intensity", "scale", "weight_percent"})
            if (!optionalType(o, where, key, QJsonValue::Double)) return false;
        QJsonArray d, intensity;
        if (!numbers(o, where, "d", kMaxLines, d, false) || !numbers(o, where, "intensity", kMaxLines, intensity, false))
            return false;
        if (d.size() != intensity.size())
            return fail(QStringLiteral("%1 has %2 d-values but %3 intensities").arg(where).arg(d.size()).arg(intensity.size()));
        for (qsizetype i = 0; i < d.size(); ++i) {
            if (!std::isfinite(d[i].toDouble()) || !(d[i].toDouble() > 0))
                return fail(QStringLiteral("%1 has the d-value %2 Å").arg(where, QString::number(d[i].toDouble())));
            if (!std::isfinite(intensity[i].toDouble()))
                return fail(QStringLiteral("%1 has an intensity that is not a number").arg(where));
        }
        for (const char* key : {"fom", "fom_peakpos", "fom_intensity", "scale", "weight_percent"})
            if (!std::isfinite(o.value(QLatin1String(key)).toDouble(0)))
                return fail(QStringLiteral("\"%2\" of %1 is not a number").arg(where, key));
        out = cardFromJson(o, wavelength);
        return true;
    }

    bool cards(const QJsonObject& root, const char* key, double wavelength, QList<CardType>& out) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (!v.isArray()) return fail(QStringLiteral("\"%1\" is not an array").arg(key));
        const QJsonArray a = v.toArray();
        if (a.size() > kMaxCards) return fail(QStringLiteral("\"%1\" holds more than %2 cards").arg(key).arg(kMaxCards));
        out.clear();
        out.reserve(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            CardType c;
            if (!card(a[i], QStringLiteral("card %1 of \"%2\"").arg(i + 1).arg(key), wavelength, c)) return false;
            out.append(c);
        }
        return true;
    }

private:
    QString& error_;
};

// Seven significant digits: a value the core keeps in single precision.
QString number(double v) { return numbertext::significant(v, 7); }

// Why these intensities are beyond the bounds the core works with; empty
// when they are not.
QString boundsFault(const QList<float>& y) {
    char fault[512];
    int32_t status = 0;
    check_pattern_bounds(y.constData(), int32_t(y.size()), fault, int32_t(sizeof fault), &status);
    return status != 0 ? QString::fromUtf8(fault) : QString();
}

// The rules every pattern reader's result passes (finite values, a rising
// 2θ scale, stated wavelengths a diffractometer uses), then what only a
// project can get wrong: fewer than two points, 2θ beyond 180° or falling,
// a background or ratio that is not a number.  Two equal neighbours stay:
// real scans repeat an angle, and the readers take them.
QString wavelengthFault(double w, const QString& what);

QString patternFault(const ProjectPattern& p) {
    // The project's wavelengths in its own words: the core's check names a
    // file and writes its units for the listing.
    for (qsizetype i = 0; i < std::min<qsizetype>(p.wave.size(), kMaxWavelengths); ++i)
        if (const QString fault = wavelengthFault(p.wave[i], QStringLiteral("the project's pattern")); !fault.isEmpty())
            return fault;
    char fault[512];
    int32_t status = 0;
    check_pattern_arrays(p.x.constData(), p.y.constData(), int32_t(std::min(p.x.size(), p.y.size())),
                         p.wave.constData(), int32_t(std::min<qsizetype>(p.wave.size(), kMaxWavelengths)), fault,
                         int32_t(sizeof fault), &status);
    if (status != 0)
        return "the project's pattern: " +
               windowUnits(QString::fromUtf8(fault).trimmed().replace(QLatin1String(" stated by the file"), QString()));
    if (p.x.size() < 2) return QStringLiteral("the project's pattern has only one point");
    for (qsizetype i = 0; i < p.x.size(); ++i) {
        if (i > 0 && p.x[i] < p.x[i - 1])
            return QStringLiteral("the project's 2θ values fall at point %1 (%2 after %3)")
                .arg(i + 1)
                .arg(number(p.x[i]), number(p.x[i - 1]));
        if (p.x[i] > 180.0f || p.x[i] < -180.0f)
            return QStringLiteral("point %1 of the project's pattern lies at 2θ = %2°, beyond 180°")
                .arg(i + 1)
                .arg(number(p.x[i]));
    }
    for (qsizetype i = 0; i < p.yb.size(); ++i)
        if (!std::isfinite(p.yb[i]))
            return QStringLiteral("background value %1 of the project's pattern is not a number").arg(i + 1);
    // The intensities a pattern file may give, and its background the same.
    auto lowered = [](QString t) {
        if (!t.isEmpty()) t[0] = t[0].toLower();
        return t;
    };
    if (const QString why = boundsFault(p.y); !why.isEmpty()) return "the project's pattern: " + lowered(why);
    if (const QString why = boundsFault(p.yb); !why.isEmpty()) return "the project's background: " + lowered(why);
    for (qsizetype i = 0; i < p.ratio.size(); ++i)
        if (!std::isfinite(p.ratio[i]) || p.ratio[i] < 0)
            return QStringLiteral("intensity ratio %1 of the project's pattern (%2) is not a ratio")
                .arg(i + 1)
                .arg(number(p.ratio[i]));
    return {};
}

QString wavelengthFault(double w, const QString& what) {
    PatternLimits limits{};
    get_pattern_limits(&limits);
    if (w >= limits.min_wavelength && w <= limits.max_wavelength) return {};
    return QStringLiteral("the wavelength %1 Å of %2 is outside %3 to %4 Å")
        .arg(number(w), what, number(limits.min_wavelength), number(limits.max_wavelength));
}

// Observed peaks as a peak search gives them: 2θ rising within 0 to 180°,
// positive d-values, widths and tolerances of zero or more, finite
// intensities.
QString peaksFault(const ObservedPeakSet& s) {
    for (int i = 0; i < s.size(); ++i) {
        const QString peak = QStringLiteral("peak %1 of the project").arg(i + 1);
        const double t = s.twoTheta[i];
        if (!std::isfinite(t) || t <= 0 || t > 180)
            return QStringLiteral("%1 lies at 2θ = %2°, outside 0 to 180°").arg(peak, number(t));
        if (i > 0 && t < s.twoTheta[i - 1])
            return QStringLiteral("%1 (2θ = %2°) comes after one at %3°: the peaks are not in rising order")
                .arg(peak, number(t), number(s.twoTheta[i - 1]));
        if (!std::isfinite(s.dValues[i]) || !(s.dValues[i] > 0))
            return QStringLiteral("%1 has the d-value %2 Å").arg(peak, number(s.dValues[i]));
        if (!std::isfinite(s.dTolerances[i]) || s.dTolerances[i] < 0)
            return QStringLiteral("%1 has the d tolerance %2 Å").arg(peak, number(s.dTolerances[i]));
        if (!std::isfinite(s.intensities[i]))
            return QStringLiteral("%1 has an intensity that is not a number").arg(peak);
        if (!std::isfinite(s.fwhm[i]) || s.fwhm[i] < 0)
            return QStringLiteral("%1 has the width %2°").arg(peak, number(s.fwhm[i]));
    }
    return {};
}

// The peak table: each peak within 0 to 180°, a positive d-value, a width
// of zero or more, a finite intensity.  The core puts the rows in order.
QString peakListFault(const QList<ProjectPeak>& list) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ProjectPeak& p = list[i];
        const QString peak = QStringLiteral("peak %1 of the project's peak list").arg(i + 1);
        if (!std::isfinite(p.twoTheta) || p.twoTheta <= 0 || p.twoTheta > 180)
            return QStringLiteral("%1 lies at 2θ = %2°, outside 0 to 180°").arg(peak, number(p.twoTheta));
        if (!std::isfinite(p.d) || !(p.d > 0)) return QStringLiteral("%1 has the d-value %2 Å").arg(peak, number(p.d));
        if (!std::isfinite(p.intensity)) return QStringLiteral("%1 has an intensity that is not a number").arg(peak);
        if (!std::isfinite(p.fwhm) || p.fwhm < 0)
            return QStringLiteral("%1 has the width %2°").arg(peak, number(p.fwhm));
    }
    return {};
}

// The byte where the text stops being JSON.  The parser reports the
// position where it gave up, which depends on the error: at a number's
// end for a number it could not read, at the first byte of trailing
// text, at the offending byte of a string that is not UTF-8, past the end
// for a string left open, and otherwise just past the token it read last
// (and any blanks after it), or the end when it ran out of text.
qsizetype faultByte(const QByteArray& text, const QJsonParseError& parse) {
    const qsizetype size = text.size();
    const qsizetype offset = std::clamp<qsizetype>(parse.offset, 0, size);
    switch (parse.error) {
    case QJsonParseError::IllegalNumber: {
        qsizetype at = offset;
        while (at > 0 && charclass::is_decimal_byte(text[at - 1])) --at;
        return at;
    }
    case QJsonParseError::GarbageAtEnd:
    case QJsonParseError::IllegalUTF8String: return offset;
    case QJsonParseError::UnterminatedString: return size;
    default: break;
    }
    if (parse.offset >= size) {
        // Stopped at the end: on the last byte, or on no byte at all?  With
        // one more blank the parser stops past the blank in the second case.
        QJsonParseError again;
        QJsonDocument::fromJson(text + ' ', &again);
        if (again.offset > size) return size;
    }
    qsizetype at = offset;
    while (at > 0 && charclass::is_markup_space(text[at - 1])) --at;
    return std::max<qsizetype>(at - 1, 0);
}

// "line L, column C" of a byte as an editor shows it: lines from 1, ended
// by CR, LF or CRLF; columns from 1, counted in characters.
QString placeOfByte(const QByteArray& text, qsizetype at) {
    qsizetype line = 1, lineStart = 0;
    for (qsizetype i = 0; i < at; ++i) {
        if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++line;
        if (text[i] == '\r' || text[i] == '\n') lineStart = i + 1;
    }
    const qsizetype column = QString::fromUtf8(text.mid(lineStart, at - lineStart)).toUcs4().size() + 1;
    return QString::fromStdString(textutil::line_column_ref(line, column));
}

QString placeOfFault(const QByteArray& text, const QJsonParseError& parse) {
    return placeOfByte(text, faultByte(text, parse));
}

// Text the JSON reader would take for something it is not: UTF-16 (with or
// without its byte-order mark) or a zero byte, which no JSON text holds.
QString encodingFault(const QByteArray& text) {
    std::size_t mark = 0;
    switch (textutil::utf16_order(std::string_view(text.constData(), std::size_t(text.size())), mark)) {
    case textutil::Utf16Order::Little:
        return QStringLiteral("the file is UTF-16 text (little-endian); a project is UTF-8 text");
    case textutil::Utf16Order::Big:
        return QStringLiteral("the file is UTF-16 text (big-endian); a project is UTF-8 text");
    case textutil::Utf16Order::None:
        break;
    }
    if (const qsizetype zero = text.indexOf('\0'); zero >= 0)
        return QStringLiteral("the file holds a zero byte at %1; a project is UTF-8 text").arg(placeOfByte(text, zero));
    return {};
}

// One walk over the text of a document, apart from the JSON reader.  An
// array of more values than any project holds is found before the reader
// builds it, which for a hostile file would take seconds and hundreds of
// megabytes; a key given twice in one object, of which the reader would keep
// the last value without a word, is found in a text that is JSON.  Places
// are named only for a fault.  The walk descends one call per level of
// nesting, so it stops at a depth no project comes near (its sections go
// four levels deep) instead of running out of stack.  It stops, saying
// nothing, at the first byte that cannot stand where it stands in JSON (a
// bracket that closes what is not open, a value or key that does not begin
// as one, a missing comma or colon): the reader stops there too and names
// the fault, and nothing past it is counted as values that are not there.
class DocumentScan {
public:
    static constexpr std::size_t kMaxDepth = 512;

    DocumentScan(const QByteArray& text, qsizetype maxValues) : t_(text), maxValues_(maxValues) {
        if (t_.startsWith("\xef\xbb\xbf")) pos_ = 3;  // a byte-order mark
        space();
        value();
    }
    /// An array beyond the limit or nesting beyond kMaxDepth, or empty.
    const QString& sizeFault() const { return sizeFault_; }
    /// The first key given twice, or empty; meaningful once the text is JSON.
    const QString& duplicateFault() const { return duplicateFault_; }

private:
    // A step into the document: a key (its raw text) or an element (from 1).
    struct Step {
        qsizetype keyStart = -1, keyEnd = -1;
        qsizetype element = 0;
    };

    bool at(char c) const { return pos_ < t_.size() && t_[pos_] == c; }
    bool stopped() const { return broken_ || !sizeFault_.isEmpty(); }
    // Stops the walk unless the next byte is `c` (or the text has ended:
    // the reader names that), which it then passes.
    bool expect(char c) {
        if (pos_ >= t_.size()) return false;
        if (!at(c)) {
            broken_ = true;
            return false;
        }
        ++pos_;
        return true;
    }
    // After a member or element: its separator, or the end of what holds it.
    void separator(char close) {
        space();
        if (at(',')) ++pos_;
        else if (pos_ < t_.size() && !at(close)) broken_ = true;
        space();
    }
    void space() {
        while (pos_ < t_.size() && charclass::is_markup_space(t_[pos_])) ++pos_;
    }
    void string() {
        ++pos_;
        while (pos_ < t_.size() && t_[pos_] != '"') pos_ += t_[pos_] == '\\' ? 2 : 1;
        ++pos_;
    }
    // The key of raw text [start, end), quotes included.
    QString key(qsizetype start, qsizetype end) const {
        const QByteArray raw = t_.mid(start, end - start);
        if (!raw.contains('\\')) return QString::fromUtf8(raw.mid(1, raw.size() - 2));
        return QJsonDocument::fromJson("[" + raw + "]").array().at(0).toString();
    }
    QString shown(qsizetype start, qsizetype end) const {
        const QString v = QString::fromUtf8(t_.mid(start, std::min<qsizetype>(end - start, 400))).simplified();
        return v.size() > 40 ? v.left(40) + QStringLiteral("…") : v;
    }
    // The place of the value the first `depth` steps lead to, as the
    // messages name it.
    QString where(std::size_t depth) const {
        QString w;
        for (std::size_t i = 0; i < depth; ++i) {
            const Step& s = path_[i];
            if (s.keyStart >= 0)
                w = QStringLiteral("\"%1\"").arg(key(s.keyStart, s.keyEnd)) + (w.isEmpty() ? QString() : " of " + w);
            else
                w = QStringLiteral("element %1 of %2").arg(s.element).arg(w.isEmpty() ? "the document" : w);
        }
        return w;
    }
    static QString place(const QString& w) {
        return w.isEmpty() ? QStringLiteral("at the top level") : QStringLiteral("in ") + w;
    }
    void value() {
        if ((at('{') || at('[')) && depth_ == kMaxDepth) {
            sizeFault_ = QStringLiteral("the document nests more than %1 levels deep at %2")
                             .arg(kMaxDepth)
                             .arg(placeOfByte(t_, pos_));
            return;
        }
        if (at('{') || at('[')) ++depth_;
        if (at('{')) {
            ++pos_;
            space();
            // Keys as their raw text, and where each value lies.
            QHash<QByteArray, std::pair<qsizetype, qsizetype>> seen;
            const std::size_t depth = path_.size();
            while (!stopped() && pos_ < t_.size() && !at('}')) {
                const qsizetype keyStart = pos_;
                if (!at('"')) {
                    broken_ = true;
                    break;
                }
                string();
                const qsizetype keyEnd = pos_;
                space();
                if (!expect(':')) break;
                space();
                const qsizetype start = pos_;
                path_.push_back({keyStart, keyEnd, 0});
                value();
                path_.pop_back();
                if (duplicateFault_.isEmpty()) {
                    QByteArray raw = t_.mid(keyStart + 1, keyEnd - keyStart - 2);
                    if (raw.contains('\\')) raw = key(keyStart, keyEnd).toUtf8();
                    if (const auto first = seen.constFind(raw); first != seen.cend())
                        duplicateFault_ = QStringLiteral("the key \"%1\" is given twice %2: %3 and %4")
                                              .arg(key(keyStart, keyEnd), place(where(depth)),
                                                   shown(first->first, first->second), shown(start, pos_));
                    else
                        seen.insert(raw, {start, pos_});
                }
                separator('}');
            }
            ++pos_;
            --depth_;
        } else if (at('[')) {
            ++pos_;
            space();
            path_.push_back({});
            for (qsizetype i = 1; !stopped() && pos_ < t_.size() && !at(']'); ++i) {
                if (i > maxValues_) {
                    path_.pop_back();
                    sizeFault_ = QStringLiteral("%1 holds more than %2 values").arg(where(path_.size())).arg(maxValues_);
                    return;
                }
                path_.back().element = i;
                value();
                separator(']');
            }
            path_.pop_back();
            ++pos_;
            --depth_;
        } else if (at('"')) {
            string();
        } else if (pos_ < t_.size() && !charclass::is_digit(t_[pos_]) && !at('-') && !at('t') && !at('f') &&
                   !at('n')) {
            broken_ = true;  // no value begins so
        } else {
            while (pos_ < t_.size() && !charclass::is_markup_space(t_[pos_]) && t_[pos_] != ',' && t_[pos_] != ']' &&
                   t_[pos_] != '}')
                ++pos_;
        }
    }

    const QByteArray& t_;
    const qsizetype maxValues_;
    qsizetype pos_ = 0;
    std::size_t depth_ = 0;
    std::vector<Step> path_;
    QString sizeFault_, duplicateFault_;
    bool broken_ = false;
};

// The conditions a search starts from when the project names none.
PeakSearchParameters defaultSearchParameters() {
    return PeakSearchParameters{0.1f, 1.5f, 0.15f, 11, 9, -1, -1, -1.0f, -1.0f, -1};
}

// "background_settings" and "background_points" of "diffraction_data":
// the settings a background is computed with and its anchor points.
bool backgroundSource(Reader& r, const QJsonObject& o, std::optional<ProjectBackgroundSource>& out) {
    out.reset();
    if (!o.contains("background_settings")) {
        if (o.contains("background_points"))
            return r.fail("\"diffraction_data\" has background points but no \"background_settings\"");
        return true;
    }
    const QJsonValue v = o.value("background_settings");
    if (!v.isObject()) return r.fail("\"background_settings\" is not an object");
    const QJsonObject s = v.toObject();
    const QString where = "\"background_settings\"";
    if (!r.known(s, where,
                 {"type", "automatic", "coefficients", "iterations", "half_window", "range_min", "range_max"}))
        return false;
    ProjectBackgroundSource source;
    BackgroundDialogRecord& b = source.settings;
    b.type = VELMO_BACKGROUND_TYPE_CHEBYSHEV;
    b.automatic = 1;
    b.coefficients = 6;
    b.iterations = 5;
    b.half_window = 50;
    // Only the three fitted types use a count of coefficients; the others
    // were saved with none (0), and take the count of a new pattern.
    if (!r.integer(s, where, "type", VELMO_BACKGROUND_TYPE_CHEBYSHEV, VELMO_BACKGROUND_TYPE_NONE, b.type)) return false;
    const bool fitted = b.type <= VELMO_BACKGROUND_TYPE_COSINE;
    if (!r.optionalType(s, where, "automatic", QJsonValue::Bool) ||
        !r.integer(s, where, "coefficients", fitted ? 1 : 0, 36, b.coefficients) ||
        !r.integer(s, where, "iterations", 0, kMaxFilterSetting, b.iterations) ||
        !r.integer(s, where, "half_window", 0, kMaxFilterSetting, b.half_window) ||
        !r.real(s, where, "range_min", -180, 180, b.range_min) || !r.real(s, where, "range_max", -180, 180, b.range_max))
        return false;
    b.automatic = s.value("automatic").toBool(true) ? 1 : 0;
    if (b.coefficients == 0) b.coefficients = 6;
    if (o.contains("background_points")) {
        const QJsonValue pv = o.value("background_points");
        if (!pv.isObject()) return r.fail("\"background_points\" is not an object");
        const QJsonObject points = pv.toObject();
        const QString at = "\"background_points\"";
        if (!r.known(points, at, {"x", "y"})) return false;
        QJsonArray x, y;
        if (!r.numbers(points, at, "x", maxPoints(), x, true, kSingle) ||
            !r.numbers(points, at, "y", maxPoints(), y, true, kSingle))
            return false;
        if (x.size() != y.size())
            return r.fail(QStringLiteral("the background points have %1 2θ values but %2 intensities")
                              .arg(x.size())
                              .arg(y.size()));
        source.x = jsonArrayToFloats(x);
        source.y = jsonArrayToFloats(y);
        for (qsizetype i = 1; i < source.x.size(); ++i)
            if (!(source.x[i] > source.x[i - 1]))
                return r.fail(QStringLiteral("background point %1 (2θ = %2°) does not follow %3°: the points are "
                                             "not in rising order")
                                  .arg(i + 1)
                                  .arg(number(source.x[i]), number(source.x[i - 1])));
    }
    out = source;
    return true;
}

// The top-level object of a text that is a project document.
bool documentRoot(Reader& r, const QByteArray& text, QJsonObject& root) {
    if (const QString fault = encodingFault(text); !fault.isEmpty()) return r.fail(fault);
    // No array of a project holds more values than a pattern has points.
    const DocumentScan scan(text, maxPoints());
    if (!scan.sizeFault().isEmpty()) return r.fail(scan.sizeFault());
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (doc.isNull()) return r.fail(parse.errorString() + " at " + placeOfFault(text, parse));
    if (!scan.duplicateFault().isEmpty()) return r.fail(scan.duplicateFault());
    if (!doc.isObject()) return r.fail("the document is not a JSON object");
    root = doc.object();
    if (!root.value("version").isDouble() || root.value("version").toInt() != 1)
        return r.fail("the document has no project version 1");
    return r.known(
        root, "the document",
        {"version", "created", "diffraction_data", "peaks", "peak_list", "peak_search", "results", "phases"});
}

// One section of the document: absent, refused (the reason set: not an
// object, or a key it does not know) or its object, with the name the
// messages give it.
struct Section {
    bool present = false;
    bool ok = true;
    QJsonObject o;
    QString where;
};
Section section(Reader& r, const QJsonObject& root, const char* key, std::initializer_list<const char*> keys) {
    Section s;
    s.present = root.contains(QLatin1String(key));
    if (!s.present) return s;
    const QJsonValue v = root.value(QLatin1String(key));
    if (!v.isObject()) {
        s.ok = r.fail(QStringLiteral("\"%1\" is not an object").arg(key));
        return s;
    }
    s.o = v.toObject();
    s.where = QStringLiteral("\"%1\"").arg(key);
    s.ok = r.known(s.o, s.where, keys);
    return s;
}

// Lists of one section that go together: each as long as the first.
bool sameLengths(Reader& r, const QJsonArray& first, std::initializer_list<const QJsonArray*> others,
                 const char* fault) {
    for (const QJsonArray* a : others)
        if (a->size() != first.size()) return r.fail(QString::fromUtf8(fault).arg(first.size()));
    return true;
}

// "diffraction_data": a pattern of no points is no pattern.
bool patternSection(Reader& r, const QJsonObject& root, std::optional<ProjectPattern>& out) {
    const Section part = section(r, root, "diffraction_data",
                                 {"x", "y", "yb", "wave", "ratio", "has_back", "back_subtracted", "kalpha2_stripped",
                                  "radtype", "filename", "background_settings", "background_points"});
    if (!part.ok || !part.present) return part.ok;
    const QJsonObject& o = part.o;
    const QString& where = part.where;
    QJsonArray x, y, yb, wave, ratio;
    // The whole pattern goes to the core in single precision.
    if (!r.numbers(o, where, "x", maxPoints(), x, true, kSingle) ||
        !r.numbers(o, where, "y", maxPoints(), y, true, kSingle) ||
        !r.numbers(o, where, "yb", maxPoints(), yb, false, kSingle) ||
        !r.numbers(o, where, "wave", kMaxWavelengths, wave, false, kSingle) ||
        !r.numbers(o, where, "ratio", kMaxWavelengths, ratio, false, kSingle))
        return false;
    if (y.size() != x.size())
        return r.fail(QStringLiteral("the pattern has %1 2θ values but %2 intensities").arg(x.size()).arg(y.size()));
    if (!yb.isEmpty() && yb.size() != x.size())
        return r.fail(QStringLiteral("the background has %1 values for %2 points").arg(yb.size()).arg(x.size()));
    // A pattern with a background curve is always written with it.
    if (o.value("has_back").toBool(false) && yb.isEmpty() && !x.isEmpty())
        return r.fail(QStringLiteral("\"has_back\" of %1 is true, but it holds no background curve \"yb\"").arg(where));
    if (ratio.size() < wave.size())
        return r.fail(QStringLiteral("%1 wavelengths but only %2 intensity ratios").arg(wave.size()).arg(ratio.size()));
    for (const char* key : {"has_back", "back_subtracted", "kalpha2_stripped"})
        if (!r.optionalType(o, where, key, QJsonValue::Bool)) return false;
    if (!r.optionalType(o, where, "radtype", QJsonValue::Double) ||
        !r.optionalType(o, where, "filename", QJsonValue::String))
        return false;
    if (o.contains("radtype")) {
        const double radtype = o.value("radtype").toDouble();
        const auto is = [radtype](int kind) { return radtype == kind; };
        if (!is(VELMO_RADTYPE_XRAY) && !is(VELMO_RADTYPE_NEUTRON) && !is(VELMO_RADTYPE_ELECTRON))
            return r.fail(QStringLiteral("\"radtype\" of %1 is %2: the radiation is 0 (X-rays), 1 (neutrons) "
                                         "or 2 (electrons)")
                              .arg(where, number(radtype)));
    }
    std::optional<ProjectBackgroundSource> source;
    if (!backgroundSource(r, o, source)) return false;
    if (x.isEmpty()) return true;
    ProjectPattern p;
    p.backgroundSource = source;
    p.x = jsonArrayToFloats(x);
    p.y = jsonArrayToFloats(y);
    p.yb = jsonArrayToFloats(yb);
    p.wave = jsonArrayToFloats(wave);
    p.ratio = jsonArrayToFloats(ratio).mid(0, wave.size());
    p.hasBack = o.value("has_back").toBool(false) && !p.yb.isEmpty();
    p.backSubtracted = o.value("back_subtracted").toBool(false);
    p.kalpha2Stripped = o.value("kalpha2_stripped").toBool(false);
    p.radtype = o.value("radtype").toInt(VELMO_RADTYPE_XRAY);
    p.filename = o.value("filename").toString();
    if (const QString fault = patternFault(p); !fault.isEmpty()) return r.fail(fault);
    out = p;
    return true;
}

// "peaks": the set the search scores against.
bool peaksSection(Reader& r, const QJsonObject& root, const std::optional<ProjectPattern>& pattern,
                  std::optional<ObservedPeakSet>& out) {
    const Section part = section(r, root, "peaks", {"wave", "tth", "d", "delta_d", "intensity", "fwhm"});
    if (!part.ok || !part.present) return part.ok;
    const QJsonObject& o = part.o;
    const QString& where = part.where;
    QJsonArray tth, d, dd, in, fwhm;
    // Without a "peak_list" these peaks become the core's peak table (all
    // but the tolerances, which only the search set keeps).
    if (!r.numbers(o, where, "tth", kMaxPeaks, tth, true, kSingle) ||
        !r.numbers(o, where, "d", kMaxPeaks, d, true, kSingle) ||
        !r.numbers(o, where, "delta_d", kMaxPeaks, dd, true) ||
        !r.numbers(o, where, "intensity", kMaxPeaks, in, true, kSingle) ||
        !r.numbers(o, where, "fwhm", kMaxPeaks, fwhm, true, kSingle) ||
        !sameLengths(r, tth, {&d, &dd, &in, &fwhm}, "the peak lists have different lengths (%1 2θ values)") ||
        !r.optionalType(o, where, "wave", QJsonValue::Double))
        return false;
    // Peaks saved without a wavelength were found at the pattern's.
    double wavelength = pattern && !pattern->wave.isEmpty() ? double(pattern->wave.front()) : default_wavelength();
    if (o.contains("wave")) {
        wavelength = o.value("wave").toDouble();
        if (const QString fault = wavelengthFault(wavelength, "the peaks"); !fault.isEmpty()) return r.fail(fault);
    }
    ObservedPeakSet s;
    s.wavelength = wavelength;
    s.twoTheta = jsonArrayToDoubles(tth);
    s.dValues = jsonArrayToDoubles(d);
    s.dTolerances = jsonArrayToDoubles(dd);
    s.intensities = jsonArrayToDoubles(in);
    s.workingIntensities = s.intensities;
    s.fwhm = jsonArrayToDoubles(fwhm);
    s.valid = !s.twoTheta.isEmpty();
    if (const QString fault = peaksFault(s); !fault.isEmpty()) return r.fail(fault);
    out = s;
    return true;
}

// "peak_list": the whole peak table, which the core keeps in single
// precision.
bool peakListSection(Reader& r, const QJsonObject& root, std::optional<QList<ProjectPeak>>& out) {
    const Section part = section(r, root, "peak_list", {"tth", "d", "intensity", "fwhm"});
    if (!part.ok || !part.present) return part.ok;
    const QJsonObject& o = part.o;
    const QString& where = part.where;
    QJsonArray tth, d, in, fwhm;
    if (!r.numbers(o, where, "tth", kMaxPeaks, tth, true, kSingle) ||
        !r.numbers(o, where, "d", kMaxPeaks, d, true, kSingle) ||
        !r.numbers(o, where, "intensity", kMaxPeaks, in, true, kSingle) ||
        !r.numbers(o, where, "fwhm", kMaxPeaks, fwhm, true, kSingle) ||
        !sameLengths(r, tth, {&d, &in, &fwhm}, "the lists of the peak list have different lengths (%1 2θ values)"))
        return false;
    QList<ProjectPeak> list;
    list.reserve(tth.size());
    for (qsizetype i = 0; i < tth.size(); ++i)
        list.append({tth[i].toDouble(), d[i].toDouble(), in[i].toDouble(), fwhm[i].toDouble()});
    if (const QString fault = peakListFault(list); !fault.isEmpty()) return r.fail(fault);
    out = list;
    return true;
}

// "peak_search": the conditions of the next search, each within what the
// dialogs and the search give.
bool peakSearchSection(Reader& r, const QJsonObject& root, std::optional<PeakSearchParameters>& out) {
    const Section part =
        section(r, root, "peak_search",
                {"derivative_jump", "intensity_percent", "typical_fwhm", "half_window", "max_poly_order", "max_peaks",
                 "min_peaks", "min_twotheta", "max_twotheta", "auto_window"});
    if (!part.ok || !part.present) return part.ok;
    const QJsonObject& o = part.o;
    const QString& where = part.where;
    PeakSearchParameters q = defaultSearchParameters();
    if (!r.real(o, where, "derivative_jump", 0, 1e6, q.derivative_jump) ||
        !r.real(o, where, "intensity_percent", 0, 100, q.intensity_percent) ||
        !r.real(o, where, "typical_fwhm", 0, 180, q.typical_fwhm) ||
        !r.integer(o, where, "half_window", kMinSearchWindow, kMaxSearchWindow, q.half_window) ||
        !r.integer(o, where, "max_poly_order", kSearchOrder, kSearchOrder, q.max_poly_order) ||
        !r.integer(o, where, "max_peaks", -1, int(kMaxPeaks), q.max_peaks) ||
        !r.integer(o, where, "min_peaks", -1, int(kMaxPeaks), q.min_peaks) ||
        !r.real(o, where, "min_twotheta", -1, 180, q.min_twotheta) ||
        !r.real(o, where, "max_twotheta", -1, 180, q.max_twotheta) ||
        !r.optionalType(o, where, "auto_window", QJsonValue::Bool))
        return false;
    q.auto_window = o.value("auto_window").toBool(true) ? -1 : 0;
    out = q;
    return true;
}

// "results" or "phases": cards at the wavelength of the work.
bool cardsSection(Reader& r, const QJsonObject& root, const char* key, double wavelength,
                  std::optional<QList<CardType>>& out) {
    if (!root.contains(QLatin1String(key))) return true;
    QList<CardType> cards;
    if (!r.cards(root, key, wavelength, cards)) return false;
    out = cards;
    return true;
}

}  // namespace

QList<double> jsonArrayToDoubles(const QJsonArray& array) {
    QList<double> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) out.append(v.toDouble());
    return out;
}

QList<float> jsonArrayToFloats(const QJsonArray& array) {
    QList<float> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) out.append(float(v.toDouble()));
    return out;
}

QJsonObject cardToJson(const CardType& card) {
    QJsonObject o;
    o["id"] = card.id();
    o["name"] = card.name();
    o["mineral"] = card.mineral();
    o["formula"] = card.formula();
    o["quality"] = card.quality();
    o["rir"] = card.rir();
    o["spg"] = card.spaceGroup();
    o["fom_calculated"] = card.isFomCalculated();
    o["fom"] = card.fom();
    o["fom_peakpos"] = card.fomPeakPos();
    o["fom_intensity"] = card.fomIntensity();
    o["scale"] = card.scale();
    o["d"] = toArray(card.dValues());
    o["intensity"] = toArray(card.intensities());
    return o;
}

CardType cardFromJson(const QJsonObject& o, double wavelength) {
    CardType c;
    c.setId(o.value("id").toString());
    c.setName(o.value("name").toString());
    c.setMineral(o.value("mineral").toString());
    c.setFormula(o.value("formula").toString());
    c.setQuality(o.value("quality").toString());
    c.setRir(o.value("rir").toString());
    c.setSpaceGroup(o.value("spg").toString());
    c.setDValues(jsonArrayToDoubles(o.value("d").toArray()), wavelength);
    c.setIntensities(jsonArrayToDoubles(o.value("intensity").toArray()));
    if (o.value("fom_calculated").toBool(false)) {
        c.setFom(o.value("fom").toDouble(0));
        c.setFomPeakPos(o.value("fom_peakpos").toDouble(0));
        c.setFomIntensity(o.value("fom_intensity").toDouble(0));
        c.setScale(o.value("scale").toDouble(0));
    }
    return c;
}

QJsonObject projectToJson(const ProjectContents& contents, const QDateTime& created) {
    QJsonObject root;
    root["version"] = 1;
    root["created"] = created.toString(Qt::ISODate).left(19);
    if (contents.pattern && !contents.pattern->x.isEmpty()) {
        const ProjectPattern& p = *contents.pattern;
        QJsonObject d;
        d["x"] = toArray(p.x);
        d["y"] = toArray(p.y);
        d["has_back"] = p.hasBack;
        d["back_subtracted"] = p.backSubtracted;
        d["kalpha2_stripped"] = p.kalpha2Stripped;
        d["radtype"] = p.radtype;
        d["filename"] = p.filename;
        if (!p.yb.isEmpty()) d["yb"] = toArray(p.yb);
        if (!p.wave.isEmpty()) {
            d["wave"] = toArray(p.wave);
            d["ratio"] = toArray(p.ratio);
        }
        if (p.backgroundSource) {
            const BackgroundDialogRecord& b = p.backgroundSource->settings;
            QJsonObject settings;
            settings["type"] = b.type;
            settings["automatic"] = b.automatic != 0;
            settings["coefficients"] = b.coefficients;
            settings["iterations"] = b.iterations;
            settings["half_window"] = b.half_window;
            settings["range_min"] = b.range_min;
            settings["range_max"] = b.range_max;
            d["background_settings"] = settings;
            if (!p.backgroundSource->x.isEmpty()) {
                QJsonObject points;
                points["x"] = toArray(p.backgroundSource->x);
                points["y"] = toArray(p.backgroundSource->y);
                d["background_points"] = points;
            }
        }
        root["diffraction_data"] = d;
    }
    if (contents.peaks && contents.peaks->valid && !contents.peaks->twoTheta.isEmpty()) {
        const ObservedPeakSet& s = *contents.peaks;
        QJsonObject p;
        p["wave"] = s.wavelength;
        p["tth"] = toArray(s.twoTheta);
        p["d"] = toArray(s.dValues);
        p["delta_d"] = toArray(s.dTolerances);
        p["intensity"] = toArray(s.intensities);
        p["fwhm"] = toArray(s.fwhm);
        root["peaks"] = p;
    }
    if (contents.peakList && !contents.peakList->isEmpty()) {
        QJsonArray tth, d, in, fwhm;
        for (const ProjectPeak& p : *contents.peakList) {
            tth.append(p.twoTheta);
            d.append(p.d);
            in.append(p.intensity);
            fwhm.append(p.fwhm);
        }
        QJsonObject o;
        o["tth"] = tth;
        o["d"] = d;
        o["intensity"] = in;
        o["fwhm"] = fwhm;
        root["peak_list"] = o;
    }
    if (contents.peakSearch) {
        const PeakSearchParameters& q = *contents.peakSearch;
        QJsonObject o;
        o["derivative_jump"] = double(q.derivative_jump);
        o["intensity_percent"] = double(q.intensity_percent);
        o["typical_fwhm"] = double(q.typical_fwhm);
        o["half_window"] = q.half_window;
        o["max_poly_order"] = q.max_poly_order;
        o["max_peaks"] = q.max_peaks;
        o["min_peaks"] = q.min_peaks;
        o["min_twotheta"] = double(q.min_twotheta);
        o["max_twotheta"] = double(q.max_twotheta);
        o["auto_window"] = (q.auto_window & 1) != 0;
        root["peak_search"] = o;
    }
    if (contents.results && !contents.results->isEmpty()) {
        QJsonArray a;
        for (const CardType& c : *contents.results) a.append(cardToJson(c));
        root["results"] = a;
    }
    if (contents.phases && !contents.phases->isEmpty()) {
        QJsonArray a;
        for (qsizetype i = 0; i < contents.phases->size(); ++i) {
            QJsonObject o = cardToJson((*contents.phases)[i]);
            // A phase without a percentage (the list holds none for it, or
            // one that is not a number) is written as the format writes a
            // missing one: JSON has no number for "not a number".
            const double percent = contents.weightPercents.value(i, 0.0);
            o["weight_percent"] = std::isfinite(percent) ? percent : 0.0;
            a.append(o);
        }
        root["phases"] = a;
    }
    return root;
}

bool projectFromJson(const QByteArray& text, ProjectContents& contents, QString& error) {
    Reader r(error);
    QJsonObject root;
    if (!documentRoot(r, text, root)) return false;
    ProjectContents out;
    if (!patternSection(r, root, out.pattern)) return false;
    // The cards' lines stand at 2θ for the wavelength of the work the
    // project opens into: its pattern's first, in the single precision the
    // core holds it in (Cu Kα1 for a pattern saved without one, as the
    // window gives it to the core), else the default radiation's.  The
    // peaks keep the wavelength they were found at.
    const double wavelength =
        out.pattern ? double(out.pattern->wave.value(0, float(default_wavelength()))) : default_wavelength();
    if (!peaksSection(r, root, out.pattern, out.peaks) || !peakListSection(r, root, out.peakList) ||
        !peakSearchSection(r, root, out.peakSearch) || !cardsSection(r, root, "results", wavelength, out.results) ||
        !cardsSection(r, root, "phases", wavelength, out.phases))
        return false;
    contents = out;
    return true;
}
