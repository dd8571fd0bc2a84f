#pragma once

#include "core/data/controlling/cost_controlling_repository.h"

#include <QString>
#include <QVariant>

// A small library of LV rows for the library tests: two titles, three subtitles, positions.
namespace LvLibraryFixture {

struct Row {
    QString type;
    int level;
    QString number;
    QString text;
    QString longText = {};
};

// Rohbau (01) > Mauerwerk (01.01) > Wand 17,5 · Wand 24, Beton (01.02) > Decke; Ausbau (02) >
// Putz (02.01) > Innenputz.
inline QList<Row> standardRows()
{
    return {
        {"title", 0, "01", "Rohbau"},
        {"subtitle", 1, "01.01", "Mauerwerk"},
        {"position", 0, "01.01.0010", "Wand 17,5", "Kalksandstein, 17,5 cm"},
        {"position", 0, "01.01.0020", "Wand 24"},
        {"subtitle", 1, "01.02", "Beton"},
        {"position", 0, "01.02.0010", "Decke"},
        {"title", 0, "02", "Ausbau"},
        {"subtitle", 1, "02.01", "Putz"},
        {"position", 0, "02.01.0010", "Innenputz"},
    };
}

// The library with its rows; its id.
inline QString create(CostControllingRepository& costs, const QString& profile, const QString& title,
                      const QList<Row>& rows = standardRows())
{
    ZarnRows nodes;
    for (const Row& row : rows) {
        ZarnRow node;
        node.insert(QStringLiteral("node_type"), row.type);
        node.insert(QStringLiteral("hierarchy_level"), row.level);
        node.insert(QStringLiteral("position_no"), row.number);
        node.insert(QStringLiteral("short_text"), row.text);
        node.insert(QStringLiteral("long_text"), row.longText);
        if (row.type == u"position") {
            node.insert(QStringLiteral("quantity"), 1.0);
            node.insert(QStringLiteral("unit"), QStringLiteral("m2"));
        }
        nodes << node;
    }
    return costs
        .createAvaLibraryWithNodes(QStringLiteral("Test"), QStringLiteral("onorm"), title + QStringLiteral(".onlb"),
                                   profile, title, {}, nodes)
        .text(QStringLiteral("id"));
}

// The id of the library row with that short text.
inline QString idOf(const ZarnRows& libraryRows, const QString& shortText)
{
    for (const ZarnRow& row : libraryRows)
        if (row.text(QStringLiteral("short_text")) == shortText)
            return row.text(QStringLiteral("id"));
    return {};
}

} // namespace LvLibraryFixture
