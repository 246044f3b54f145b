// The wavelength question: anode or typed wavelength, second wavelength,
// the two remembered settings, and what the core is handed back.
#include "app/shell/wavelengthdialog.hpp"

#include "app/shell/aboutdialog.hpp"
#include "tests/app/gui_test_environment.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <functional>

namespace {

// Puts a scripted user in front of the wavelength dialog and compares what comes back. Some tests
// go through askRadiation(), where a runner works the dialog's widgets and returns its result, and
// the values for the core are gathered here; others build the dialog and close it directly.
// Widgets are found by object name, and error boxes land in the prompt recorder. Two settings
// carry the last accepted choice from one dialog to the next, so they are cleared before each
// test.
struct Answer {
    bool accepted = false;
    int32_t radiation = 0, count = 0;
    // No expected result is negative, so an element that was never written shows up as -1.
    float waves[2] = {-1, -1}, ratios[2] = {-1, -1};
};

class WavelengthDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().remove("velmouserwave");
        QSettings().remove("vlemowaveindex");
    }
    // The runner is shared by all dialogs and may have captured the finished test, so it must not
    // outlive it.
    void TearDown() override { WaveDialog::setRunner({}); }

    // Runs the core's question with a user who does what `act` does.
    Answer ask(std::function<int(WaveDialog&)> act) {
        WaveDialog::setRunner(std::move(act));
        Answer a;
        a.accepted = askRadiation(nullptr, &a.radiation, &a.count, a.waves, a.ratios);
        return a;
    }
    static int pressOk(WaveDialog& d) {
        // Asking for acceptance does not ensure it: with an invalid field the dialog stays open
        // and result() is still Rejected, so the result is read back, not assumed.
        d.done(QDialog::Accepted);
        return d.result();
    }
    // Gives null when no child has both this type and this name; the tests use the pointer at
    // once, so a renamed widget must be renamed here too.
    template <class T>
    static T* child(WaveDialog& d, const char* name) { return d.findChild<T*>(name); }

    PromptRecorder prompts;
};

TEST_F(WavelengthDialogTest, FirstUseAnswersCopperKalpha1) {
    const Answer a = ask([](WaveDialog& d) {
        EXPECT_EQ(child<QComboBox>(d, "waveComboBox")->currentIndex(), 0);
        EXPECT_EQ(child<QComboBox>(d, "waveComboBox")->currentText(), "1.54059 (Cu-Ka1)");
        EXPECT_TRUE(child<QLineEdit>(d, "wave1LineEdit")->isHidden());
        EXPECT_EQ(child<QComboBox>(d, "radiationComboBox")->currentText(), "X-ray");
        return pressOk(d);
    });
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.radiation, 1);
    EXPECT_EQ(a.count, 1);
    EXPECT_FLOAT_EQ(a.waves[0], 1.54059f);
    // With one wavelength the second slot is still written, as 0 with ratio 0.
    EXPECT_FLOAT_EQ(a.waves[1], 0.0f);
    EXPECT_FLOAT_EQ(a.ratios[0], 1.0f);
    EXPECT_FLOAT_EQ(a.ratios[1], 0.0f);
    EXPECT_EQ(QSettings().value("vlemowaveindex").toInt(), 0);
}

TEST_F(WavelengthDialogTest, AnodeEntriesReadAsTheTableGivesThem) {
    WaveDialog d(nullptr, 0);
    auto* combo = child<QComboBox>(d, "waveComboBox");
    // The order matters as much as the text, because the stored setting is a position in this
    // list: 3 is cobalt, 5 the user's own value.
    const QStringList expected = {"1.54059 (Cu-Ka1)", "2.28973 (Cr-Ka1)", "1.93604 (Fe-Ka1)",
                                  "1.78900 (Co-Ka1)", "0.70932 (Mo-Ka1)", "User defined"};
    ASSERT_EQ(combo->count(), expected.size());
    for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(combo->itemText(i), expected[i]);
}

TEST_F(WavelengthDialogTest, StoredIndexOpensCobaltAndTheSecondLineFills) {
    // Must be stored before ask(), since the dialog takes its opening entry from it.
    QSettings().setValue("vlemowaveindex", 3);
    const Answer a = ask([](WaveDialog& d) {
        EXPECT_EQ(child<QComboBox>(d, "waveComboBox")->currentIndex(), 3);
        // Ticking the box is what fills in the second wavelength and the ratio, here those of the
        // cobalt entry.
        child<QCheckBox>(d, "wave2CheckBox")->setChecked(true);
        EXPECT_EQ(child<QLineEdit>(d, "wave2LineEdit")->text(), "1.79283");
        EXPECT_EQ(child<QLineEdit>(d, "ratioLineEdit")->text(), "0.5");
        child<QComboBox>(d, "radiationComboBox")->setCurrentIndex(2);
        return pressOk(d);
    });
    // The core's number is one above the combo box index: index 2 comes back as 3.
    EXPECT_EQ(a.radiation, 3);
    EXPECT_EQ(a.count, 2);
    EXPECT_FLOAT_EQ(a.waves[0], 1.789f);
    EXPECT_FLOAT_EQ(a.waves[1], 1.79283f);
    EXPECT_FLOAT_EQ(a.ratios[1], 0.5f);
}

TEST_F(WavelengthDialogTest, UserWavelengthIsCheckedStoredAndOfferedAgain) {
    const Answer a = ask([this](WaveDialog& d) {
        auto* combo = child<QComboBox>(d, "waveComboBox");
        combo->setCurrentIndex(5);
        // Qt emits activated() only for a user's own choice, not for setCurrentIndex(), so the
        // handler is called by hand.
        d.wavelengthsWidget()->onWaveComboActivated(5);
        EXPECT_FALSE(child<QLineEdit>(d, "wave1LineEdit")->isHidden());
        EXPECT_EQ(pressOk(d), QDialog::Rejected) << "an empty field keeps the dialog open";
        EXPECT_EQ(prompts.asked.back().title, "Error");
        EXPECT_EQ(prompts.asked.back().text, "Wavelength is not a valid value.");
        child<QLineEdit>(d, "wave1LineEdit")->setText("1.5406");
        return pressOk(d);
    });
    EXPECT_TRUE(a.accepted);
    EXPECT_FLOAT_EQ(a.waves[0], 1.5406f);
    // Compared as a double: a value that had passed through the core's float would miss 1.5406 by
    // too much.
    EXPECT_DOUBLE_EQ(QSettings().value("velmouserwave").toDouble(), 1.5406);
    EXPECT_EQ(QSettings().value("vlemowaveindex").toInt(), 5);

    // A new dialog shares only the settings with the first, so what it shows must have been
    // stored.
    WaveDialog next(nullptr, 0);
    EXPECT_EQ(child<QComboBox>(next, "waveComboBox")->currentIndex(), 5);
    EXPECT_EQ(child<QLineEdit>(next, "wave1LineEdit")->text(), "1.5406");
    // isHidden() is used because isVisible() is false for every child of a dialog that was never
    // shown.
    EXPECT_FALSE(child<QLineEdit>(next, "wave1LineEdit")->isHidden());
}

TEST_F(WavelengthDialogTest, InvalidSecondLineCollectsBothMessages) {
    WaveDialog d(nullptr, 0);
    child<QCheckBox>(d, "wave2CheckBox")->setChecked(true);
    // Cleared after the box is ticked, since ticking fills both fields.
    child<QLineEdit>(d, "wave2LineEdit")->clear();
    child<QLineEdit>(d, "ratioLineEdit")->clear();
    d.done(QDialog::Accepted);
    ASSERT_FALSE(prompts.asked.empty());
    // Both fields are examined before the box appears, and the messages are joined without a
    // separator.
    EXPECT_EQ(prompts.asked.back().text, "Wavelength 2 is not a valid value.Ratio is not a valid value.");
    EXPECT_EQ(prompts.asked.back().buttons, QMessageBox::Cancel);
    EXPECT_FALSE(QSettings().contains("vlemowaveindex"));
}

TEST_F(WavelengthDialogTest, ValuesOutOfRangeAreRefused) {
    WaveDialog d(nullptr, 0);
    child<QCheckBox>(d, "wave2CheckBox")->setChecked(true);
    child<QLineEdit>(d, "ratioLineEdit")->setText("1.5");
    d.done(QDialog::Accepted);
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.asked.back().text, "Ratio is not a valid value.");
    // A wavelength of 0 passes the field's range but is no radiation.
    child<QComboBox>(d, "waveComboBox")->setCurrentIndex(5);
    child<QLineEdit>(d, "wave1LineEdit")->setText("0");
    // The ratio is made valid again, so that only the zero wavelength is left to refuse.
    child<QLineEdit>(d, "ratioLineEdit")->setText("0.5");
    d.done(QDialog::Accepted);
    EXPECT_EQ(prompts.asked.back().text, "Wavelength is not a valid value.");
    EXPECT_FALSE(QSettings().contains("vlemowaveindex"));
}

TEST_F(WavelengthDialogTest, RejectedDialogNeverHandsZeroToTheCore) {
    const Answer a = ask([](WaveDialog& d) {
        child<QComboBox>(d, "waveComboBox")->setCurrentIndex(5);  // user defined, field empty
        d.reject();
        return d.result();
    });
    EXPECT_FALSE(a.accepted);
    EXPECT_EQ(a.radiation, 1);
    EXPECT_EQ(a.count, 1);
    // The abandoned choice of an empty user field does not come through: the caller gets copper
    // with one wavelength, though the answer is a refusal.
    EXPECT_FLOAT_EQ(a.waves[0], 1.54059f);
    EXPECT_FALSE(QSettings().contains("velmouserwave"));
    EXPECT_FALSE(QSettings().contains("vlemowaveindex"));
}

TEST_F(WavelengthDialogTest, WaitCursorIsLiftedForTheQuestionAndPutBack) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ask([](WaveDialog& d) {
        // Null means that no override cursor is left, so the one set above is really taken off,
        // not covered by another.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        return pressOk(d);
    });
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Takes off the test's own cursor, which would otherwise stay on the application for later
    // tests.
    QApplication::restoreOverrideCursor();
}

}  // namespace
