// Modal questions and file choices of the front end, behind one seam.
//
// Every message box, file dialog, colour dialog and one-line text question
// of the windows goes through these functions.  A test installs a handler
// that answers at once (and records what was asked), so no test ever blocks
// on a modal dialog; without a handler the real Qt dialog is shown.
#pragma once

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QDialog;
class QWidget;

namespace prompts {

/// A button of a question with a text of its own; pressing it answers
/// `answer`.
struct NamedButton {
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

/// What a modal question showed: used by test handlers to answer and record.
struct Question {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    /// Text behind the box's "Show Details..." button; none when empty.
    QString details = {};
    /// Text under the main text; none when empty.
    QString informativeText = {};
    /// Buttons with texts of their own, shown in place of `buttons` when
    /// there are any; a box closed otherwise answers the one whose role is
    /// RejectRole.
    QList<NamedButton> namedButtons = {};
};

/// The kinds of file choice.
enum class FileChoice { OpenFile, OpenFiles, SaveFile, ExistingFolder };

struct FileQuestion {
    FileChoice kind = FileChoice::OpenFile;
    QString caption;
    QString folder;     // start folder or proposed file
    QString filter;     // ";;"-separated name filters
};

/// Answer to a file choice: the chosen paths (empty when cancelled) and the
/// filter the user picked (may be empty).
struct FileAnswer {
    QStringList paths;
    QString selectedFilter;
};

using MessageHandler = std::function<QMessageBox::StandardButton(const Question&)>;
using FileHandler = std::function<FileAnswer(const FileQuestion&)>;
using ColorHandler = std::function<QColor(const QColor& initial, const QString& title)>;
/// Returns false for Cancel; else the answer goes to *text.
using TextHandler = std::function<bool(const QString& title, const QString& label, QString* text)>;
/// A question with a check box under its text: *checked is the box's state
/// going in and the user's choice coming out.
using CheckedMessageHandler =
    std::function<QMessageBox::StandardButton(const Question&, const QString& checkBoxText, bool* checked)>;

/// Installs a handler in place of the real dialogs; an empty function
/// brings the real dialogs back.
void setMessageHandler(MessageHandler handler);
void setFileHandler(FileHandler handler);
void setColorHandler(ColorHandler handler);
void setTextHandler(TextHandler handler);
void setCheckedMessageHandler(CheckedMessageHandler handler);

/// A message box with the given buttons; returns the button pressed
/// (Escape or closing gives the escape button Qt chooses).
QMessageBox::StandardButton ask(QWidget* parent, const Question& question);

/// A message box with a check box; *checked goes in as the box's initial
/// state and comes out as the user left it.  Without a handler of its own,
/// an installed message handler answers and the check box keeps its state.
QMessageBox::StandardButton askWithCheckBox(QWidget* parent, const Question& question,
                                            const QString& checkBoxText, bool* checked);

/// Shorthands for one-button boxes.
void information(QWidget* parent, const QString& title, const QString& text);
void warning(QWidget* parent, const QString& title, const QString& text);
void critical(QWidget* parent, const QString& title, const QString& text);
/// Yes/No question, No the default; true for Yes.
bool confirm(QWidget* parent, const QString& title, const QString& text);

/// File choices; an empty result (or list) means the user cancelled.
QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                     const QString& filter, QString* selectedFilter = nullptr);
QStringList openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                          const QString& filter, QString* selectedFilter = nullptr);
QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                     const QString& filter, QString* selectedFilter = nullptr);
QString existingFolder(QWidget* parent, const QString& caption, const QString& folder);

/// Colour choice; an invalid colour means the user cancelled.
QColor color(QWidget* parent, const QColor& initial, const QString& title);

/// One line of text; false when the user cancelled.
bool text(QWidget* parent, const QString& title, const QString& label, QString* value);

/// Opens an address in the desktop's browser; false when nothing could
/// open it (no browser on the machine).  A test handler answers in place
/// of the desktop.
using UrlHandler = std::function<bool(const QUrl& url)>;
void setUrlHandler(UrlHandler handler);
bool openUrl(const QUrl& url);
/// As openUrl; when nothing opens it, an information box titled `title`
/// says so and gives the address to copy.
void openUrlOrShow(QWidget* parent, const QString& title, const QUrl& url);

/// Runs one of the program's own modal dialogs (pickers, choosers, save
/// dialogs); returns its result code (QDialog::Accepted or Rejected).  A test
/// handler gets the dialog fully built, may work its widgets and returns the
/// code in place of exec().
using DialogHandler = std::function<int(QDialog& dialog)>;
void setDialogHandler(DialogHandler handler);
int run(QDialog& dialog);

}  // namespace prompts
