#pragma once

#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One decision of the three-stage invoice approval, as a row of ava_invoice_approvals holds it.
struct InvoiceApproval {
    int stage = 0;
    bool approved = false;
    QString byName;
    // Local time; now when the stored text is missing or unreadable.
    ZarnDateTime decidedAt;
    QString note;
    bool deputy = false;
    // The row's id; the audit event of the decision names it.
    QString id;

    static InvoiceApproval fromRow(const ZarnRow& row);
    static InvoiceApproval fromRow(const ZarnRowView& row);
};

// The decisions of one invoice, oldest first. A rejection takes back every approval before it.
class InvoiceApprovalState {
public:
    InvoiceApprovalState() = default;
    explicit InvoiceApprovalState(QList<InvoiceApproval> decisions) : m_decisions(std::move(decisions)) {}

    const QList<InvoiceApproval>& decisions() const { return m_decisions; }
    std::optional<InvoiceApproval> lastRejection() const;
    // The approvals after the last rejection (all of them without one), in list order.
    QList<InvoiceApproval> valid() const;
    std::optional<InvoiceApproval> approvalOf(int stage) const;
    bool done(int stage) const { return approvalOf(stage).has_value(); }
    // The first of 1, 2 and 3 not done; none when all three are.
    std::optional<int> nextStage() const;
    // A rejection stands while no approval follows it.
    bool rejected() const { return lastRejection().has_value() && valid().isEmpty(); }

private:
    QList<InvoiceApproval> m_decisions;
};

// The three stages: number, title, role and description.
struct InvoiceApprovalStage {
    int number = 0;
    QString title;
    QString role;
    QString description;

    static const QList<InvoiceApprovalStage>& all();
    static std::optional<InvoiceApprovalStage> of(int number);
};

// The project function that answers for a stage ("bauleitung", "projektleitung", "buchhaltung")
// and the stage's short label on the approval dots ("BL", "PL", "BH"); empty for other numbers.
QString invoiceApprovalFunctionKey(int stage);
QString invoiceApprovalDotLabel(int stage);

struct CloudProject;

// Whether the signed-in user confirms the next stage as a deputy: in a shared project whose
// stage function somebody holds, when the user holds neither that function nor the project lead.
struct InvoiceApprovalDuty {
    bool deputy = false;
    QString functionKey;
    // The holders' labels with their firms.
    QStringList holders;

    static InvoiceApprovalDuty of(const std::optional<CloudProject>& project, std::optional<int> nextStage);
    // "Zuständig für … ist …. Du bestätigst in Vertretung – bitte im Vermerk begründen."
    QString hint() const;
};
