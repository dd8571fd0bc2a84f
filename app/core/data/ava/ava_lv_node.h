#pragma once

#include "core/data/zarn_executor.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

struct AvaLvNode;
using AvaLvNodes = QList<AvaLvNode>;

// One row of ava_lv_nodes as a record: a member per column of the table, numbers as the store
// keeps them (REAL as double, INTEGER as qint64, NULL as nothing), read straight from the
// statement without a map per row. A column the record has no member for (one a later schema
// step added), or a cell whose stored kind is not its member's (text in a number column), is kept
// in `other` as a row map holds it, so `toRow` gives back exactly what the statement read.
struct AvaLvNode {
    QString id;
    QString tenderId;
    std::optional<QString> parentId;
    std::optional<QString> sourceItemId;
    std::optional<QString> zarnId;
    QString nodeType;
    QString positionNo;
    QString shortText;
    QString longText;
    std::optional<double> quantity;
    QString unit;
    std::optional<double> calculationUnitPrice;
    double calculationTotal = 0.0;
    std::optional<double> tenderUnitPrice;
    double tenderTotal = 0.0;
    qint64 hierarchyLevel = 0;
    qint64 sortOrder = 0;
    QString createdAt;
    QString updatedAt;
    QString positionKind;
    QString sourceKind;
    std::optional<QString> sourceLibraryId;
    std::optional<QString> sourceLibraryNodeId;
    QString originalPositionNo;
    // Columns read without a member holding them: column name -> value as a row map holds it.
    QVariantMap other;
    // Bit i set: the member of column i (in the order above) holds a value the statement read.
    quint32 columnsRead = 0;

    bool operator==(const AvaLvNode&) const = default;

    // The row as a map of every column the statement read, NULL as a null QVariant: the same map
    // as `ZarnRowView::toRow` of that statement.
    ZarnRow toRow() const;
    // True when `row` is the map `toRow` makes, compared without making it.
    bool sameAs(const ZarnRow& row) const;
    static ZarnRows toRows(const AvaLvNodes& nodes);
    // As toRows, but a row of `previous` with the node's id that is equal to its map is taken as it
    // is (shared, not made again), as `LvUndoHistory::share` would leave it.
    static ZarnRows toRows(const AvaLvNodes& nodes, const ZarnRows& previous);
    // As toRows(nodes, previous) with `previousNodes` the nodes `previous` was made of, one per row:
    // a node equal to the previous node of its id takes that row as it is and that node's texts
    // (its own freshly read ones let go here), compared as records, not as maps.
    static ZarnRows toRows(AvaLvNodes& nodes, const AvaLvNodes& previousNodes, const ZarnRows& previous);

    // Every row of the statement over ava_lv_nodes (any column list, `SELECT *` included);
    // `expected` rows are made room for at once (a guess: more or fewer rows are read as well).
    static AvaLvNodes read(ZarnExecutor& tx, const QString& sql, const QVariantList& args = {}, qsizetype expected = 0);
};
// Every member is a value, a Qt implicitly shared handle or an optional of one, none pointing into
// the record: a list of 10,000 rows grows by moving its memory, not its rows one by one.
Q_DECLARE_TYPEINFO(AvaLvNode, Q_RELOCATABLE_TYPE);
