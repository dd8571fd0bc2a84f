#pragma once

#include "core/ava/controlling_records.h"
#include "core/data/zarn_row.h"
#include "core/theme/zarn_color.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The reserve panel's rules without widgets: amounts typed as money, the request dialog's check,
// the position labels and the texts of one transfer in the list and in its decision dialog.
namespace BudgetTransferRules {

// A net amount as the panel's host shows it (money in the current currency, gross or net).
using MoneyFormatter = std::function<QString(double net)>;

// The colours that carry meaning in the reserve panel.
inline const ZarnColor green = ZarnColor::fromArgb(0xFF2D8A57);
inline const ZarnColor red = ZarnColor::fromArgb(0xFFC0392B);
inline const ZarnColor orange = ZarnColor::fromArgb(0xFFD9781E);
inline const ZarnColor grey = ZarnColor::fromArgb(0xFF9AA6B2);
inline const ZarnColor slateBlue = ZarnColor::fromArgb(0xFF5B6B88);

// An amount typed as money: "€" and "CHF" removed, then read as numbers are read everywhere
// (ZarnFormat::parseNumber: "1.234,50" and "1234.5" are 1234.5, "1.234" is 1234); none when the
// text gives no finite number.
std::optional<double> readMoney(const QString& text);

// The request dialog's checks in their order: no target (none), target equal to source, an
// amount not greater than 0, a reason shorter than 5 characters. Empty when all pass.
QString requestRefusal(const QString& source, const std::optional<QString>& target, const QString& amountText,
                       const QString& reason);

// "Reserve" for the empty key, else the label of the first option with that key, else the key.
QString positionLabel(const QList<CostPositionOption>& options, const QString& key);
// A choice list entry: the option's label, two blanks and its budget in parentheses.
QString choiceText(const CostPositionOption& option, const MoneyFormatter& money);

// A stored time in local time as 14.03.2026 09:05; empty when the text is no time.
QString timeText(const QString& stored);

// One transfer as the list and its decision dialog show it.
struct BudgetTransferEntry {
    QString id;
    QString code;
    QString status;
    QString chip;
    ZarnColor chipColor;
    // Code · amount · source → target.
    QString title;
    // Reason · "beantragt <time> von <name>" · the decision with its note.
    QString subtitle;
    // The decision dialog's lines: amount: source → target, and reason with requester.
    QString amountLine;
    QString reasonLine;
    // Still waiting for its decision.
    bool open = false;

    bool operator==(const BudgetTransferEntry&) const = default;
    static BudgetTransferEntry of(const ZarnRow& row, const QList<CostPositionOption>& options,
                                  const MoneyFormatter& money);
};

// The number of transfers with status "requested".
int openCount(const ZarnRows& transfers);

} // namespace BudgetTransferRules
