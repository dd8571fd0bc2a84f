#pragma once

#include "core/bim/bim_quantities.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class TrainingProjectSeeder;
class ZarnDatabase;
struct TrainingProjectParts;

// The model's take-off of one LV position of the scenario.
struct TrainingModelQuantity {
    BimQuantityKind kind = BimQuantityKind::count;
    QList<BimQuantityInput> inputs;
};

// A schedule task's state on a day.
struct TrainingTaskState {
    QString status; // "completed", "in_progress" or "planned"
    double progress = 0;
    std::optional<QDate> actualStart;
    std::optional<QDate> actualEnd;
};

// The site side of the training project, written through the stores' own repositories: the
// model with its storey and space links and its take-offs, the plan viewer's state with rooms
// and pins, the model defect, the schedule with baseline and 4D links, the site diary and the
// protocols. One object per run; the steps run in this order and each throws on the first failure.
class TrainingSiteSeed {
public:
    TrainingSiteSeed(TrainingProjectSeeder& seeder, const TrainingProjectParts& parts, ZarnDatabase& database);

    // The model, its links and the take-offs the model agrees with; the log line.
    QString model();
    // The plan viewer's state, its issues and the model defect; needs the model.
    QString plans();
    // Tasks, dependencies, the baseline and the 4D links; needs the model.
    QString schedule();
    QString diary();
    // The protocols and the closing lines.
    QStringList protocols();

    // "Stk", "m²", "m³" and "m"; any other unit is not taken from the model.
    static std::optional<BimQuantityKind> quantityKind(const QString& unit);
    // The inputs of a scenario position from the scenario's components, or none when the model
    // does not measure it: no kind for its unit, no component, a component of another unit, or a
    // sum more than 2 % away from the position's quantity.
    static std::optional<TrainingModelQuantity> modelQuantity(const ordered_json& position,
                                                              const ordered_json& components);
    // Whole calendar days; the progress of a running task is capped at 95 until its end has passed.
    static TrainingTaskState taskState(const QDate& start, const QDate& end, const std::optional<QDate>& actualEnd,
                                       const QDate& today);
    // "ovrs-pin-01" …
    static QString pinId(int number);
    static QString protocolLine(qsizetype count);

private:
    const ordered_json& lv(const QString& nr) const;
    // The name of the LV's bidder whose number is its best bidder; throws when there is none.
    QString winner(const QString& lvNr) const;
    QString requiredTrade(const QString& lvNr) const;
    void needModel() const;

    TrainingProjectSeeder& m_seeder;
    const TrainingProjectParts& m_parts;
    ZarnDatabase& m_database;
    const ordered_json& m_data;
    const ordered_json& m_persons;
    ZarnDateTime m_now;
    QString m_modelId;
    QString m_modelName;
    QMap<QString, QString> m_elementTypes; // GUID → IFC type of the model
    QMap<QString, QString> m_taskIds;      // task key → task id
};
