#pragma once

#include "core/bim/bim_model_compare.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/bim/bim_repository.h"
#include "core/format/zarn_json.h"
#include "core/ui/app_export.h"
#include "core/util/zarn_task.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the comparison page compares: the older and the newer version of one model.
struct BimCompareArgs {
    QString projectId;
    BimModelRecord older;
    BimModelRecord newer;
    QString cacheDirectory;
};

// One row of the changes by element type.
struct BimCompareTypeRow {
    QString type; // upper case, "IFCWALL"
    qint64 added = 0;
    qint64 removed = 0;
    qint64 changed = 0;
    double volume = 0; // m³, newer minus older
};

// One row of the position table as it is shown.
struct BimComparePositionRow {
    QString lvNodeId;
    QString positionNo;
    QString shortText;
    QString elements; // "3" or "3 (−1)"
    QString oldQuantity;
    QString newQuantity;
    QString change;
    QString amount;
    int tone = 0; // of the change: 1 success, −1 danger, 0 the default colour
    bool tinted = false;
    qint64 newElements = 0; // added elements of the same types, not yet assigned
};

// What the comparison page asks of its screen.
struct BimComparePageHost {
    std::function<void(const QString& text)> snack;
    std::function<void(const QString& text)> failure;
    // The 3D workspace on the newer version with these elements selected.
    std::function<void(const QStringList& guids)> show3d;
};

// The model comparison page without widgets: both versions' mesh metadata read and compared on a
// worker, the take-offs of the older version read on the database worker, the move of those
// take-offs to the newer version. Results arrive only while the state lives; the screen owns it.
class ZARN_APP_EXPORT BimComparePageState : public QObject {
    Q_OBJECT
public:
    static constexpr int changedShown = 150;

    BimComparePageState(BimCompareArgs args, BimComparePageHost host, QObject* parent = nullptr);
    ~BimComparePageState() override;

    const BimCompareArgs& args() const { return m_args; }
    void setHost(BimComparePageHost host) { m_host = std::move(host); }

    // Starts the load once; later calls do nothing.
    void start();
    // Moves the older version's take-offs to the newer one (the question is the screen's).
    void move();
    void show3d(const QStringList& guids) const;

    // --- what the screen shows
    const QString& status() const { return m_status; }
    const std::optional<QString>& error() const { return m_error; }
    const BimModelDiff* diff() const { return m_diff.get(); }
    const QList<BimModelItem>& items() const { return m_items; }
    const QList<BimPositionChange>& positions() const { return m_positions; }
    bool busy() const { return m_busy; }
    qint64 moved() const { return m_moved; }
    // The added elements of the types a node's take-offs have, by LV node.
    const QHash<QString, QList<BimCompareElement>>& newByNode() const { return m_newByNode; }
    const std::vector<BimCompareTypeRow>& types() const { return m_types; }
    // Indices into the diff's `changed`, by the size of the volume change, at most 150.
    const std::vector<qsizetype>& changedRows() const { return m_changedRows; }

    // "… Bauteile über Art und Lage zugeordnet – …", empty without such pairs.
    QString byPositionText() const;
    // The line above the position table.
    QString summaryText() const;
    // The text while the older version has no take-offs.
    QString emptyText() const;
    QString moveButtonText() const;
    QString moveQuestion() const;
    std::vector<BimComparePositionRow> positionRows() const { return rowsOf(m_positions, m_newByNode); }
    // The GUIDs "Im 3D" selects: all added ones, the newer element of every changed pair.
    QStringList addedGuids() const;
    QStringList changedGuids() const;

    // {status, error, tiles, byPosition, summary, positions, types, changed} for the probe.
    ordered_json describe() const;

    // --- the rules, shared with the version choice and the tests
    static std::vector<BimComparePositionRow> rowsOf(const QList<BimPositionChange>& positions,
                                                     const QHash<QString, QList<BimCompareElement>>& newByNode);
    static std::vector<BimCompareTypeRow> byType(const BimModelDiff& diff);
    static std::vector<qsizetype> largestChanges(const BimModelDiff& diff, qsizetype limit);
    static QHash<QString, QList<BimCompareElement>>
    newElementsByNode(const QList<BimModelItem>& items, const QHash<QString, BimCompareElement>& oldByGuid,
                      const BimModelDiff* diff);
    static QString movedSnack(const BimMoveResult& result);
    // The date a model's version stands for: the last date in its file name, else the file's
    // modification day, else 1 January 1970.
    static QDate versionDate(const BimModelRecord& model);
    // The models to compare with: those with a file on disk except the chosen one, the same
    // building and discipline first, the newest version first.
    static QList<BimModelRecord> candidates(const QList<BimModelRecord>& models, const BimModelRecord& chosen);
    // "Haus A · Architektur · Stand 03.07.2024 · 1'234 Bauteile".
    static QString candidateLine(const BimModelRecord& model);
    // {older, newer}: the chosen model is the older one only when its version is earlier.
    static std::pair<BimModelRecord, BimModelRecord> versions(const BimModelRecord& chosen,
                                                              const BimModelRecord& picked);

signals:
    void changed();

private:
    struct Loaded;
    void ensureBoth();
    void compareBoth(const QString& olderKey, const QString& newerKey);
    void loadItems(std::function<void()> then = {});
    void setItems(QList<BimModelItem> items);
    void fail(std::exception_ptr error);
    void fail(const QString& message);

    BimCompareArgs m_args;
    BimComparePageHost m_host;
    bool m_started = false;
    ZarnTask::Handle m_task;
    QString m_status;
    std::optional<QString> m_error;
    std::shared_ptr<const BimModelDiff> m_diff;
    QHash<QString, BimCompareElement> m_oldByGuid;
    QHash<QString, QList<BimCompareElement>> m_newByNode;
    QList<BimModelItem> m_items;
    QList<BimPositionChange> m_positions;
    std::vector<BimCompareTypeRow> m_types;
    std::vector<qsizetype> m_changedRows;
    bool m_busy = false;
    qint64 m_moved = 0;
};
