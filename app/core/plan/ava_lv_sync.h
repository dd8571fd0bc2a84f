#pragma once

#include "core/plan/lv_position.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

// One LV position of the project's tenders as the plan viewer sees it. Absent texts are empty.
struct AvaLvRow {
    QString id; // the LV node id
    QString positionNumber;
    QString shortText;
    QString longText;
    QString unit;
    std::optional<double> quantity;
    std::optional<double> unitPrice; // the tender unit price, else the calculation unit price
    QString tenderCode;
    QString tenderTitle;

    // The short text; else the first line of the long text; else "Position " and the number.
    QString title() const;
};
// Qt handles and optionals of numbers only: a list of 40,000 positions grows by moving its memory,
// not its rows one by one.
Q_DECLARE_TYPEINFO(AvaLvRow, Q_RELOCATABLE_TYPE);

// Reads the LV positions of every tender of a project, ordered by tender code, sort order and
// position number.
class AvaLvSource {
public:
    virtual ~AvaLvSource() = default;
    virtual QList<AvaLvRow> positions(const QString& projectId) = 0;
};

struct AvaLvSyncResult {
    int added = 0;      // new viewer positions made from AVA rows
    int linked = 0;     // unlinked viewer positions linked by number and unit
    int updated = 0;    // linked positions whose values changed
    int unchanged = 0;  // linked positions whose values stayed
    int notInAva = 0;   // positions linked to a node that is no longer among the rows
    int viewerOnly = 0; // positions without a link after the run

    // The German message shown to the user.
    QString summary() const;

    bool operator==(const AvaLvSyncResult&) const = default;
};

// Aligns the viewer's LV positions with the AVA rows: links, updates and appends positions in
// place; never removes one.
AvaLvSyncResult syncLvWithAva(std::vector<LvPosition>& positions, const QList<AvaLvRow>& rows);
