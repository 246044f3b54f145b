// A line edit with a Browse button for choosing one file.
#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

class Ui_FileSelectorWidget {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QLineEdit* filePathLineEdit = nullptr;
    QPushButton* browseButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

class FileSelectorWidget : public QWidget {
    Q_OBJECT
public:
    explicit FileSelectorWidget(QWidget* parent = nullptr);
    ~FileSelectorWidget() override;

    QString filePath() const;
    /// Filter of the file chooser in Qt's syntax ("PDF-2 files (*.dat);;All files (*)").
    void setFilter(const QString& filter);
    QString filter() const { return filter_; }

signals:
    /// Every change of the text, typed or picked.
    void fileSelected(QString filePath);

public slots:
    void onBrowseClicked();

private:
    Ui_FileSelectorWidget* ui;
    QString filter_ = QStringLiteral("All Files (*.*)");
};
