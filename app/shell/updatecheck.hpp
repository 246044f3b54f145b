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
