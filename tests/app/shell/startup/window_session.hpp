// The fixture of the tests that work in the window as a user does: a
// temporary home, every question recorded and answered with `answer`, and
// save dialogs that choose `saveAs`.
#pragma once

#include "tests/app/shell/startup/run_program.hpp"
#include "app/shell/guifrontend.hpp"
#include "app/widgets/prompts.hpp"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace startup_test {

class WindowSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        useTemporaryHome(home);
        prompts::setMessageHandler([this](const prompts::Question& q) {
            asked.push_back(q);
            return answer;
        });
        prompts::setDialogHandler([this](QDialog& d) {
            auto* files = qobject_cast<QFileDialog*>(&d);
            if (!files || saveAs.isEmpty()) return int(QDialog::Rejected);
            files->selectFile(saveAs);
            return int(QDialog::Accepted);
        });
    }
    void TearDown() override {
        prompts::setMessageHandler({});
        prompts::setDialogHandler({});
        setGuiFrontEnd({});
    }

    // Runs the program with the arguments; `inside` runs once its event
    // loop has started, then the program ends.
    int runProgram(QStringList arguments, const std::function<void()>& inside) {
        return startup_test::runProgram(std::move(arguments), inside);
    }

    // The questions titled `title` asked since the last call, forgotten.
    int askedWithTitle(const QString& title) {
        int n = 0;
        for (const prompts::Question& q : asked) n += q.title == title;
        asked.clear();
        return n;
    }

    QTemporaryDir home;
    std::vector<prompts::Question> asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    QString saveAs;
};

}  // namespace startup_test
