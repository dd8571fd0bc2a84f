#pragma once

#include "core/ava/sia451_writer.h"

#include <QString>
#include <QStringList>
#include <map>

// Small SIA 451 record files for the reader and import tests.

// A record of a position line: "G", chapter, three blanks, position, the line kind at column 41
// and the other fields at their columns.
inline QString siaPositionRecord(const QString& chapter, const QString& position, const QString& kind,
                                 std::map<int, QString> fields = {})
{
    fields.emplace(0, QStringLiteral("G") + chapter + QStringLiteral("   ") + position);
    fields.emplace(41, kind);
    return Sia451Writer::line(fields);
}

// A chapter record with its version and title part 1 (and part 2 when given).
inline QString siaChapterRecord(const QString& chapter, const QString& version, const QString& title,
                                const QString& titlePart2 = {})
{
    std::map<int, QString> fields{{0, QStringLiteral("G") + chapter}, {5, version}, {41, QStringLiteral("1")}};
    fields.emplace(92, Sia451Writer::_pad(title, 30));
    if (!titlePart2.isEmpty())
        fields.emplace(137, titlePart2);
    return Sia451Writer::line(fields);
}

// The A record with that title, the records, and a Z record with that sender; CR LF line ends.
inline QString siaFile(const QStringList& records, const QString& title = {}, const QString& sender = {})
{
    QStringList all{Sia451Writer::line({{0, QStringLiteral("A171226CRBX0905")}, {137, title}})};
    all += records;
    all.append(Sia451Writer::line({{0, QStringLiteral("Z171226")}, {137, sender}}));
    return all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// A quantity line: kind at 43, quantity (sign and 13 digits, 3 decimals) at 44, price flag at 60
// and the price (sign and 12 digits, 2 decimals) at 61.
inline QString siaQuantityRecord(const QString& chapter, const QString& position, const QString& kind,
                                 const QString& quantity, const QString& flag = {}, const QString& price = {})
{
    std::map<int, QString> fields{{43, kind}, {44, quantity}};
    if (!flag.isEmpty())
        fields.emplace(60, flag);
    if (!price.isEmpty())
        fields.emplace(61, price);
    return siaPositionRecord(chapter, position, QStringLiteral("6"), fields);
}
