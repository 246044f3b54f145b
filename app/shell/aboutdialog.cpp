/*
 * Builds the About box: lays out its labels, paints the version and build lines onto a banner
 * picture, and opens the links that are clicked. The constructor creates the widgets through
 * setupUi, which also writes the captions and the licence link, then draws the banner and connects
 * the four link labels. The website, contacts and citation rows stay blank until their setters are
 * called. Two free functions serve other dialogs as well: one makes link text, the other takes a
 * wait cursor away.
 */
#include "app/shell/aboutdialog.hpp"

#include "app/shell/buildinfo.hpp"
#include "app/shell/resources.hpp"
#include "app/widgets/prompts.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

// Holds plain pointers and deletes nothing: the widgets are children of the dialog and go with it.
class Ui_AboutDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* aboutLabel = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* websiteLabel = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* contactsLabel = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* citationLabel = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_9 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* settingsFileLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    static QLabel* linkLabel(QWidget* parent, const char* name) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        // The dialog opens the links itself, to say so when no browser can.
        l->setOpenExternalLinks(false);
        // These flags replace the label's defaults, so an address can be selected and copied as
        // well as clicked.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
        return l;
    }

    // A row of the form: its caption and the link beside it.
    QLabel* linkRow(QDialog* d, QLabel*& caption, const char* name) {
        caption = new QLabel(d);
        QLabel* link = linkLabel(d, name);
        formLayout->addRow(caption, link);
        return link;
    }

    void setupUi(QDialog* d) {
        if (d->objectName().isEmpty()) d->setObjectName("AboutDialog");
        d->resize(639, 366);
        d->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        verticalLayout = new QVBoxLayout(d);
        verticalLayout->setObjectName("verticalLayout");
        aboutLabel = new QLabel(d);
        aboutLabel->setObjectName("aboutLabel");
        verticalLayout->addWidget(aboutLabel);
        formLayout = new QFormLayout();
        formLayout->setObjectName("formLayout");
        // linkRow adds to formLayout, so the layout must exist before the first of these calls;
        // the order of the calls is the order of the rows.
        websiteLabel = linkRow(d, label, "websiteLabel");
        contactsLabel = linkRow(d, label_2, "contactsLabel");
        citationLabel = linkRow(d, label_3, "citationLabel");
        label_9 = linkRow(d, label_4, "label_9");
        label_5 = new QLabel(d);
        settingsFileLabel = new QLabel(d);
        settingsFileLabel->setObjectName("settingsFileLabel");
        settingsFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        formLayout->addRow(label_5, settingsFileLabel);
        verticalLayout->addLayout(formLayout);
        buttonBox = new QDialogButtonBox(d);
        buttonBox->setObjectName("buttonBox");
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Ok);
        verticalLayout->addWidget(buttonBox);
        // Must follow the creation of all rows, because it writes to the labels without testing
        // for null.
        retranslateUi(d);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, d, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, d, &QDialog::reject);
    }

    void retranslateUi(QDialog*) {
        auto tr = [](const char* s) { return QCoreApplication::translate("AboutDialog", s); };
        label->setText(tr("Website:"));
        label_2->setText(tr("Contacts:"));
        label_3->setText(tr("Please cite:"));
        label_4->setText(tr("License:"));
        const ProgramLicence licence = programLicence();
        label_9->setText(makeLinkHtml(licence.url, licence.name));
        label_5->setText(tr("Settings file:"));
    }
};

QString makeLinkHtml(const QString& url, const QString& text) {
    // Both values go in with one arg call, which fills the markers in a single pass. With chained
    // calls, the "%2" in an address containing "%2F" would be taken for the second marker.
    return QStringLiteral("<html><head/><body><p><a href=\"%1\"><span style=\" text-decoration: underline; "
                          "color:#0000ff;\">%2</span></a></p></body></html>")
        .arg(url, text.isEmpty() ? url : text);
}

// Looks only at the topmost override cursor and takes off that one level. With no override cursor,
// or one of another shape, it changes nothing and returns false.
bool restoreWaitCursor() {
    const QCursor* c = QApplication::overrideCursor();
    if (!c || c->shape() != Qt::WaitCursor) return false;
    QApplication::restoreOverrideCursor();
    return true;
}

namespace {

// Scales the whole picture to the target rectangle without keeping its proportions; a picture that
// cannot be loaded is left out.
void drawLogo(QPainter& p, const QString& resource, const QRect& target) {
    const QPixmap logo(resource);
    if (!logo.isNull()) p.drawPixmap(target, logo, logo.rect());
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), ui(new Ui_AboutDialog) {
    // Comes before the pixmaps are loaded, since a ":/" path is found only once its resource is
    // registered.
    initShellResources();
    ui->setupUi(this);
    setWindowTitle(tr("About ") + QCoreApplication::applicationName());

    QPixmap banner(QStringLiteral(":/images/images/about.png"));
    // Without the picture the label stays empty, and the rest of the dialog still works.
    if (!banner.isNull()) {
        const BuildInfo info = buildInfoText();
        QPainter p(&banner);
        p.setPen(Qt::black);
        QFont font = p.font();
        font.setPointSize(20);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        // The positions are pixels of the banner picture and y is the text's baseline, so a
        // picture of another size needs new numbers here and below.
        p.drawText(250, 155, QStringLiteral("%1 Version %2").arg(QCoreApplication::applicationName(),
                                                                 QCoreApplication::applicationVersion()));
        font.setWeight(QFont::Normal);
        font.setPointSize(11);
        p.setFont(font);
        p.drawText(250, 185, QStringLiteral("Created on %1").arg(info.buildDate));
        p.drawText(250, 205, info.compiledLine);
        p.drawText(250, 225, info.toolkitLine);
        drawLogo(p, QStringLiteral(":/images/images/logo_KVT_compatto.png"), QRect(270, 290, 179, 114));
        drawLogo(p, QStringLiteral(":/images/images/logo_Wq.png"), QRect(440, 300, 208, 66));
        // Painting ends before the label takes the pixmap, so the label gets the finished picture.
        p.end();
        ui->aboutLabel->setPixmap(banner);
        ui->aboutLabel->setFixedSize(banner.size());
    }
    // A default QSettings finds its file from the application's organization and name, so those
    // must be set before this dialog is made.
    ui->settingsFileLabel->setText(QSettings().fileName());
    for (QLabel* link : {ui->websiteLabel, ui->contactsLabel, ui->citationLabel, ui->label_9})
        connect(link, &QLabel::linkActivated, this,
                [this](const QString& address) { prompts::openUrlOrShow(this, windowTitle(), QUrl(address)); });
}

// Defined here because unique_ptr needs the complete Ui_AboutDialog to delete it, and the header
// only declares that class.
AboutDialog::~AboutDialog() = default;

namespace {

// A link, or "-" when the build gave no address.
QString linkOrNone(const QString& url, const QString& text) {
    // A blank address drops the text too: "  " with the text "Site" gives "-", not a link that
    // leads nowhere.
    return url.trimmed().isEmpty() ? QStringLiteral("-") : makeLinkHtml(url, text);
}

}  // namespace

void AboutDialog::setWebsite(const QString& url, const QString& text) { ui->websiteLabel->setText(linkOrNone(url, text)); }
void AboutDialog::setContacts(const QString& url, const QString& text) { ui->contactsLabel->setText(linkOrNone(url, text)); }
void AboutDialog::setCitation(const QString& url, const QString& text) { ui->citationLabel->setText(linkOrNone(url, text)); }
