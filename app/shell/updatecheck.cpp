/*
 * Finds out in two independent ways whether a newer version exists and tells the user.
 * MaintenanceTool runs a local program as a child process: checkUpdate starts it, the QProcess
 * signals move the state to Running and back, and processFinished reads the listing and asks the
 * user. Updater works over the network: onReply follows a redirect or reads a JSON answer,
 * compares the version in it with the running one and leaves the message to setUpdateAvailable.
 * Neither waits for its result; both continue in slots called from the event loop.
 */
#include "app/shell/updatecheck.hpp"

#include "app/widgets/prompts.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcUpdate, "velmo.update")

const char* const kToolKey = "maintenanceTool";

}  // namespace

MaintenanceTool::MaintenanceTool(QObject* parent) : QObject(parent) {
    connect(&process_, &QProcess::started, this, &MaintenanceTool::processStarted);
    connect(&process_, &QProcess::finished, this, &MaintenanceTool::processFinished);
    connect(&process_, &QProcess::errorOccurred, this, &MaintenanceTool::processError);
}

// A path in the settings wins and is returned untested; startMaintenanceTool checks it. Otherwise
// the tool is expected one level above the program's folder: run from C:/Demo/bin, the result is
// C:/Demo/maintenancetool.exe.
QString MaintenanceTool::toolPath() {
    const QString configured = QSettings().value(kToolKey).toString();
    if (!configured.isEmpty()) return configured;
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    qCDebug(lcUpdate) << "ParentDir: " << dir.absolutePath();
    return dir.absoluteFilePath(QStringLiteral("maintenancetool.exe"));
}

void MaintenanceTool::setState(ProcessState state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
}

void MaintenanceTool::setHasUpdate(bool hasUpdate) {
    if (hasUpdate == hasUpdate_) return;
    hasUpdate_ = hasUpdate;
    emit hasUpdateChanged(hasUpdate);
}

void MaintenanceTool::setUpdateDetails(QString updateDetails) {
    if (updateDetails == updateDetails_) return;
    updateDetails_ = updateDetails;
    emit updateDetailsChanged(updateDetails_);
}

void MaintenanceTool::checkUpdate() { startMaintenanceTool(CheckUpdates); }

void MaintenanceTool::showNotAvailable(const QString& reason) {
    prompts::Question q;
    q.icon = QMessageBox::Warning;
    q.title = tr("Check for Update");
    q.text = tr("The update check is not available: %1").arg(reason);
    q.buttons = QMessageBox::Ok;
    q.defaultButton = QMessageBox::Ok;
    prompts::ask(nullptr, q);
}

void MaintenanceTool::startMaintenanceTool(StartMode mode) {
    const QString path = toolPath();
    qCDebug(lcUpdate) << "PATH: " << path;
    const QFileInfo tool(path);
    if (!tool.isFile() || !tool.isExecutable()) {
        showNotAvailable(tr("no maintenance tool was found at %1.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // Detached, the updater outlives this program; process_, its signals and the state are not
    // involved.
    if (mode == StartUpdater) {
        // The tool's name and argument go to the system as they are: no shell.
        if (!QProcess::startDetached(path, {QStringLiteral("--start-updater")}))
            showNotAvailable(tr("%1 cannot be started.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // process_ is asked and not state_, because state_ turns to Running only when started()
    // arrives; a second call in between would slip past it.
    if (process_.state() != QProcess::NotRunning) {
        qCDebug(lcUpdate) << "Already started.";
        return;
    }
    // The last result is cleared before the new run; latestVersion_ stays and is the fallback in
    // processFinished.
    setUpdateDetails(QString());
    setHasUpdate(false);
    process_.start(path, {QStringLiteral("check-updates")}, QIODevice::ReadWrite);
}

void MaintenanceTool::processStarted() { setState(Running); }

void MaintenanceTool::processError(QProcess::ProcessError error) {
    qCDebug(lcUpdate) << error;
    // QProcess sends no finished() when the start fails, so the user has to be told and the state
    // reset here. After a crash finished() does follow, and its second setState(NotRunning) is
    // silent.
    if (error == QProcess::FailedToStart)
        showNotAvailable(tr("%1 cannot be started.").arg(QDir::toNativeSeparators(process_.program())));
    setState(NotRunning);
}

// True means the output has an update block, even if no version was read from it; *version is then
// left as it was. version may be null. With several entries the last version wins. A warning
// anywhere in the output counts as no update.
bool MaintenanceTool::parseUpdates(const QString& output, QString* version) {
    if (output.isEmpty() || output.contains(QLatin1String("no updates available")) ||
        output.contains(QLatin1String("Warning:")))
        return false;
    // From name="x" version="1.4.2" it captures 1.4.2; an empty version="" does not match.
    static const QRegularExpression attribute(QStringLiteral("version=\"([^\"]+)\""));
    bool inBlock = false, sawBlock = false;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // Trimming removes indentation and the \r of Windows line ends, so a tag only has to be
        // the first text on its line. The rest of the opening tag's line is skipped; entries are
        // read from the next line on.
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("</updates>"))) break;
        if (trimmed.startsWith(QLatin1String("<updates>"))) {
            inBlock = sawBlock = true;
            continue;
        }
        if (!inBlock) continue;
        const QRegularExpressionMatch m = attribute.match(line);
        if (m.hasMatch()) {
            if (version) *version = m.captured(1);
            qCDebug(lcUpdate) << "line: " << line << "Version extracted:" << m.captured(1);
        } else {
            qCDebug(lcUpdate) << "line: " << line << "No match found.";
        }
    }
    // An answer without an update block lists no update.
    return sawBlock;
}

// Exit code 0 is read as a finished check and 1 as an error; any other code shows no message and
// just resets the state.
void MaintenanceTool::processFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    qCDebug(lcUpdate) << "exitCode=" << exitCode << ", exitStatus=" << exitStatus;
    if (exitCode == 0) {
        const QString out = QString::fromLocal8Bit(process_.readAllStandardOutput());
        qCDebug(lcUpdate) << "out>" << out;
        QString version = latestVersion_;
        if (parseUpdates(out, &version)) {
            latestVersion_ = version;
            // Version and details are stored before the flag, so a slot on hasUpdateChanged finds
            // the details already up to date.
            setUpdateDetails(out);
            setHasUpdate(true);
        } else {
            qCDebug(lcUpdate) << "No updates available.";
        }
        // Answering No takes the update back: hasUpdate_ returns to false with a second signal,
        // and it stays true only after Yes.
        if (!showUpdateMessage() && hasUpdate_) setHasUpdate(false);
    } else if (exitCode == 1) {
        qCDebug(lcUpdate) << "err>" << QString::fromLocal8Bit(process_.readAllStandardError());
        prompts::Question q;
        q.icon = QMessageBox::Warning;
        q.title = tr("Check for Update");
        q.text = tr("An error occurred while checking for a software update");
        q.buttons = QMessageBox::Ok;
        q.defaultButton = QMessageBox::Ok;
        prompts::ask(nullptr, q);
    }
    setState(NotRunning);
}

bool MaintenanceTool::showUpdateMessage() {
    const QString name = QCoreApplication::applicationName();
    prompts::Question q;
    q.icon = QMessageBox::Information;
    q.title = tr("Check for Update");
    if (hasUpdate_) {
        q.text = QStringLiteral("<h3>") + tr("Version %1 of %2 has been released!").arg(latestVersion_, name) +
                 QStringLiteral("</h3>") + tr("Would you like to download the update now?");
        q.buttons = QMessageBox::Yes | QMessageBox::No;
        q.defaultButton = QMessageBox::Yes;
        return prompts::ask(nullptr, q) == QMessageBox::Yes;
    }
    q.text = QStringLiteral("<h3>") + tr("Congratulations! You are running the latest version of %1").arg(name) +
             QStringLiteral("</h3>") + tr("No updates are available for the moment");
    q.buttons = QMessageBox::Close;
    q.defaultButton = QMessageBox::Close;
    prompts::ask(nullptr, q);
    return false;
}

// ------------------------------------------------------------------ Updater

Updater::Updater(QObject* parent)
    : QObject(parent),
      moduleName_(QCoreApplication::applicationName()),
      moduleVersion_(QCoreApplication::applicationVersion()),
      manager_(new QNetworkAccessManager(this)) {
    userAgent_ = QStringLiteral("%1/%2 (Qt; Updater)").arg(moduleName_, moduleVersion_);
    connect(manager_, &QNetworkAccessManager::finished, this, &Updater::onReply);
}

// True if a is strictly newer than b, compared number by number: 1.10.0 beats 1.9.3 because 10 >
// 9, which a text comparison would get wrong. If the common parts are equal the longer one wins,
// so 2.0.1 and even 2.0.0 are newer than 2.0. Equal versions give false.
bool Updater::compareVersions(const QString& a, const QString& b) {
    const QStringList x = a.split(QLatin1Char('.')), y = b.split(QLatin1Char('.'));
    const qsizetype common = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int p = x[i].toInt(), q = y[i].toInt();  // not a number: 0
        if (p != q) return p > q;
    }
    return x.size() > y.size();
}

void Updater::onReply(QNetworkReply* reply) {
    reply->deleteLater();
    const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (redirect.isValid()) {
        // A relative target is completed with the address of this reply. The new request ends in
        // this slot again, and its policy lets Qt follow later redirects itself unless they lead
        // from https to http.
        url_ = reply->url().resolved(redirect.toUrl()).toString();
        QNetworkRequest request{QUrl(url_)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        if (!userAgent_.isEmpty()) request.setRawHeader("User-Agent", userAgent_.toUtf8());
        manager_->get(request);
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (reply->error() != QNetworkReply::NoError || doc.isNull()) {
        setUpdateAvailable(false);
        emit checkingFinished(url_);
        return;
    }
    // Missing keys give empty objects and strings, not errors. An empty version counts as 0, so it
    // is not newer than 1.2.0.
    const QJsonObject platform = doc.object().value("updates").toObject().value(platform_).toObject();
    latestVersion_ = platform.value("latest-version").toString();
    downloadUrl_ = platform.value("download-url").toString();
    changelog_ = platform.value("changelog").toString();
    openUrl_ = platform.value("open-url").toString();
    // The fields above must be set by now, since setUpdateAvailable reads the version and the
    // addresses for its message.
    setUpdateAvailable(compareVersions(latestVersion_, moduleVersion_));
    emit checkingFinished(url_);
}

void Updater::setUpdateAvailable(bool available) {
    updateAvailable_ = available;
    prompts::Question q;
    q.icon = QMessageBox::Information;
    q.title = MaintenanceTool::tr("Check for Update");
    // notifyOnUpdate_ brings up only the news of an update, notifyOnFinish_ either result. With
    // both off the flag is set without a message.
    if (available && (notifyOnUpdate_ || notifyOnFinish_)) {
        q.text = QStringLiteral("<h3>") +
                 MaintenanceTool::tr("Version %1 of %2 has been released!").arg(latestVersion_, moduleName_) +
                 QStringLiteral("</h3>") + MaintenanceTool::tr("Would you like to download the update now?");
        q.buttons = QMessageBox::Yes | QMessageBox::No;
        q.defaultButton = QMessageBox::Yes;
        if (prompts::ask(nullptr, q) == QMessageBox::Yes)
            QDesktopServices::openUrl(QUrl(openUrl_.isEmpty() ? downloadUrl_ : openUrl_));
    } else if (!available && notifyOnFinish_) {
        q.text = QStringLiteral("<h3>") +
                 MaintenanceTool::tr("Congratulations! You are running the latest version of %1").arg(moduleName_) +
                 QStringLiteral("</h3>") + MaintenanceTool::tr("No updates are available for the moment");
        q.buttons = QMessageBox::Close;
        q.defaultButton = QMessageBox::Close;
        prompts::ask(nullptr, q);
    }
}
