// A path field with a Browse button, for a file or for a folder, used by
// the create-database dialog.  The choice dialogs go through the prompts.
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

class PathSelector : public QWidget {
public:
    enum Kind { File, Folder };

    explicit PathSelector(Kind kind, QWidget* parent = nullptr);

    QString path() const;
    void setPath(const QString& path);
    /// Filter of the file choice, as "Text (*.ext);;All files (*)".
    void setFilter(const QString& filter) { filter_ = filter; }
    QLineEdit* lineEdit() const { return edit_; }

private:
    void browse();

    Kind kind_;
    QString filter_ = QStringLiteral("All Files (*.*)");
    QLineEdit* edit_ = nullptr;
};
