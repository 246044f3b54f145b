// The update check through the installer's maintenance tool: ask it for
// updates ("check-updates"), tell the user, and start its updater
// ("--start-updater") when the user wants the update.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

class MaintenanceTool : public QObject {
    Q_OBJECT
public:
    enum ProcessState { NotRunning = 0, Running = 1 };
    Q_ENUM(ProcessState)
    enum StartMode { CheckUpdates = 0, StartUpdater = 1 };
    Q_ENUM(StartMode)

    explicit MaintenanceTool(QObject* parent = nullptr);

    bool hasUpdate() const { return hasUpdate_; }
    ProcessState state() const { return state_; }
    QString updateDetails() const { return updateDetails_; }
    QString latestVersion() const { return latestVersion_; }

    /// The tool to run: the settings key "maintenanceTool" when set, else
    /// "maintenancetool.exe" in the parent folder of the program's folder.
    static QString toolPath();
    /// The version offered by the tool's answer, or empty; false when the
    /// answer lists no update.
    static bool parseUpdates(const QString& output, QString* version);

    /// True when the user chose Yes.
    bool showUpdateMessage();

signals:
    void stateChanged(MaintenanceTool::ProcessState state);
    void hasUpdateChanged(bool hasUpdate);
    void updateDetailsChanged(QString updateDetails);

public slots:
    void checkUpdate();
    void startMaintenanceTool(MaintenanceTool::StartMode mode = StartUpdater);
    void setHasUpdate(bool hasUpdate);
    void setUpdateDetails(QString updateDetails);
    void processStarted();
    void processFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void processError(QProcess::ProcessError error);

private:
    void setState(ProcessState state);
    void showNotAvailable(const QString& path);

    ProcessState state_ = NotRunning;
    bool hasUpdate_ = false;
    QString updateDetails_;
    QProcess process_;
    QString latestVersion_;
};

class QNetworkAccessManager;
class QNetworkReply;

/// An update check through a web request answered by a JSON document
/// ({"updates": {"<platform>": {"latest-version", "download-url",
/// "changelog", "open-url"}}}).  The program has no address for it and
/// never sends its first request.
class Updater : public QObject {
    Q_OBJECT
public:
    explicit Updater(QObject* parent = nullptr);

    /// True when version a is newer than b ("1.0.10" is newer than "1.0.9";
    /// "1.1.0" newer than "1.1"; parts that are no number count 0).
    static bool compareVersions(const QString& a, const QString& b);
    bool updateAvailable() const { return updateAvailable_; }
    QString latestVersion() const { return latestVersion_; }

signals:
    void checkingFinished(QString url);

public slots:
    void onReply(QNetworkReply* reply);
    void setUpdateAvailable(bool available);

private:
    QString url_;
    QString userAgent_;
    bool notifyOnUpdate_ = true;
    bool notifyOnFinish_ = false;
    bool updateAvailable_ = false;
    QString openUrl_;
    QString platform_ = QStringLiteral("windows");
    QString changelog_;
    QString moduleName_;
    QString downloadUrl_;
    QString moduleVersion_;
    QString latestVersion_;
    QNetworkAccessManager* manager_ = nullptr;
};
