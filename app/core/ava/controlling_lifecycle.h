#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// How far a project's controlling has come: key -> number, in the order the figures are read
// (counts are whole numbers, `calculation` and `budget` sums). A missing key counts as 0.
class ControllingLifecycleFacts {
public:
    // The 14 keys in their order: calculation, budget, budget_revisions, tenders, awards, contracts,
    // changes_open, dayworks_open, invoices, invoices_open, final_invoices, transfers_open,
    // notices_draft, closed.
    static const QStringList& keys();

    // Sets the key's value; a new key goes to the end.
    void set(const QString& key, double value);
    // The key's value; 0 when it is missing.
    double value(const QString& key) const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<std::pair<QString, double>>& entries() const { return m_entries; }

    friend bool operator==(const ControllingLifecycleFacts&, const ControllingLifecycleFacts&) = default;

private:
    QList<std::pair<QString, double>> m_entries;
};

// One step of the lifecycle strip: its number (1 to 8), title, subtitle, whether it is done and
// the controlling page's tab it opens.
struct ControllingLifecycleStep {
    int number = 0;
    QString title;
    QString subtitle;
    bool done = false;
    QString tab;

    friend bool operator==(const ControllingLifecycleStep&, const ControllingLifecycleStep&) = default;
};

// The strip's steps, the open points against closing and the closing's texts, from the facts alone.
namespace ControllingLifecycle {

// The eight steps from "Kalkulation" to "Abschluss"; steps need not be done in order.
QList<ControllingLifecycleStep> steps(const ControllingLifecycleFacts& facts);
// The index of the first step that is not done; none when all are.
std::optional<qsizetype> currentStep(const QList<ControllingLifecycleStep>& steps);

// What stands against closing, in order; empty when nothing does.
QStringList closingBlockers(const ControllingLifecycleFacts& facts);
// The refusal of a closing without override: "Abschluss noch nicht möglich:" and one "• " line per
// blocker.
QString closingRefusal(const QStringList& blockers);
// The closing snapshot's note: "Abgeschlossen von " and the name unchanged, the blockers after
// " trotz offener Punkte: " joined by "; ", and the trimmed note on a line of its own.
QString closingNote(const QString& closedBy, const QStringList& blockers, const QString& note);

// The closing dialog's refusal when there are open points and the reason is blank; empty when the
// closing may go ahead.
QString closingReasonRefusal(const QStringList& blockers, const QString& note);

// The title of a closing snapshot; every snapshot whose title begins with "Abschluss" (any case)
// counts as a closing.
inline const QString snapshotTitle = QStringLiteral("Abschluss Controlling");

} // namespace ControllingLifecycle
