// The About box: banner with name, version and build, links to the
// program's page, the maker's contacts and the article to cite, the licence
// and the path of the settings file.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class Ui_AboutDialog;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    void setWebsite(const QString& url, const QString& text);
    void setContacts(const QString& url, const QString& text);
    void setCitation(const QString& url, const QString& text);

    Ui_AboutDialog* form() const { return ui.get(); }

private:
    std::unique_ptr<Ui_AboutDialog> ui;
};

/// A link as rich text; the address itself is shown when text is empty.
QString makeLinkHtml(const QString& url, const QString& text);

/// Removes an override wait cursor before a dialog opens; true when it did,
/// and the caller then sets the wait cursor again after the dialog.
bool restoreWaitCursor();
