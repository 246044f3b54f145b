// Process set-up shared by the widget test programs: a QApplication on the
// offscreen platform, settings of their own in a temporary XDG_CONFIG_HOME,
// and a recorder for the modal questions so that no test ever blocks.
#pragma once

#include "app/widgets/prompts.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <deque>
#include <vector>

class GuiTestEnvironment : public ::testing::Environment {
public:
    /// programName must outlive the test run (a string literal).
    explicit GuiTestEnvironment(char* programName) { argv_[0] = programName; }
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
        app_ = new QApplication(argc_, argv_);
        QCoreApplication::setOrganizationName("Wq");
        QCoreApplication::setApplicationName("velmo");
        QLoggingCategory::setFilterRules("velmo.search.info=false");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    void TearDown() override {
        prompts::setMessageHandler({});
        prompts::setFileHandler({});
        prompts::setColorHandler({});
        prompts::setTextHandler({});
        delete app_;
    }
    static QString configDir() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }

private:
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QApplication* app_ = nullptr;
    QTemporaryDir dir_;
};

/// Answers modal questions from a queue and keeps what was asked.  A
/// question with no queued answer gets the box's default button (or Ok).
/// File choices answer from their own queue; an empty queue cancels.
class PromptRecorder {
public:
    PromptRecorder() {
        prompts::setMessageHandler([this](const prompts::Question& q) {
            asked.push_back(q);
            if (!answers.empty()) {
                const auto a = answers.front();
                answers.pop_front();
                return a;
            }
            return q.defaultButton != QMessageBox::NoButton ? q.defaultButton : QMessageBox::Ok;
        });
        prompts::setFileHandler([this](const prompts::FileQuestion& q) {
            fileAsked.push_back(q);
            if (files.empty()) return prompts::FileAnswer{};
            const auto a = files.front();
            files.pop_front();
            return a;
        });
        prompts::setColorHandler([this](const QColor& initial, const QString&) {
            if (colors.empty()) return QColor();
            const QColor c = colors.front();
            colors.pop_front();
            return c.isValid() ? c : initial;
        });
        prompts::setTextHandler([this](const QString&, const QString&, QString* value) {
            if (texts.empty()) return false;
            *value = texts.front();
            texts.pop_front();
            return true;
        });
    }
    ~PromptRecorder() {
        prompts::setMessageHandler({});
        prompts::setFileHandler({});
        prompts::setColorHandler({});
        prompts::setTextHandler({});
    }
    PromptRecorder(const PromptRecorder&) = delete;
    PromptRecorder& operator=(const PromptRecorder&) = delete;

    /// Queues the answer to a file choice.
    void chooseFiles(const QStringList& paths, const QString& filter = QString()) {
        files.push_back({paths, filter});
    }

    std::vector<prompts::Question> asked;
    std::deque<QMessageBox::StandardButton> answers;
    std::vector<prompts::FileQuestion> fileAsked;
    std::deque<prompts::FileAnswer> files;
    std::deque<QColor> colors;
    std::deque<QString> texts;
};
