#pragma once

#include "core/ava/controlling_records.h"
#include "core/data/zarn_row.h"

#include <QHash>
#include <QString>
#include <optional>

// The project the damage dialogs work on.
struct DamageProject {
    QString id;
    QString name;
    QString number;
};

// What the damage allocation dialog asks for, as typed.
struct DamageAllocationForm {
    QString claimContractId;
    QString chargeContractId;
    QString title;
    QString amountText;
    QString cause;
    // None until chosen.
    std::optional<CostPositionOption> costPosition;
};

// The rules of the damage allocation dialog and of the notice letter, without widgets.
namespace DamageAllocationRules {

// The amount typed: "€", "CHF" and blanks removed, then read as every amount of the pages
// ("1.234,50 €" 1234.5, "1.234" 1234); none when it is no number.
std::optional<double> parseAmount(const QString& text);
// The message of the first failing check in the dialog's order; empty when the form may be sent.
QString check(const DamageAllocationForm& form);

// The texts that name the mail program: Outlook on Windows, else the system's mail program.
QString noticeOption();
QString noticeHint();
QString noticeWrittenSnack();

} // namespace DamageAllocationRules

// The notice letter about one charge as the notice dialog starts it.
struct DamageNoticeDraft {
    QString chargeId;
    QString chargeCode;
    QString recipient;
    QString email;
    QString subject;
    QString body;

    // From the charge's damage link (a row of ControllingWorkflowRepository::damageLinks), the
    // sender and the letter template's text.
    static DamageNoticeDraft of(const ZarnRow& link, const DamageProject& project, const QString& sender,
                                const QString& letterTemplate);
    // The placeholder values of the letter template.
    static QHash<QString, QString> values(const ZarnRow& link, const DamageProject& project, const QString& sender);
};
