/*
 * Turns markups and measurements into uniform rows, then filters, sorts and exports them. The two
 * factory methods fill a MarkupListEntry, and the caller supplies the LV label.
 * MarkupListLogic::apply drops rows that fail a filter, computes one sort key for each remaining
 * row and copies the rows out in sorted order. toCsv writes the entries it is given in the order
 * it receives them, so filtering and sorting have to happen before it. Nothing here changes the
 * source records.
 */
#include "core/plan/markup_list.h"

#include "core/plan/markup_review.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_labels.h"
#include "core/plan/plan_markup.h"
#include "core/plan/plan_measurement.h"
#include "core/security/csv_safe.h"
#include "core/util/zarn_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// QString::number ignores the system locale and writes a dot without thousands separators, so
// swapping that one character is enough: 12.5 with two decimals becomes "12,50".
QString decimalComma(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Day.month.year hours:minutes in the time's own calendar fields.
QString date(const ZarnDateTime& time)
{
    const QDate day = time.date();
    const QTime clock = time.time();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(day.day()) + QLatin1Char('.') + two(day.month()) + QLatin1Char('.') + QString::number(day.year()) +
           QLatin1Char(' ') + two(clock.hour()) + QLatin1Char(':') + two(clock.minute());
}

// Guarded against formulas, quoted only where the separator, a quote or a line feed needs it.
QString cell(const QString& text)
{
    // The formula guard runs first because it may change the text, and the quoting must cover its
    // result. Quotes are then doubled before the outer pair is added, otherwise the outer pair
    // would be doubled too: a;"b" becomes "a;""b""".
    QString guarded = CsvSafe::text(text);
    guarded.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (guarded.contains(QLatin1Char(';')) || guarded.contains(QLatin1Char('"')) || guarded.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + guarded + QLatin1Char('"');
    return guarded;
}

// The needle is lower-cased; a case-blind search finds what lower-casing each text would, without
// a copy of every text on every key typed.
bool matches(const MarkupListEntry& entry, const QString& needle)
{
    // The value is searched as displayed, so "12,5" finds a row showing "12,50 m²" while "12.5"
    // does not.
    const auto in = [&needle](const QString& text) { return text.contains(needle, Qt::CaseInsensitive); };
    return in(entry.type) || in(entry.content) || in(entry.lvLabel) || in(entry.author) || in(entry.statusLabel()) ||
           (entry.value && in(entry.valueText()));
}

// The entry with the one key its sort column compares, worked out once per entry.
struct SortKey {
    const MarkupListEntry* entry = nullptr;
    QString text;
    double number = 0;
};

SortKey keyOf(const MarkupListEntry& entry, MarkupListSort sort)
{
    SortKey key{&entry, {}, 0};
    switch (sort) {
    case MarkupListSort::content:
        key.text = entry.content.toLower();
        break;
    case MarkupListSort::author:
        key.text = entry.author.toLower();
        break;
    case MarkupListSort::value:
        // Rows without a value count as smaller than any finite value: first when ascending, last
        // when descending.
        key.number = entry.value.value_or(-std::numeric_limits<double>::infinity());
        break;
    case MarkupListSort::status:
        // Statuses sort by their enum order, not by their German label; -1 stands for a row
        // without one.
        key.number = entry.status ? double(static_cast<int>(*entry.status)) : -1.0;
        break;
    case MarkupListSort::created:
        key.number = double(entry.createdAt.microsSinceEpoch());
        break;
    // These columns are compared directly on the entry, case-sensitively, so they need no prepared
    // key.
    case MarkupListSort::type:
    case MarkupListSort::lv:
        break;
    }
    return key;
}

// Must stay a strict comparison that returns false for equal keys, as std::stable_sort requires.
// The sort argument has to be the one the keys were built with, or the fields compared here are
// unset.
bool keyLess(const SortKey& a, const SortKey& b, MarkupListSort sort)
{
    switch (sort) {
    case MarkupListSort::type:
        return a.entry->type < b.entry->type;
    case MarkupListSort::lv:
        return a.entry->lvLabel < b.entry->lvLabel;
    case MarkupListSort::content:
    case MarkupListSort::author:
        return a.text < b.text;
    case MarkupListSort::created:
        return a.entry->createdAt < b.entry->createdAt;
    case MarkupListSort::value:
    case MarkupListSort::status:
        return a.number < b.number;
    }
    return false;
}

} // namespace

MarkupListEntry MarkupListEntry::fromMarkup(const PlanMarkup& markup, QString lvLabel)
{
    MarkupListEntry entry;
    entry.id = markup.id;
    entry.type = PlanLabels::markupKind(markup.kind);
    // An image's text is left out of the content column, and so out of the search and the CSV as
    // well.
    if (markup.kind != PlanMarkupKind::image)
        entry.content = markup.text.trimmed();
    entry.colorValue = markup.colorValue;
    entry.createdAt = markup.createdAt;
    entry.lvLabel = std::move(lvLabel);
    entry.author = markup.author;
    entry.status = markup.status;
    entry.replyCount = MarkupReview::replyCount(markup);
    return entry;
}

// Author, status and reply count keep their defaults, which is how later code tells that the row
// has no review state.
MarkupListEntry MarkupListEntry::fromMeasurement(const PlanMeasurement& measurement, QString lvLabel)
{
    MarkupListEntry entry;
    entry.id = measurement.id;
    entry.isMeasurement = true;
    entry.type = measurement.quantityName.trimmed();
    if (entry.type.isEmpty())
        entry.type = QStringLiteral("Messung");
    entry.content = measurement.comment.value_or(QString()).trimmed();
    entry.colorValue = measurement.colorValue;
    entry.createdAt = measurement.createdAt;
    // The unit is set only together with a value, so a measurement without one shows neither.
    entry.value = MeasurementService::quantityValue(measurement);
    // The list's own count unit has no full stop.
    if (entry.value)
        entry.unit = measurement.kind() == MeasurementKind::count  ? QStringLiteral("Stk")
                     : measurement.kind() == MeasurementKind::area ? QStringLiteral("m²")
                                                                   : QStringLiteral("m");
    entry.lvLabel = std::move(lvLabel);
    return entry;
}

QString MarkupListEntry::kindWord() const
{
    return isMeasurement ? QStringLiteral("Messung") : QStringLiteral("Markup");
}

QString MarkupListEntry::statusLabel() const
{
    return status ? MarkupReview::label(*status) : QString();
}

QString MarkupListEntry::valueText() const
{
    if (!value)
        return {};
    const double v = *value;
    // Whole numbers lose their decimals, others get two: 12.0 gives "12", 12.5 gives "12,50", and
    // 12.001 gives "12,00". The final trim removes the space left when the unit is empty.
    const QString number = std::isfinite(v) && v == std::floor(v) ? QString::number(v, 'f', 0) : decimalComma(v, 2);
    return (number + QLatin1Char(' ') + unit).trimmed();
}

QList<MarkupListEntry> MarkupListLogic::apply(const QList<MarkupListEntry>& entries, bool ascending,
                                              const QString& kindFilter, const QString& search, MarkupListSort sort,
                                              std::optional<MarkupReviewStatus> statusFilter)
{
    const QString needle = search.trimmed().toLower();
    const bool anyKind = kindFilter == QLatin1String(allKinds);
    std::vector<SortKey> kept;
    kept.reserve(size_t(entries.size()));
    for (const MarkupListEntry& entry : entries) {
        if (!anyKind && entry.kindWord() != kindFilter)
            continue;
        // A measurement row has no status, so setting any status filter removes all measurements
        // from the result.
        if (statusFilter && entry.status != statusFilter)
            continue;
        if (!needle.isEmpty() && !matches(entry, needle))
            continue;
        kept.push_back(keyOf(entry, sort));
    }
    // Descending order swaps the arguments instead of reversing the result, so rows with equal
    // keys keep their input order in both directions.
    std::stable_sort(kept.begin(), kept.end(), [sort, ascending](const SortKey& a, const SortKey& b) {
        return ascending ? keyLess(a, b, sort) : keyLess(b, a, sort);
    });
    QList<MarkupListEntry> out;
    out.reserve(qsizetype(kept.size()));
    for (const SortKey& key : kept)
        out.push_back(*key.entry);
    return out;
}

QString MarkupListLogic::toCsv(const QList<MarkupListEntry>& entries, const QString& planFileName)
{
    QStringList lines;
    lines.reserve(entries.size() + 1);
    lines << QStringLiteral("Plan;Art;Typ;Inhalt;Wert;Einheit;LV-Position;Erstellt;Ersteller;Status;Antworten");
    for (const MarkupListEntry& entry : entries) {
        // The order must match the header line above, column for column. The value has three
        // decimals here, against at most two in the list, and the reply count stays empty for a
        // row without a status.
        const QStringList cells = {
            planFileName,
            entry.kindWord(),
            entry.type,
            entry.content,
            entry.value ? decimalComma(*entry.value, 3) : QString(),
            entry.unit,
            entry.lvLabel,
            date(entry.createdAt),
            entry.author,
            entry.statusLabel(),
            entry.status ? QString::number(entry.replyCount) : QString(),
        };
        QStringList guarded;
        guarded.reserve(cells.size());
        for (const QString& text : cells)
            guarded << cell(text);
        // Joining comes after each cell was escaped; escaping the joined line would quote the
        // separators as well.
        lines << guarded.join(QLatin1Char(';'));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString MarkupListLogic::planFileName(const QString& planPath)
{
    return ZarnPath::fileName(planPath);
}

// The ending is matched without regard to case and removed once: "EG.PDF" gives
// "ZARNOVA_Markups_EG.csv", while "EG.pdf.pdf" keeps one ".pdf". Reserved characters are replaced
// last, over the whole name.
QString MarkupListLogic::exportFileName(const QString& planFileName)
{
    QString base = planFileName;
    if (base.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    return ZarnPath::withoutReserved(QStringLiteral("ZARNOVA_Markups_") + base + QStringLiteral(".csv"));
}
