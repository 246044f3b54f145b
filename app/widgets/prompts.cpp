#include "app/widgets/prompts.hpp"

#include <QCheckBox>
#include <QDesktopServices>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>

namespace prompts {
namespace {

MessageHandler& messageHandler() { static MessageHandler h; return h; }
FileHandler& fileHandler() { static FileHandler h; return h; }
ColorHandler& colorHandler() { static ColorHandler h; return h; }
TextHandler& textHandler() { static TextHandler h; return h; }
DialogHandler& dialogHandler() { static DialogHandler h; return h; }
CheckedMessageHandler& checkedMessageHandler() { static CheckedMessageHandler h; return h; }
UrlHandler& urlHandler() { static UrlHandler h; return h; }

FileAnswer chooseFile(QWidget* parent, const FileQuestion& q) {
    if (fileHandler()) return fileHandler()(q);
    FileAnswer a;
    switch (q.kind) {
    case FileChoice::OpenFile: {
        const QString p = QFileDialog::getOpenFileName(parent, q.caption, q.folder, q.filter,
                                                       &a.selectedFilter);
        if (!p.isEmpty()) a.paths << p;
        break;
    }
    case FileChoice::OpenFiles:
        a.paths = QFileDialog::getOpenFileNames(parent, q.caption, q.folder, q.filter,
                                                &a.selectedFilter);
        break;
    case FileChoice::SaveFile: {
        const QString p = QFileDialog::getSaveFileName(parent, q.caption, q.folder, q.filter,
                                                       &a.selectedFilter);
        if (!p.isEmpty()) a.paths << p;
        break;
    }
    case FileChoice::ExistingFolder: {
        const QString p = QFileDialog::getExistingDirectory(parent, q.caption, q.folder);
        if (!p.isEmpty()) a.paths << p;
        break;
    }
    }
    return a;
}

QString firstPath(QWidget* parent, FileChoice kind, const QString& caption, const QString& folder,
                  const QString& filter, QString* selectedFilter) {
    const FileAnswer a = chooseFile(parent, {kind, caption, folder, filter});
    if (selectedFilter && !a.selectedFilter.isEmpty()) *selectedFilter = a.selectedFilter;
    return a.paths.isEmpty() ? QString() : a.paths.first();
}

}  // namespace

void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setFileHandler(FileHandler handler) { fileHandler() = std::move(handler); }
void setColorHandler(ColorHandler handler) { colorHandler() = std::move(handler); }
void setTextHandler(TextHandler handler) { textHandler() = std::move(handler); }
void setCheckedMessageHandler(CheckedMessageHandler handler) { checkedMessageHandler() = std::move(handler); }
void setUrlHandler(UrlHandler handler) { urlHandler() = std::move(handler); }

bool openUrl(const QUrl& url) { return urlHandler() ? urlHandler()(url) : QDesktopServices::openUrl(url); }

void openUrlOrShow(QWidget* parent, const QString& title, const QUrl& url) {
    if (openUrl(url)) return;
    information(parent, title,
                QObject::tr("No web browser could be started for this link.\n"
                            "Copy the address into a browser:\n%1")
                    .arg(url.toString()));
}

QMessageBox::StandardButton ask(QWidget* parent, const Question& q) {
    if (messageHandler()) return messageHandler()(q);
    QMessageBox box(q.icon, q.title, q.text, q.namedButtons.isEmpty() ? q.buttons : QMessageBox::NoButton, parent);
    if (!q.informativeText.isEmpty()) box.setInformativeText(q.informativeText);
    if (!q.details.isEmpty()) box.setDetailedText(q.details);
    if (q.namedButtons.isEmpty()) {
        if (q.defaultButton != QMessageBox::NoButton) box.setDefaultButton(q.defaultButton);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    QList<QAbstractButton*> buttons;
    for (const NamedButton& b : q.namedButtons) {
        buttons << box.addButton(b.text, b.role);
        if (b.role == QMessageBox::RejectRole) {
            escape = b.answer;
            box.setEscapeButton(buttons.last());
        }
    }
    box.exec();
    const qsizetype i = buttons.indexOf(box.clickedButton());
    return i >= 0 ? q.namedButtons[i].answer : escape;
}

QMessageBox::StandardButton askWithCheckBox(QWidget* parent, const Question& q, const QString& checkBoxText,
                                            bool* checked) {
    bool state = checked && *checked;
    QMessageBox::StandardButton answer;
    if (checkedMessageHandler()) {
        answer = checkedMessageHandler()(q, checkBoxText, &state);
    } else if (messageHandler()) {
        answer = messageHandler()(q);
    } else {
        QMessageBox box(q.icon, q.title, q.text, q.buttons, parent);
        if (q.defaultButton != QMessageBox::NoButton) box.setDefaultButton(q.defaultButton);
        auto* check = new QCheckBox(checkBoxText, &box);
        check->setChecked(state);
        box.setCheckBox(check);
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
        state = check->isChecked();
    }
    if (checked) *checked = state;
    return answer;
}

void information(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, {QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok});
}

void warning(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, {QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok});
}

void critical(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, {QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok});
}

bool confirm(QWidget* parent, const QString& title, const QString& text) {
    return ask(parent, {QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::No}) == QMessageBox::Yes;
}

QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                     const QString& filter, QString* selectedFilter) {
    return firstPath(parent, FileChoice::OpenFile, caption, folder, filter, selectedFilter);
}

QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter, QString* selectedFilter) {
    const FileAnswer a = chooseFile(parent, {FileChoice::OpenFiles, caption, folder, filter});
    if (selectedFilter && !a.selectedFilter.isEmpty()) *selectedFilter = a.selectedFilter;
    return a.paths;
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                     const QString& filter, QString* selectedFilter) {
    return firstPath(parent, FileChoice::SaveFile, caption, folder, filter, selectedFilter);
}

QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) {
    return firstPath(parent, FileChoice::ExistingFolder, caption, folder, QString(), nullptr);
}

QColor color(QWidget* parent, const QColor& initial, const QString& title) {
    if (colorHandler()) return colorHandler()(initial, title);
    return QColorDialog::getColor(initial, parent, title);
}

bool text(QWidget* parent, const QString& title, const QString& label, QString* value) {
    if (textHandler()) return textHandler()(title, label, value);
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, value ? *value : QString(), &ok);
    if (ok && value) *value = answer;
    return ok;
}

void setDialogHandler(DialogHandler handler) { dialogHandler() = std::move(handler); }

int run(QDialog& dialog) {
    if (dialogHandler()) {
        const int code = dialogHandler()(dialog);
        dialog.setResult(code);
        return code;
    }
    return dialog.exec();
}

}  // namespace prompts
