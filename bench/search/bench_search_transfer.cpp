// Time to fetch a 20 MB body from a loopback HTTP/0.9 server into the results file, for our
// transfer and for curl fetching the same body from the same server in the same run.
#include "search/httptransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Writes a kBodySize file into a temporary directory and starts a Python helper that serves the
// directory over HTTP/0.9 and prints the port it took. It then times three fetches of that file.
// The first is HttpTransfer writing into results.htm, the second is curl, and the third is nc run
// through a shell. Each iteration checks that the output is exactly kBodySize bytes and stops the
// benchmark with an error otherwise. The server is started once in main and killed after all the
// benchmarks.
constexpr qint64 kBodySize = 20 * 1024 * 1024;

struct Fixture {
    QTemporaryDir dir;
    QProcess server;
    QByteArray url;
    QString target;
};
Fixture *g_fixture = nullptr;

bool startServer(Fixture &f)
{
    QFile body(f.dir.filePath(QStringLiteral("body.bin")));
    if (!body.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) % 251);
    // Twenty writes of the 1 MB block, because kBodySize is an exact multiple of the block size.
    for (qint64 written = 0; written < kBodySize; written += block.size())
        body.write(block);
    body.close();

    // The interpreter can be overridden by an environment variable; otherwise the system path is
    // used.
    const QString python = qEnvironmentVariable("TRAWLIX_DEBIAN_PYTHON", QStringLiteral("/usr/bin/python3"));
    f.server.start(python,
        { QStringLiteral(TRAWLIX_SOURCE_DIR "/tests/data/search/peers.py"), QStringLiteral("http09"),
            f.dir.path() });
    // The first output the helper writes is read for its port, so the server is listening before
    // any benchmark starts.
    if (!f.server.waitForStarted(10000) || !f.server.waitForReadyRead(10000))
        return false;
    const auto match
        = QRegularExpression(QStringLiteral("PORT (\\d+)")).match(QString::fromLatin1(f.server.readAll()));
    if (!match.hasMatch())
        return false;
    f.url = "http://127.0.0.1:" + match.captured(1).toLatin1() + "/body.bin";
    f.target = f.dir.filePath(QStringLiteral("results.htm"));
    return true;
}

void BM_TransferIntoResultsFile(benchmark::State &s)
{
    TransferState state;
    // The proxy callback returns a default ProxyConfig on every call.
    HttpTransfer transfer(state, [] { return ProxyConfig {}; });
    QEventLoop loop;
    bool ok = true;
    QObject::connect(&transfer, &HttpTransfer::completed, &loop, &QEventLoop::quit);
    QObject::connect(&transfer, &HttpTransfer::failed, &loop, [&] {
        ok = false;
        loop.quit();
    });
    for (auto _ : s) {
        // The state is reused across iterations, so the stop flag is cleared before each start.
        state.gStopRequested = false;
        transfer.startTransfer(g_fixture->url, g_fixture->target, 0, 0);
        // Returns when completed or failed quits the loop; ok stays false once a transfer has
        // failed.
        loop.exec();
        if (!ok || QFile(g_fixture->target).size() != kBodySize) {
            s.SkipWithError("transfer failed");
            break;
        }
    }
    s.SetBytesProcessed(s.iterations() * kBodySize);
}

void BM_CurlReference(benchmark::State &s)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        s.SkipWithError("curl is not installed");
        return;
    }
    const QString out = g_fixture->dir.filePath(QStringLiteral("curl.out"));
    for (auto _ : s) {
        QProcess p;
        p.start(curl,
            { QStringLiteral("--http0.9"), QStringLiteral("-s"), QStringLiteral("-o"), out,
                QString::fromLatin1(g_fixture->url) });
        if (!p.waitForFinished(60000) || p.exitCode() != 0 || QFile(out).size() != kBodySize) {
            s.SkipWithError("curl failed");
            break;
        }
    }
    s.SetBytesProcessed(s.iterations() * kBodySize);
}

// The rawest reference: netcat writing the socket's bytes to the file.
void BM_NetcatReference(benchmark::State &s)
{
    if (QStandardPaths::findExecutable(QStringLiteral("nc")).isEmpty()) {
        s.SkipWithError("nc is not installed");
        return;
    }
    const QString out = g_fixture->dir.filePath(QStringLiteral("nc.out"));
    const QByteArray port = g_fixture->url.split(':').value(2).split('/').value(0);
    const QString script = QStringLiteral("printf 'GET /body.bin\\r\\n\\r\\n' | nc -N 127.0.0.1 %1 > '%2'")
                               .arg(QString::fromLatin1(port), out);
    for (auto _ : s) {
        QProcess p;
        p.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script });
        if (!p.waitForFinished(60000) || p.exitCode() != 0 || QFile(out).size() != kBodySize) {
            s.SkipWithError("nc failed");
            break;
        }
    }
    s.SetBytesProcessed(s.iterations() * kBodySize);
}

} // namespace

BENCHMARK(BM_TransferIntoResultsFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_CurlReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_NetcatReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Fixture fixture;
    // Fails before any benchmark runs if the temporary directory or the helper server cannot be
    // set up.
    if (!fixture.dir.isValid() || !startServer(fixture)) {
        std::fprintf(stderr, "could not start the loopback HTTP/0.9 server\n");
        return 1;
    }
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture.server.kill();
    fixture.server.waitForFinished(5000);
    return 0;
}
