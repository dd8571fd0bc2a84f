/*
 * Checks a budget transfer request and builds the texts that describe stored transfers. For the
 * list, BudgetTransferEntry::of reads one row, resolves both position keys through positionLabel,
 * formats times through timeText and amounts through the host's formatter. The request check reads
 * its amount through readMoney. An empty position key stands for the reserve throughout, which is
 * different from having no target at all.
 */
#include "core/ava/budget_transfer_rules.h"

#include "core/format/zarn_format.h"
#include "core/util/zarn_time.h"

#include <QStringList>
#include <cmath>

namespace BudgetTransferRules {

std::optional<double> readMoney(const QString& text)
{
    QString plain = text;
    // Every occurrence goes, wherever it stands, so "€ 500" and "500 CHF" both leave just the
    // number and blanks for the parser.
    plain.remove(QStringLiteral("€")).remove(QStringLiteral("CHF"));
    const std::optional<double> value = ZarnFormat::parseNumber(plain);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString requestRefusal(const QString& source, const std::optional<QString>& target, const QString& amountText,
                       const QString& reason)
{
    // Only a missing optional means nothing was chosen. A target holding an empty string is the
    // reserve and passes this check; it must come first because the next one dereferences the
    // target.
    if (!target)
        return QStringLiteral("Bitte das Ziel wählen.");
    if (*target == source)
        return QStringLiteral("Herkunft und Ziel müssen verschieden sein.");
    const std::optional<double> amount = readMoney(amountText);
    if (!amount || *amount <= 0)
        return QStringLiteral("Bitte einen Betrag größer als 0 eingeben.");
    // Blanks at the ends do not count towards the five characters.
    if (reason.trimmed().size() < 5)
        return QStringLiteral("Bitte die Verschiebung begründen.");
    return {};
}

QString positionLabel(const QList<CostPositionOption>& options, const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("Reserve");
    for (const CostPositionOption& option : options)
        if (option.zarnId == key)
            return option.label();
    // A key without a matching option stays visible as itself, so the transfer's route never loses
    // an end.
    return key;
}

QString choiceText(const CostPositionOption& option, const MoneyFormatter& money)
{
    return option.label() + QStringLiteral("  (") + money(option.budget) + QLatin1Char(')');
}

QString timeText(const QString& stored)
{
    const std::optional<ZarnDateTime> at = ZarnDateTime::parse(stored.trimmed());
    if (!at)
        return {};
    // The conversion to local time comes before formatting, so the text can show another day than
    // the stored one.
    return at->toLocal().toQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

BudgetTransferEntry BudgetTransferEntry::of(const ZarnRow& row, const QList<CostPositionOption>& options,
                                            const MoneyFormatter& money)
{
    BudgetTransferEntry entry;
    entry.id = row.text(QStringLiteral("id"));
    entry.code = row.text(QStringLiteral("code"));
    entry.status = row.text(QStringLiteral("status"));
    if (entry.status == u"approved") {
        entry.chip = QStringLiteral("Freigegeben");
        entry.chipColor = green;
    } else if (entry.status == u"rejected") {
        entry.chip = QStringLiteral("Abgelehnt");
        entry.chipColor = red;
    } else {
        // Any status other than the two decided ones gets this chip, while `open` below requires
        // exactly "requested".
        entry.chip = QStringLiteral("Beantragt");
        entry.chipColor = orange;
    }
    entry.open = entry.status == u"requested";
    const QString amount = money(row.real(QStringLiteral("amount")));
    const QString route = positionLabel(options, row.text(QStringLiteral("from_zarn_id"))) + QStringLiteral(" → ") +
                          positionLabel(options, row.text(QStringLiteral("to_zarn_id")));
    // Gives for example "T-01 · 500 € · Reserve → Fassade", with the amount's form set by the
    // host's formatter.
    entry.title = QStringList{entry.code, amount, route}.join(QStringLiteral(" · "));
    const QString reason = row.text(QStringLiteral("reason"));
    const QString requester = row.text(QStringLiteral("requested_by"));
    QStringList parts{reason, QStringLiteral("beantragt ") + timeText(row.text(QStringLiteral("requested_at"))) +
                                  QStringLiteral(" von ") + requester};
    const QString decidedAt = timeText(row.text(QStringLiteral("decided_at")));
    // The decision part depends on a readable decision time, not on the status. Without one, the
    // decider and the note are left out too.
    if (!decidedAt.isEmpty()) {
        QString decision =
            (entry.status == u"approved" ? QStringLiteral("freigegeben ") : QStringLiteral("abgelehnt ")) + decidedAt +
            QStringLiteral(" von ") + row.text(QStringLiteral("decided_by"));
        const QString note = row.text(QStringLiteral("decision_note"));
        if (!note.isEmpty())
            decision += QStringLiteral(": ") + note;
        parts << decision;
    }
    entry.subtitle = parts.join(QStringLiteral(" · "));
    entry.amountLine = amount + QStringLiteral(": ") + route;
    entry.reasonLine = QStringLiteral("Begründung: ") + reason + QStringLiteral(" · beantragt von ") + requester;
    return entry;
}

int openCount(const ZarnRows& transfers)
{
    int count = 0;
    // This is the same test that sets BudgetTransferEntry::open, so the count and the entries
    // agree as long as both change together.
    for (const ZarnRow& row : transfers)
        if (row.text(QStringLiteral("status")) == u"requested")
            ++count;
    return count;
}

} // namespace BudgetTransferRules
