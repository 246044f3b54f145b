/*
 * Pairs a line edit with a Browse button; the text of the edit is the sole copy of the path, so
 * typed, preset and browsed paths end in the same place, and none is checked here.
 */
#include "app/dbbuild/pathselector.hpp"

#include "app/search/prompts.hpp"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

PathSelector::PathSelector(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName("horizontalLayout");
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(kind == File ? "filePathLineEdit" : "pathLineEdit");
    edit_->setPlaceholderText(kind == File ? tr("Select a file...") : tr("Select a folder..."));
    auto* button = new QPushButton(tr("Browse"), this);
    button->setObjectName("browseButton");
    layout->addWidget(edit_);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &PathSelector::browse);
}

QString PathSelector::path() const { return edit_->text(); }

void PathSelector::setPath(const QString& path) { edit_->setText(path); }

void PathSelector::browse() {
    // The present text, if there is some, is handed on as the starting point.
    const QString start = edit_->text().isEmpty() ? QDir::homePath() : edit_->text();
    const QString chosen = kind_ == File ? prompts::openFileName(this, tr("Select File"), start, filter_)
                                         : prompts::existingFolder(this, tr("Select Folder"), start);
    // An empty answer leaves the field alone, so it cannot wipe a path already entered.
    if (!chosen.isEmpty()) edit_->setText(chosen);
}
