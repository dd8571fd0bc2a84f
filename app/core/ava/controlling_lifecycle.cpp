/*
 * Turns a small set of named figures into the steps of a project's lifecycle strip and into the
 * texts around closing it. The facts are filled through set; steps and closingBlockers read them
 * by key, and currentStep works on the list that steps returns. The three closing text functions
 * take the blocker list from closingBlockers. Blockers are worked out from the figures and not
 * from the steps' done flags, so changing a done rule leaves the closing check as it was.
 */
#include "core/ava/controlling_lifecycle.h"

#include <cmath>

const QStringList& ControllingLifecycleFacts::keys()
{
    static const QStringList list{
        QStringLiteral("calculation"),   QStringLiteral("budget"),         QStringLiteral("budget_revisions"),
        QStringLiteral("tenders"),       QStringLiteral("awards"),         QStringLiteral("contracts"),
        QStringLiteral("changes_open"),  QStringLiteral("dayworks_open"),  QStringLiteral("invoices"),
        QStringLiteral("invoices_open"), QStringLiteral("final_invoices"), QStringLiteral("transfers_open"),
        QStringLiteral("notices_draft"), QStringLiteral("closed")};
    return list;
}

void ControllingLifecycleFacts::set(const QString& key, double value)
{
    // An existing key is overwritten where it stands, which keeps each key at one entry. Equality
    // compares the entries in order, so two objects with the same figures set in a different order
    // are not equal.
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

double ControllingLifecycleFacts::value(const QString& key) const
{
    // The match is exact and case-sensitive. A misspelt key yields 0 just as a missing one does,
    // without any sign of the mistake.
    for (const auto& entry : m_entries)
        if (entry.first == key)
            return entry.second;
    return 0;
}

namespace ControllingLifecycle {

namespace {

// A count as a whole number without grouping.
QString whole(double value)
{
    // Halves round away from zero, so 2.5 becomes "3", and 1200 stays "1200" in every locale.
    return QString::number(std::llround(value));
}

const QString open = QStringLiteral("offen");
const QString awardsTab = QStringLiteral("Vergaben (AVA)");
const QString invoicesTab = QStringLiteral("Rechnungen");

} // namespace

QList<ControllingLifecycleStep> steps(const ControllingLifecycleFacts& facts)
{
    const auto of = [&facts](const char* key) { return facts.value(QLatin1String(key)); };
    const double calculation = of("calculation");
    const double budget = of("budget");
    const double revisions = of("budget_revisions");
    const double tenders = of("tenders");
    const double awards = of("awards");
    const double contracts = of("contracts");
    const double changesOpen = of("changes_open");
    const double invoices = of("invoices");
    const double finalInvoices = of("final_invoices");
    const double closed = of("closed");

    // An approved revision outranks the plain sum. With a budget of 50000 and no revision the text
    // says it is recorded but not released, and the step stays undone because its done flag looks
    // at the revisions alone.
    const QString budgetText = revisions > 0 ? whole(revisions) + QStringLiteral(" Revision(en)")
                               : budget > 0  ? QStringLiteral("erfasst, nicht freigegeben")
                                             : open;
    // Both numbers go in with one arg call: 5 invoices and 2 open changes give "5 Rechnungen · 2
    // NT offen". Without an invoice the open changes are not shown here, though closingBlockers
    // still reports them.
    const QString executionText =
        invoices > 0 ? QStringLiteral("%1 Rechnungen · %2 NT offen").arg(whole(invoices), whole(changesOpen)) : open;
    // Each done flag rests on its own figures and not on the step before. Execution needs at least
    // one invoice and no open change. The final invoice step with 3 contracts and 2 final invoices
    // reads "2 von 3" and is not done; its test for contracts > 0 keeps 0 of 0 from counting as
    // done.
    return {
        {1, QStringLiteral("Kalkulation"), calculation > 0 ? QStringLiteral("festgeschrieben") : open, calculation > 0,
         QStringLiteral("Kosten")},
        {2, QStringLiteral("Budget"), budgetText, revisions > 0, QStringLiteral("Budget & Reserve")},
        {3, QStringLiteral("Ausschreibung"), tenders > 0 ? whole(tenders) + QStringLiteral(" LV") : open, tenders > 0,
         awardsTab},
        {4, QStringLiteral("Vergabe"), awards > 0 ? whole(awards) + QStringLiteral(" vergeben") : open, awards > 0,
         awardsTab},
        {5, QStringLiteral("Aufträge"), contracts > 0 ? whole(contracts) + QStringLiteral(" Aufträge") : open,
         contracts > 0, awardsTab},
        {6, QStringLiteral("Ausführung"), executionText, invoices > 0 && changesOpen == 0, invoicesTab},
        {7, QStringLiteral("Schlussrechnung"),
         contracts > 0 ? QStringLiteral("%1 von %2").arg(whole(finalInvoices), whole(contracts)) : open,
         contracts > 0 && finalInvoices >= contracts, invoicesTab},
        {8, QStringLiteral("Abschluss"), closed > 0 ? QStringLiteral("abgeschlossen") : open, closed > 0,
         QStringLiteral("Abschluss")},
    };
}

std::optional<qsizetype> currentStep(const QList<ControllingLifecycleStep>& steps)
{
    // The result is a position in the list, not the step's number: if step 3 is the first open
    // one, the index is 2. An empty list gives none, as a finished one does.
    for (qsizetype i = 0; i < steps.size(); ++i)
        if (!steps[i].done)
            return i;
    return std::nullopt;
}

QStringList closingBlockers(const ControllingLifecycleFacts& facts)
{
    const auto of = [&facts](const char* key) { return facts.value(QLatin1String(key)); };
    const double contracts = of("contracts");
    const double finalInvoices = of("final_invoices");
    QStringList blockers;
    if (contracts == 0)
        blockers << QStringLiteral("Noch keine Aufträge vergeben – es gibt nichts abzuschließen");
    // Only a shortfall counts: 5 contracts with 3 final invoices give 2 missing, while more final
    // invoices than contracts add nothing.
    if (contracts > finalInvoices)
        blockers << whole(contracts - finalInvoices) + QStringLiteral(" Auftrag/Aufträge ohne Schlussrechnung");
    // Each text starts with a space because the count is put directly in front of it. The order of
    // the rows is the order in which the user reads the points.
    const std::pair<const char*, const char*> counted[] = {
        {"changes_open", " Nachtrag/Nachträge nicht entschieden"},
        {"dayworks_open", " Regieleistung(en) nicht entschieden"},
        {"invoices_open", " Rechnung(en) nicht vollständig bezahlt"},
        {"transfers_open", " Budgetverschiebung(en) nicht entschieden"},
        {"notices_draft", " Mitteilung(en) noch nicht als versendet markiert"},
    };
    for (const auto& [key, text] : counted)
        if (const double count = of(key); count > 0)
            blockers << whole(count) + QString::fromUtf8(text);
    return blockers;
}

QString closingRefusal(const QStringList& blockers)
{
    // The first bullet is part of the opening text and join sets the others between the entries,
    // so an empty list would leave a bullet with nothing after it. Call it only when there are
    // blockers.
    return QStringLiteral("Abschluss noch nicht möglich:\n• ") + blockers.join(QStringLiteral("\n• "));
}

QString closingNote(const QString& closedBy, const QStringList& blockers, const QString& note)
{
    QString text = QStringLiteral("Abgeschlossen von ") + closedBy;
    if (!blockers.isEmpty())
        text += QStringLiteral(" trotz offener Punkte: ") + blockers.join(QStringLiteral("; "));
    // A note of blanks alone adds no line, which matches closingReasonRefusal, where such a note
    // does not count as a reason.
    const QString remark = note.trimmed();
    if (!remark.isEmpty())
        text += QLatin1Char('\n') + remark;
    return text;
}

QString closingReasonRefusal(const QStringList& blockers, const QString& note)
{
    // A reason is asked for only when something is open; without blockers an empty note passes.
    if (!blockers.isEmpty() && note.trimmed().isEmpty())
        return QStringLiteral("Bitte begründen, warum trotz offener Punkte abgeschlossen wird.");
    return {};
}

} // namespace ControllingLifecycle
