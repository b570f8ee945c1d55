// The real gadget program run as a child process of a test, with its log (stderr) collected.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

struct GadgetProcess {
    QProcess process;
    QByteArray log;

    explicit GadgetProcess(const QProcessEnvironment &env, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(TRAWLIX_BINARY_DIR "/app/trawlix"));
        process.setArguments(arguments);
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { log += process.readAllStandardError(); });
    }
    ~GadgetProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits until the log holds line; false when it did not come in ms or the program ended.
    bool waitFor(const char *line, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!log.contains(line)) {
            if (t.elapsed() > ms || process.state() == QProcess::NotRunning)
                return log.contains(line);
            process.waitForReadyRead(200);
            log += process.readAllStandardError();
        }
        return true;
    }
    // Runs a start that is to end by itself; its exit code, -1 when it did not end normally.
    int finish()
    {
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        log += process.readAllStandardError();
        return process.exitCode();
    }
};
