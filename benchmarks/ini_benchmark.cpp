// The station's INI files at the size of the face program's list of every member: how long
// the index of such a file takes to build, how long the first look-up in it takes (read,
// decode and index) and how long the later ones take. Prints one table ending with the
// summary line. Also what one error-log line costs the caller and the log's thread when
// "acesso.ini" holds as many lines as the log keeps.

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/log/ErrorLogWriter.h"
#include "core/files/IniFile.h"
#include "core/files/IniLines.h"
#include "core/Windows1252.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <vector>

namespace {

// "[ID]" and one "A00000=SIM" line per member in no order, as the face program keeps them.
struct FacesFile
{
    QByteArray bytes;
    QString lastCode;

    explicit FacesFile(int entries)
    {
        bytes = "[ID]\r\n";
        qint64 step = 7919; // a step prime to the count walks every member once
        while (std::gcd(step, qint64(entries)) != 1)
            ++step;
        for (qint64 i = 0; i < entries; ++i) {
            lastCode = QStringLiteral("A%1").arg(i * step % entries, 5, 10, QLatin1Char('0'));
            bytes += (lastCode + QStringLiteral("=SIM\r\n")).toLatin1();
        }
    }
};

// "acesso.ini" with its settings and a full error log, in a folder of its own.
QString fullErrorLog(const QTemporaryDir &folder)
{
    QByteArray bytes = "[Geral]\r\n";
    for (int i = 0; i < 142; ++i)
        bytes += "Chave " + QByteArray::number(i) + "=VALOR\r\n";
    bytes += "[Log de erros]\r\n";
    for (qsizetype i = 0; i < core::ErrorLogWriter::MaxKept; ++i)
        bytes += "2026-03-09 10:00:00 #" + QByteArray::number(i + 2)
                 + "=(5) Invalid procedure call or argument :: tcpSockAbre_DataArrival\r\n";
    QFile file(folder.filePath(QStringLiteral("acesso.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return folder.path();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time the thread ran, as the station's pause measure counts it: a loaded machine's
// wait for a processor is not the work's.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

template<typename Run>
double medianMs(int runs, Run run)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = threadMs();
        run(i);
        ms.push_back(threadMs() - start);
    }
    return median(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the index of a large INI file and look-ups in it."));
    parser.addHelpOption();
    const QCommandLineOption entriesOption(QStringLiteral("entries"), QStringLiteral("Entries in the file."),
                                           QStringLiteral("count"), QStringLiteral("92900"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs timed per measure."),
                                        QStringLiteral("count"), QStringLiteral("15"));
    parser.addOption(entriesOption);
    parser.addOption(runsOption);
    parser.process(app);
    const int entries = std::max(1, parser.value(entriesOption).toInt());
    const int runs = std::max(1, parser.value(runsOption).toInt());

    const FacesFile faces(entries);
    const QByteArray &bytes = faces.bytes;
    const QString text = core::EncodedText::decode(bytes, core::EncodedText::Encoding::Windows1252).text;
    const double build = medianMs(runs, [&](int) { core::ini::Index index(text); });

    // Every first look-up reads its own copy, so that none finds the file already indexed.
    QTemporaryDir folder;
    std::vector<core::IniFile> copies;
    for (int i = 0; i < runs; ++i) {
        copies.emplace_back(folder.filePath(QStringLiteral("Faces%1.ini").arg(i)));
        QFile file(copies.back().path());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "ini-benchmark: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    // Named in another case than in the file, as the lines of the face program may be.
    const QString section = QStringLiteral("id");
    const QString last = faces.lastCode.toLower();
    bool found = true;
    const double read = medianMs(runs, [&](int i) {
        found &=
            core::EncodedText::read(copies[size_t(i)].path(), core::EncodedText::Encoding::Windows1252).has_value();
    });
    const double first = medianMs(runs, [&](int i) { found &= copies[size_t(i)].value(section, last).has_value(); });
    constexpr int LookUps = 1000;
    const double later = medianMs(runs, [&](int i) {
        for (int k = 0; k < LookUps; ++k)
            found &= copies[size_t(i)].value(section, last).has_value();
    });
    if (!found) {
        std::fprintf(stderr, "ini-benchmark: an entry of the file was not found\n");
        return 1;
    }

    // Each line its own procedure, so that none is held back; the clock moves a second a line.
    QTemporaryDir logFolder;
    const QString programFolder = fullErrorLog(logFolder);
    if (programFolder.isEmpty()) {
        std::fprintf(stderr, "ini-benchmark: cannot write the error log\n");
        return 1;
    }
    core::setProgramFolder(programFolder);
    core::Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
    std::vector<double> callerMs;
    std::vector<double> writtenMs;
    for (int i = 0; i < runs; ++i) {
        core::Clock::advance(1);
        QElapsedTimer timer;
        timer.start();
        core::logError(QStringLiteral("Procedimento%1").arg(i), QStringLiteral("falha"));
        callerMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        core::flushErrorLog();
        writtenMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double logCaller = median(callerMs);
    const double logWritten = median(writtenMs);

    std::printf("%-34s %10s\n", "measure (median)", "run time");
    std::printf("%-34s %7.2f ms\n", "index built from the text", build);
    std::printf("%-34s %7.2f ms\n", "file read and decoded", read);
    std::printf("%-34s %7.2f ms\n", "first look-up (read and index)", first);
    std::printf("%-34s %7.2f us\n", "later look-up", later * 1000 / LookUps);
    std::printf("%-34s %7.2f ms\n", "error-log line, caller", logCaller);
    std::printf("%-34s %7.2f ms\n", "error-log line, written (wall)", logWritten);
    std::printf("ini: %d entries (%.1f MB), index built in %.1f ms, first look-up %.1f ms, later look-ups %.1f us, "
                "error-log line %.2f ms on the caller's thread with %lld kept\n",
                entries, double(bytes.size()) / 1e6, build, first, later * 1000 / LookUps, logCaller,
                static_cast<long long>(core::ErrorLogWriter::MaxKept));
    return 0;
}
