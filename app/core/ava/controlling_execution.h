#pragma once

#include "core/ava/controlling_row.h"
#include "core/ava/invoice_approval.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

// The controlling page's lists of contract execution (change orders, dayworks, incoming invoices)
// without widgets: the three kinds, an entry's amount on the net or gross basis, its status pill,
// the key figures, whether an invoice is still in control, and the cost position picker's matches.
namespace ControllingExecution {

inline const QString change = QStringLiteral("change");
inline const QString daywork = QStringLiteral("daywork");
inline const QString invoice = QStringLiteral("invoice");

// A kind with its tab title, accent (ARGB) and the icon of its first card.
struct Kind {
    QString kind;
    QString title;
    quint32 accent = 0;
    QString icon;
};
// "change", "daywork" and "invoice"; none for another word.
std::optional<Kind> kindOf(const QString& kind);
// The kind whose tab has that title ("Nachträge", "Regie", "Rechnungen").
std::optional<Kind> kindOfTab(const QString& title);

// One entry of a list with what the list, its cards and the approval dialog show of it.
struct Entry {
    QString id;
    QString code;
    QString title;
    QString status;
    double amount = 0;
    // An invoice's stored gross amount; 0 for the other kinds.
    double grossAmount = 0;
    QString bidderName;
};

// What one load of a list reads: the entries (newest first), for invoices their approval states,
// for change orders the ids that take part in a damage allocation.
struct Data {
    QList<Entry> entries;
    QMap<QString, InvoiceApprovalState> approvals;
    QSet<QString> linked;
};

// Every claim and charge id of the damage links, as text.
QSet<QString> linkedIds(const ZarnRows& links);

// The amount shown: the net amount; on the gross basis an invoice's stored gross amount when not
// 0, else the net amount times 1 + rate / 100.
double amount(const Entry& entry, const QString& kind, bool gross, double vatPct);

// A status as the list's pill shows it: text and colour (ARGB); an unknown status as stored.
struct Pill {
    QString text;
    quint32 color = 0;
};
Pill statusPill(const QString& status, quint32 accent);

// An invoice neither paid nor cancelled whose approval has an open stage (or no decision yet).
bool inControl(const Entry& entry, const QMap<QString, InvoiceApprovalState>& approvals);

// The figures of the cards and the total band.
struct Figures {
    int count = 0;
    // Over all entries, any status.
    double total = 0;
    // Card 2: approved change orders, released invoices, every daywork.
    double effective = 0;
    int inControl = 0;
};
Figures figures(const Data& data, const QString& kind, bool gross, double vatPct);
// The second card's title and subtitle.
QString secondTitle(const QString& kind);
QString secondSubtitle(const QString& kind);
// "Noch keine Nachträge vorhanden."
QString emptyText(const QString& title);
// The approval dialog's detail line (title, " · ", amount text) and heading suffix (code, " · ",
// contractor).
QString approvalDetail(const Entry& entry, const QString& amountText);
QString approvalSuffix(const Entry& entry);

inline constexpr int pickerLimit = 200;
// The picker's list: candidates in order whose code + " " + title contain the search text in
// lower case (all for an empty text), the first 200.
ControllingRows pickerMatches(const ControllingRows& candidates, const QString& search);
// A match's list line: code, " · " and title.
QString pickerLine(const ControllingRow& row);

} // namespace ControllingExecution
