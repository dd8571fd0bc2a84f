/*
 * Reads approval decisions from rows and works out which of them still count towards the three
 * stages of an invoice. The decision list is taken with the latest entry last: a rejection voids
 * everything before it, and approvalOf() looks only at what valid() leaves. nextStage() names the
 * first stage not yet done, and InvoiceApprovalDuty::of() turns such a number into the function in
 * charge, its holders and whether the user acts as deputy.
 */
#include "core/ava/invoice_approval.h"

#include "core/cloud/cloud_service.h"
#include "core/util/zarn_clock.h"

namespace {

// One reading of a decision for row maps and for the rows of a running statement.
template <class Row> InvoiceApproval approvalOf(const Row& row)
{
    InvoiceApproval approval;
    approval.stage = static_cast<int>(row.int64("stage"));
    // Any value other than exactly "approved" counts as a rejection in lastRejection() and
    // valid().
    approval.approved = row.text("decision") == QLatin1String("approved");
    approval.byName = row.text("by_name");
    const std::optional<ZarnDateTime> decided = ZarnDateTime::parse(row.text("decided_at"));
    // A time that cannot be parsed becomes the current local time, so decidedAt is filled either
    // way.
    approval.decidedAt = decided ? decided->toLocal() : ZarnClock::nowLocal();
    approval.note = row.text("note");
    approval.deputy = row.int64("deputy") == 1;
    approval.id = row.text("id");
    return approval;
}

} // namespace

InvoiceApproval InvoiceApproval::fromRow(const ZarnRow& row)
{
    return approvalOf(row);
}

InvoiceApproval InvoiceApproval::fromRow(const ZarnRowView& row)
{
    return approvalOf(row);
}

std::optional<InvoiceApproval> InvoiceApprovalState::lastRejection() const
{
    // Walks back from the newest decision; approvals given after the rejection do not hide it.
    for (auto it = m_decisions.crbegin(); it != m_decisions.crend(); ++it) {
        if (!it->approved)
            return *it;
    }
    return std::nullopt;
}

QList<InvoiceApproval> InvoiceApprovalState::valid() const
{
    // Ends up just behind the last rejection. With approved, rejected, approved it becomes 2 and
    // only the third decision remains. Without a rejection it stays 0 and all count; with a
    // rejection at the end the result is empty.
    qsizetype start = 0;
    for (qsizetype i = m_decisions.size() - 1; i >= 0; --i) {
        if (!m_decisions[i].approved) {
            start = i + 1;
            break;
        }
    }
    QList<InvoiceApproval> result;
    for (qsizetype i = start; i < m_decisions.size(); ++i)
        result.append(m_decisions[i]);
    return result;
}

std::optional<InvoiceApproval> InvoiceApprovalState::approvalOf(int stage) const
{
    const QList<InvoiceApproval> approvals = valid();
    // If a stage was approved more than once, the latest approval wins.
    for (auto it = approvals.crbegin(); it != approvals.crend(); ++it) {
        if (it->stage == stage)
            return *it;
    }
    return std::nullopt;
}

std::optional<int> InvoiceApprovalState::nextStage() const
{
    for (int stage = 1; stage <= 3; ++stage) {
        if (!done(stage))
            return stage;
    }
    return std::nullopt;
}

const QList<InvoiceApprovalStage>& InvoiceApprovalStage::all()
{
    static const QList<InvoiceApprovalStage> stages{
        {1, QStringLiteral("Sachlich geprüft"), QStringLiteral("Bauleitung"),
         QStringLiteral("Leistung erbracht, Mengen und Aufmaß stimmen, Mängel und Abzüge berücksichtigt.")},
        {2, QStringLiteral("Rechnerisch & vertraglich geprüft"), QStringLiteral("Projektleitung"),
         QStringLiteral("Preise, Nachträge, Abzüge, Vorrechnungen und Auftragswert stimmen – Freigabe der Rechnung.")},
        {3, QStringLiteral("Zahlung freigegeben"), QStringLiteral("Buchhaltung"),
         QStringLiteral("Zahlbetrag, Skonto, Fälligkeit und Bankverbindung geprüft – Zahlung darf angewiesen werden.")},
    };
    return stages;
}

std::optional<InvoiceApprovalStage> InvoiceApprovalStage::of(int number)
{
    for (const InvoiceApprovalStage& stage : all()) {
        if (stage.number == number)
            return stage;
    }
    return std::nullopt;
}

QString invoiceApprovalFunctionKey(int stage)
{
    // The keys have to match those used by the project's holders() and ownFunctions. Any other
    // stage gives an empty key.
    switch (stage) {
    case 1:
        return QStringLiteral("bauleitung");
    case 2:
        return QStringLiteral("projektleitung");
    case 3:
        return QStringLiteral("buchhaltung");
    default:
        return {};
    }
}

QString invoiceApprovalDotLabel(int stage)
{
    switch (stage) {
    case 1:
        return QStringLiteral("BL");
    case 2:
        return QStringLiteral("PL");
    case 3:
        return QStringLiteral("BH");
    default:
        return {};
    }
}

InvoiceApprovalDuty InvoiceApprovalDuty::of(const std::optional<CloudProject>& project, std::optional<int> nextStage)
{
    InvoiceApprovalDuty duty;
    if (!nextStage || !project)
        return duty;
    duty.functionKey = invoiceApprovalFunctionKey(*nextStage);
    for (const CloudMember& member : project->holders(duty.functionKey))
        duty.holders << member.labelWithFirm();
    // The user is a deputy only if the function has holders and the user has neither that function
    // nor "projektleitung". Without holders there is nobody to stand in for.
    duty.deputy = !duty.holders.isEmpty() && !project->ownFunctions.contains(duty.functionKey) &&
                  !project->ownFunctions.contains(QStringLiteral("projektleitung"));
    return duty;
}

QString InvoiceApprovalDuty::hint() const
{
    return QStringLiteral("Zuständig für %1 ist %2. Du bestätigst in Vertretung – bitte im Vermerk begründen.")
        .arg(cloudFunctionLabel(functionKey), holders.join(QStringLiteral(", ")));
}
