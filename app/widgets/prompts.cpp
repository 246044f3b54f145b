/*
 * Puts the program's questions to the user (messages, files, colours, texts, links, whole dialogs)
 * through one set of functions whose answers can be supplied by handlers. Each kind of question
 * has a handler slot; while it is filled the handler answers and no window opens, and while it is
 * empty the Qt dialog or desktop service is used. The message helpers lead to ask(), the file
 * helpers to chooseFile(). The slots are process-wide and have no locking, and the dialogs belong
 * to the GUI thread.
 */
#include "app/widgets/prompts.hpp"

#include <QCheckBox>
#include <QDesktopServices>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace prompts {
namespace {

// Each slot is a function-local static, created empty at first use, so a handler can be set during
// start-up regardless of the order in which other globals are initialised.
MessageHandler& messageHandler() { static MessageHandler h; return h; }
FileHandler& fileHandler() { static FileHandler h; return h; }
ColorHandler& colorHandler() { static ColorHandler h; return h; }
TextHandler& textHandler() { static TextHandler h; return h; }
DialogHandler& dialogHandler() { static DialogHandler h; return h; }
CheckedMessageHandler& checkedMessageHandler() { static CheckedMessageHandler h; return h; }
UrlHandler& urlHandler() { static UrlHandler h; return h; }

// A cancelled chooser leaves paths empty, and callers take that as the only sign of cancelling.
// The folder chooser has no filters, so selectedFilter stays empty there.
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
    // The caller's filter is overwritten only when the answer names one, so a remembered filter
    // survives otherwise. Its old value is not used to preselect a filter.
    if (selectedFilter && !a.selectedFilter.isEmpty()) *selectedFilter = a.selectedFilter;
    return a.paths.isEmpty() ? QString() : a.paths.first();
}

// The room the details of a box take when shown: as much of their widest
// line and of their lines as the screen holds.
void giveDetailsRoom(QDialog& box, QPlainTextEdit& details) {
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics = details.fontMetrics();
    int widest = 0;
    const QStringList lines = details.toPlainText().split('\n');
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    // What the box needs besides the details: margins, texts and buttons. The details must already
    // be visible, because a layout leaves hidden widgets out of its size hint.
    const QSize around = box.sizeHint() - details.sizeHint();
    // The box keeps at least its present width unless the cap of nine tenths of the screen is
    // smaller. With 1920 available, a widest line of 1500 and 40 around it, 1500 + 60 + 40 = 1600
    // stays below the cap of 1728.
    const int width = std::min(std::max(box.width(), widest + 60 + around.width()), area.width() * 9 / 10);
    // The same for the height, capped at 17/20: 100 lines of 16 with 150 around them ask for 1790,
    // but an area 1040 high allows 884 and the details scroll.
    const int height = std::min(std::max(box.height(), int(lines.size()) * metrics.lineSpacing() + 40 + around.height()),
                                area.height() * 17 / 20);
    box.resize(width, height);
    // Kept on the screen as it grows.
    QRect frame = box.frameGeometry();
    // With an area from 0 to 1919 and a frame 1600 wide, a left edge at 500 moves to 319. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp does not
    // allow; a frame too large for the area then lines up with its left or top edge.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    box.move(frame.topLeft());
}

// A box with details, as a message box shows one, but resizable: its
// details, behind "Show Details...", get the room their lines need, as much
// of the screen as that is, each line whole on one line.
QMessageBox::StandardButton askWithDetails(QWidget* parent, const Question& q) {
    QDialog box(parent);
    box.setObjectName("detailsBox");
    box.setWindowTitle(q.title);
    box.setSizeGripEnabled(true);
    auto* grid = new QGridLayout(&box);
    if (q.icon != QMessageBox::NoIcon) {
        auto* icon = new QLabel(&box);
        const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        const QStyle::StandardPixmap kind = q.icon == QMessageBox::Information ? QStyle::SP_MessageBoxInformation
                                            : q.icon == QMessageBox::Warning   ? QStyle::SP_MessageBoxWarning
                                            : q.icon == QMessageBox::Critical  ? QStyle::SP_MessageBoxCritical
                                                                               : QStyle::SP_MessageBoxQuestion;
        icon->setPixmap(box.style()->standardIcon(kind, nullptr, &box).pixmap(side, side));
        icon->setAlignment(Qt::AlignTop);
        grid->addWidget(icon, 0, 0, 2, 1);
    }
    auto* text = new QLabel(q.text, &box);
    text->setObjectName("text");
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(text, 0, 1);
    if (!q.informativeText.isEmpty()) {
        auto* informative = new QLabel(q.informativeText, &box);
        informative->setWordWrap(true);
        grid->addWidget(informative, 1, 1);
    }
    auto* details = new QPlainTextEdit(q.details, &box);
    details->setObjectName("detailsText");
    details->setReadOnly(true);
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    details->hide();
    grid->addWidget(details, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(&box);
    // answer is set by a pressed button; escape is what the caller gets when the box is closed
    // with Esc or from its title bar.
    QMessageBox::StandardButton answer = QMessageBox::NoButton, escape = QMessageBox::NoButton;
    if (q.namedButtons.isEmpty()) {
        // The casts rely on QMessageBox and QDialogButtonBox using the same numbers for their
        // standard buttons; the roles below rely on the same.
        buttons->setStandardButtons(QDialogButtonBox::StandardButtons(int(q.buttons)));
        // The first of Cancel, No and Ok that the question offers becomes the escape answer: Yes
        // and No give No, Ok alone gives Ok.
        for (const QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
            if (escape == QMessageBox::NoButton && q.buttons.testFlag(b)) escape = b;
        if (QPushButton* d = buttons->button(QDialogButtonBox::StandardButton(int(q.defaultButton)))) d->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::clicked, &box, [&](QAbstractButton* b) {
            const QDialogButtonBox::StandardButton pressed = buttons->standardButton(b);
            if (pressed == QDialogButtonBox::NoButton) return;  // the details' own button
            answer = QMessageBox::StandardButton(int(pressed));
            // Accepts for Cancel and No as well, since accept() here only means that a button was
            // pressed; the choice itself is in answer.
            box.accept();
        });
    } else {
        for (const NamedButton& n : q.namedButtons) {
            QPushButton* b = buttons->addButton(n.text, QDialogButtonBox::ButtonRole(int(n.role)));
            if (n.role == QMessageBox::RejectRole) escape = n.answer;
            // n is copied into the lambda because the click comes during exec(), after the loop
            // has ended.
            QObject::connect(b, &QPushButton::clicked, &box, [&, n] {
                answer = n.answer;
                box.accept();
            });
        }
    }
    QPushButton* toggle = buttons->addButton(QObject::tr("Show Details..."), QDialogButtonBox::ActionRole);
    toggle->setObjectName("showDetails");
    // Keeps Enter from pressing this button in place of an answer.
    toggle->setAutoDefault(false);
    QObject::connect(toggle, &QPushButton::clicked, &box, [&] {
        const bool show = !details->isVisible();
        details->setVisible(show);
        toggle->setText(show ? QObject::tr("Hide Details...") : QObject::tr("Show Details..."));
        // Comes after setVisible(), as giveDetailsRoom() measures the box with the details in it.
        // Hiding them shrinks the box to its contents again.
        if (show) giveDetailsRoom(box, *details);
        else box.adjustSize();
    });
    grid->addWidget(buttons, 3, 0, 1, 2);
    if (box.exec() != QDialog::Accepted) return escape;
    return answer;
}

}  // namespace

// Passing an empty function to one of these setters brings the real dialog back.
void setMessageHandler(MessageHandler handler) { messageHandler() = std::move(handler); }
void setFileHandler(FileHandler handler) { fileHandler() = std::move(handler); }
void setColorHandler(ColorHandler handler) { colorHandler() = std::move(handler); }
void setTextHandler(TextHandler handler) { textHandler() = std::move(handler); }
void setCheckedMessageHandler(CheckedMessageHandler handler) { checkedMessageHandler() = std::move(handler); }
void setUrlHandler(UrlHandler handler) { urlHandler() = std::move(handler); }

bool openUrl(const QUrl& url) { return urlHandler() ? urlHandler()(url) : QDesktopServices::openUrl(url); }

// The fallback message goes through ask(), so an installed message handler receives it too.
void openUrlOrShow(QWidget* parent, const QString& title, const QUrl& url) {
    if (openUrl(url)) return;
    information(parent, title,
                QObject::tr("No web browser could be started for this link.\n"
                            "Copy the address into a browser:\n%1")
                    .arg(url.toString()));
}

// The handler comes first, so it also gets questions with details. Without one, details lead to
// the resizable box and the rest to a plain QMessageBox.
QMessageBox::StandardButton ask(QWidget* parent, const Question& q) {
    if (messageHandler()) return messageHandler()(q);
    if (!q.details.isEmpty()) return askWithDetails(parent, q);
    QMessageBox box(q.icon, q.title, q.text, q.namedButtons.isEmpty() ? q.buttons : QMessageBox::NoButton, parent);
    if (!q.informativeText.isEmpty()) box.setInformativeText(q.informativeText);
    if (q.namedButtons.isEmpty()) {
        if (q.defaultButton != QMessageBox::NoButton) box.setDefaultButton(q.defaultButton);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    // Filled in the order of q.namedButtons, so that a button's position here is the index of its
    // answer.
    QList<QAbstractButton*> buttons;
    for (const NamedButton& b : q.namedButtons) {
        buttons << box.addButton(b.text, b.role);
        if (b.role == QMessageBox::RejectRole) {
            escape = b.answer;
            box.setEscapeButton(buttons.last());
        }
    }
    box.exec();
    // indexOf() gives -1 when no listed button was clicked, and the answer of the reject button
    // stands in; without such a button that is NoButton.
    const qsizetype i = buttons.indexOf(box.clickedButton());
    return i >= 0 ? q.namedButtons[i].answer : escape;
}

// A checked-message handler may change the state, a plain message handler leaves it as it came.
// The box built here takes only the icon, title, text, standard buttons and default from q.
// checked may be null: the box then starts unticked and its state is dropped.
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
    // Written back whichever button was pressed, so a caller that wants the tick only with a
    // certain answer has to test the answer itself.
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

// Only an explicit Yes gives true. No is the default button and also what Esc gives, so pressing
// Enter at once or closing the box declines.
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

// Cancelling the colour dialog gives an invalid QColor, so callers have to test isValid() before
// using the result.
QColor color(QWidget* parent, const QColor& initial, const QString& title) {
    if (colorHandler()) return colorHandler()(initial, title);
    return QColorDialog::getColor(initial, parent, title);
}

// value supplies the starting text and receives the answer. It changes only on Ok, and an empty
// text confirmed with Ok still returns true. The handler gets the pointer unchecked, so it has to
// cope with null if a caller passes that.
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
        // exec() would have set the result; here it is set by hand so that dialog.result() agrees
        // with the returned code. done() is not called, so work a dialog does there happens only
        // if the handler triggers it.
        dialog.setResult(code);
        return code;
    }
    return dialog.exec();
}

}  // namespace prompts
