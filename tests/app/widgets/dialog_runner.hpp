// Answers the program's own modal dialogs (prompts::run) in tests: each
// queued step works the built dialog and returns its result code.
#pragma once

#include "app/widgets/prompts.hpp"

#include <QDialog>

#include <deque>
#include <functional>

class DialogRunner {
public:
    using Step = std::function<int(QDialog&)>;
    DialogRunner() {
        prompts::setDialogHandler([this](QDialog& d) {
            ++runs;
            if (steps.empty()) return int(QDialog::Rejected);
            Step s = steps.front();
            steps.pop_front();
            return s(d);
        });
    }
    ~DialogRunner() { prompts::setDialogHandler({}); }
    DialogRunner(const DialogRunner&) = delete;
    DialogRunner& operator=(const DialogRunner&) = delete;

    /// Works the dialog as T (the test fails when it is another kind).
    template <class T>
    void then(std::function<int(T&)> step) {
        steps.push_back([step](QDialog& d) {
            T* t = qobject_cast<T*>(&d);
            return t ? step(*t) : -1;
        });
    }

    std::deque<Step> steps;
    int runs = 0;
};
