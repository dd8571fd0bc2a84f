#pragma once

#include "core/data/zarn_row.h"
#include "costs/controlling/damage_allocation_dialog.h"
#include "costs/controlling/invoice_approval_dialog.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The snapshot dialog's fields: title, cut-off day (held as local midnight) and comment.
struct ControllingSnapshotInput {
    QString title;
    QDate cutoff;
    QString note;
};

// The budget approval dialog's fields.
struct ControllingApprovalInput {
    QString title;
    QString reason;
};

// The read-only list of approvals and snapshots: per section a bold heading, the line shown when
// it has no entry, and its entries (a title and the lines below it, joined by line breaks).
struct ControllingListEntry {
    QString title;
    QString lines;
};
struct ControllingListSection {
    QString heading;
    QString empty;
    QList<ControllingListEntry> entries;
};
struct ControllingSnapshotList {
    QList<ControllingListSection> sections;
};

// What the controlling page asks of the screen around it: its dialogs and the snack bar. The
// page's widgets answer with the program's dialogs; a test or the probe answers by script, so
// every flow runs without a window. A cancelled dialog answers none.
class ControllingPageHost {
public:
    virtual ~ControllingPageHost() = default;

    // A message in the snack bar for the given time.
    virtual void snack(const QString& text, int milliseconds) = 0;
    // The VAT dialog with the field's text; the text confirmed with "Übernehmen".
    virtual void editVat(const QString& fieldText, std::function<void(std::optional<QString>)> answer) = 0;
    // "Controlling-Stichtag erstellen" with its defaults; the fields confirmed with "Stichtag einfrieren".
    virtual void createSnapshot(const ControllingSnapshotInput& defaults,
                                std::function<void(std::optional<ControllingSnapshotInput>)> answer) = 0;
    // "Budget revisionssicher freigeben" with its defaults; the fields confirmed with "Budget freigeben".
    virtual void approveBudget(const ControllingApprovalInput& defaults,
                               std::function<void(std::optional<ControllingApprovalInput>)> answer) = 0;
    // "Freigaben und Controlling-Stichtage".
    virtual void showSnapshotList(const ControllingSnapshotList& list) = 0;

    // The execution lists' dialogs; without a screen each counts as cancelled. The invoice approval
    // ("Rechnungskontrolle · …"): `closed(true)` once a decision was recorded.
    virtual void approveInvoice(const InvoiceApprovalRequest&, std::function<void(bool decided)> closed)
    {
        closed(false);
    }
    // The damage allocation with the page's cost position picker: `done(true)` once one was made.
    virtual void allocateDamage(const DamageProject&, DamageCostPicker, std::function<void(bool attempted)> done)
    {
        done(false);
    }
    // "Mitteilungen an Firmen".
    virtual void showNotices(const QString&) {}
    // "Kostenposition wählen" over the candidate rows: the tapped row, none when cancelled.
    virtual void pickCostPosition(const ControllingRows&, std::function<void(std::optional<ControllingRow>)> picked)
    {
        picked(std::nullopt);
    }
};
