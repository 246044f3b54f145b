// The fixtures of the tests that run the program in window mode: a
// temporary home whose handlers of questions and dialogs go with the test;
// and for the tests that work in the window as a user does, every question
// recorded and answered with `answer`, and save dialogs that choose `saveAs`.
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

class ProgramSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        useTemporaryHome(home);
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

    QTemporaryDir home;
};

class WindowSession : public ProgramSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramSession::SetUp());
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

    // The questions titled `title` asked since the last call, forgotten.
    int askedWithTitle(const QString& title) {
        int n = 0;
        for (const prompts::Question& q : asked) n += q.title == title;
        asked.clear();
        return n;
    }

    std::vector<prompts::Question> asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    QString saveAs;
};

}  // namespace startup_test
