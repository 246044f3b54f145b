// A line edit with a Browse button for choosing one folder.
#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

class Ui_FolderSelectorWidget {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QLineEdit* pathLineEdit = nullptr;
    QPushButton* browseButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class FolderSelectorWidget : public QWidget {
    Q_OBJECT
public:
    explicit FolderSelectorWidget(QWidget* parent = nullptr);
    ~FolderSelectorWidget() override;

    QString path() const;
    void setPath(const QString& path);

signals:
    /// Every change of the text; a pick that changes it emits twice.
    void folderChanged(QString path);

public slots:
    void onBrowseClicked();
    void onPathEdited(QString text);

private:
    Ui_FolderSelectorWidget* ui;
};
