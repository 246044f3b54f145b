// The program data folder and small file-name utilities.
#pragma once

#include <QString>
#include <QStringList>

/// The first of <exe>/../share/velmo/files/ and <exe>/velmodir/ that holds
/// every required file, with a trailing separator; empty with errorText set
/// otherwise.
QString findProgramDataFolder(const QStringList& requiredFiles, QString& errorText);
/// The same search from a given executable folder.
QString findProgramDataFolderFrom(const QString& exeFolder, const QStringList& requiredFiles,
                                  QString& errorText);

QString uniqueFileName(const QString& path);
bool isFileWritable(const QString& path);
QString removeFileExtension(const QString& name);
QString setCurrentDirFromFile(const QString& path);
void makeWritableFileName(QString& path);
