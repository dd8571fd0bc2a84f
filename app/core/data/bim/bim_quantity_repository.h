#pragma once

#include "core/bim/bim_quantities.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class ZarnDatabase;

// The counts of a move of take-offs onto a new model version.
struct BimMoveResult {
    qint64 dropped = 0; // items whose element has no successor
    qint64 moved = 0;   // items written for the new version
};

// Take-offs of model elements for LV positions, as rows of quantity_items with the source "bim"
// and the id "bimq:<LV node>:<model>:<GUID>": one row per element, position and model version,
// removed by marking it and live again when written once more. Every operation takes its time once.
class BimQuantityRepository {
public:
    // The successor of an item's element in the new version: its GUID and its value for the
    // item's quantity rule; none when the element is gone.
    using Match = std::function<std::optional<std::pair<QString, double>>(const BimModelItem&)>;

    BimQuantityRepository();
    explicit BimQuantityRepository(ZarnDatabase& database);

    // Every LV position of the project's tenders with its take-off sums, by tender creation,
    // tender, sort order and node, in one grouped query.
    QList<BimLvPosition> positions(const QString& projectId);
    // The live take-offs of the model whose LV node still exists, by the node's sort order.
    // A stored kind with a malformed number throws ZarnError.
    QList<BimModelItem> itemsOfModel(const QString& modelId);
    // Writes one take-off per input in one transaction, replacing (and reviving) a row of the
    // same element, position and model; values stored to 4 places. Returns the number of inputs.
    qint64 assign(const QList<BimQuantityInput>& inputs, BimQuantityKind kind, const QString& modelId,
                  const QString& modelName, const BimLvPosition& position, const QString& projectId,
                  std::optional<double> deductOver = std::nullopt, std::optional<double> volumeOver = std::nullopt);
    // Marks the live take-offs of these elements on the node removed; returns how many were live.
    qint64 remove(const QString& lvNodeId, const QString& modelId, const QSet<QString>& guids);
    // Writes the node's summed live take-offs (any source, to 3 places) as its quantity and the
    // calculation total at its unit price; returns the quantity, or none (nothing written) when
    // the node does not exist.
    std::optional<double> applyToLv(const QString& lvNodeId);
    // Removes each item's row and writes it again for the successor that `match` finds, in one
    // transaction.
    BimMoveResult moveToModel(const QList<BimModelItem>& items, const QString& newModelId, const QString& newModelName,
                              const Match& match);
    // GUIDs of the model's elements with a live take-off on the node, or on any node.
    QSet<QString> assignedGuids(const QString& lvNodeId, const QString& modelId);
    QSet<QString> allAssignedGuids(const QString& modelId);
    // The project's country profile ("DE", "AT", "CH", "LI"); none without a project row.
    std::optional<QString> countryOf(const QString& projectId);

    // The row id of a take-off.
    static QString rowId(const QString& lvNodeId, const QString& modelId, const QString& guid);
    // The statement of positions (one argument, the project id), for a look at its query plan.
    static QString positionsStatement();

private:
    QSet<QString> guidsWhere(const QString& modelId, const std::optional<QString>& lvNodeId);

    ZarnDatabase* m_database;
};
