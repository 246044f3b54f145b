// What a run of a program gives the shell tests: its exit code and what it
// wrote, taken once the process has ended.
#pragma once

#include <QProcess>

#include <string>

namespace shelltest {

struct Outcome {
    int code;
    std::string out, err;
};

// Waits up to a minute for the started process: one that does not end in
// time is killed and reported as exit code -1, one that crashed as 128 plus
// its code.
inline Outcome finished(QProcess& p) {
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }
    const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 128 + p.exitCode();
    return {code, p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

}  // namespace shelltest
