/*
 * Builds small standard books in memory and writes them to disk as test data. book() lists the
 * nodes of a three-level tree as rows and hands them to the ÖNORM writer, archive() packs the
 * resulting bytes, and writeAssets() combines both into two archives and one plain file.
 */
#include "support/ava_book_fixture.h"

#include "core/ava/lv_export.h"
#include "core/ava/onorm_export.h"
#include "core/data/zarn_row.h"
#include "core/files/zip_writer.h"
#include "core/util/zarn_time.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QString two(int n)
{
    // Pads to at least two digits: 7 gives "07" and 12 stays "12", but 100 would give three
    // digits.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

ZarnRow node(const QString& id, const QString& type, int level, const QString& number, const QString& text)
{
    ZarnRow row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("node_type"), type);
    row.insert(QStringLiteral("hierarchy_level"), qint64(level));
    row.insert(QStringLiteral("position_no"), number);
    row.insert(QStringLiteral("short_text"), text);
    row.insert(QStringLiteral("long_text"), QString());
    return row;
}

void write(const QString& path, const QByteArray& bytes)
{
    // QSaveFile does not create folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        // The file appears under its name only with commit(); without it the written bytes would
        // be discarded.
        file.commit();
    }
}

} // namespace

namespace AvaBookFixture {

QByteArray book(const QString& title, int groups, int subgroups, int positions)
{
    // Rows run depth first, each heading before its children. The levels 0, 1 and 2 and the
    // numbers, such as 01, 01.02 and 01.02.03, carry the tree, as no row names its parent. With 2
    // groups, 2 subgroups and 3 positions this makes 2 + 4 + 12 = 18 rows.
    ZarnRows rows;
    for (int g = 1; g <= groups; ++g) {
        rows.append(node(QStringLiteral("lg%1").arg(g), QStringLiteral("title"), 0, two(g),
                         QStringLiteral("Leistungsgruppe %1").arg(g)));
        for (int s = 1; s <= subgroups; ++s) {
            const QString ulg = two(g) + QLatin1Char('.') + two(s);
            rows.append(node(QStringLiteral("ulg%1-%2").arg(g).arg(s), QStringLiteral("subtitle"), 1, ulg,
                             QStringLiteral("Unterleistungsgruppe %1").arg(ulg)));
            for (int p = 1; p <= positions; ++p) {
                const QString number = ulg + QLatin1Char('.') + two(p);
                ZarnRow position = node(QStringLiteral("p%1-%2-%3").arg(g).arg(s).arg(p), QStringLiteral("position"), 2,
                                        number, QStringLiteral("Position %1 Mauerwerk und Beton").arg(number));
                position.insert(QStringLiteral("long_text"),
                                QStringLiteral("Langtext der Position %1.\nZweite Zeile.").arg(number));
                // An invalid QVariant stands for no quantity, which differs from a quantity of 0.
                position.insert(QStringLiteral("quantity"), QVariant());
                position.insert(QStringLiteral("unit"), p == 1 ? QString() : QStringLiteral("m2"));
                position.insert(QStringLiteral("position_kind"), QStringLiteral("normal"));
                rows.append(position);
            }
        }
    }
    // A fixed date keeps the book's metadata independent of the day of the run.
    LvExportMeta meta{QStringLiteral("LB"),
                      title,
                      QStringLiteral("LB"),
                      title,
                      QStringLiteral("EUR"),
                      QString(),
                      ZarnDateTime::local(2024, 1, 1, 8, 0, 0),
                      QString()};
    return OnormExport::build(rows, meta, QStringLiteral("book.onlb"), QStringLiteral("Zarnova")).toUtf8();
}

QByteArray archive(const QString& entryName, const QByteArray& bytes)
{
    ZipWriter writer;
    writer.addFile(entryName, bytes, ZipWriter::Method::deflate);
    return writer.finish();
}

QStringList writeAssets(const QString& folder)
{
    const QStringList names = {QStringLiteral("LB-HB-023-2021"), QStringLiteral("LB-HB-023-2015")};
    QStringList written;
    for (const QString& name : names) {
        const QString path = folder + QStringLiteral("/assets/data/ava/") + name + QStringLiteral(".zip");
        // The entry inside the archive bears the archive's own name with the ending .onlb.
        write(path, archive(name + QStringLiteral(".onlb"), book(QStringLiteral("Hochbau ") + name)));
        written << path;
    }
    const QString own = folder + QStringLiteral("/eigene.onlb");
    // Left unpacked and smaller than the others: one group with two subgroups of two positions
    // each, seven rows in all.
    write(own, book(QStringLiteral("Eigene Bibliothek"), 1, 2, 2));
    written << own;
    return written;
}

} // namespace AvaBookFixture
