// The check file "checks.tjc": one little-endian 32-bit check flag per results-grid row, no header.
#include "saved/checkfile.h"

#include "platform/savefile.h"
#include "saved/savedlog.h"

#include <QFile>
#include <QtEndian>

bool writeCheckFile(const QString &path, const QList<qint32> &checks)
{
    if (checks.isEmpty())
        return true;
    QByteArray data(checks.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < checks.size(); ++i)
        qToLittleEndian<qint32>(checks.at(i), data.data() + i * 4);

    // Written aside and renamed, so that a full disk leaves no half-written file behind.
    QString why;
    if (!platform::saveWholeFile(path, data, &why)) {
        qCWarning(lcSaved) << "cannot write check file" << path << why;
        return false;
    }
    return true;
}

std::optional<QList<qint32>> readCheckFile(const QString &path, qsizetype rowCount)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.read(qMax<qsizetype>(rowCount, 0) * 4);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QList<qint32> checks;
    const qsizetype records = data.size() / 4; // a torn last record is not a record
    checks.reserve(records);
    for (qsizetype i = 0; i < records; ++i)
        checks.append(qFromLittleEndian<qint32>(data.constData() + i * 4));
    return checks;
}
