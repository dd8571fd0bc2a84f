#pragma once

#include "core/plan/plan_enums.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <optional>

struct PlanMarkup;
class PlanMeasurement;

// The columns the markup list sorts by.
enum class MarkupListSort { type, content, value, created, lv, status, author };

// One row of the markup list: a markup or a measurement of the active plan. Rebuilt from the
// records whenever the list is drawn; never stored.
struct MarkupListEntry {
    QString id;
    bool isMeasurement = false;
    QString type;
    QString content;
    qint64 colorValue = 0;
    ZarnDateTime createdAt;
    std::optional<double> value;
    QString unit;
    QString lvLabel;
    QString author;
    // None for a measurement row.
    std::optional<MarkupReviewStatus> status;
    // Written replies; status entries do not count.
    int replyCount = 0;

    static MarkupListEntry fromMarkup(const PlanMarkup& markup, QString lvLabel);
    static MarkupListEntry fromMeasurement(const PlanMeasurement& measurement, QString lvLabel);

    // "Messung" or "Markup", as the kind filter and the CSV name the row.
    QString kindWord() const;
    // The review status in German; empty without one.
    QString statusLabel() const;
    // "12 m", "12,50 m²", "3 Stk"; empty without a value.
    QString valueText() const;
};

// Filtering, sorting and the CSV of the markup list; no state.
class MarkupListLogic {
public:
    static constexpr const char* allKinds = "Alle";

    // The entries passing the kind filter ("Alle", "Markup", "Messung"), the status filter and the
    // search text, sorted by the column; the input stays as it is.
    static QList<MarkupListEntry> apply(const QList<MarkupListEntry>& entries, bool ascending,
                                        const QString& kindFilter, const QString& search, MarkupListSort sort,
                                        std::optional<MarkupReviewStatus> statusFilter);

    // The CSV text of the entries in their order, without byte-order mark and without a line end
    // after the last line.
    static QString toCsv(const QList<MarkupListEntry>& entries, const QString& planFileName);

    // What follows the last "\" or "/" of a path.
    static QString planFileName(const QString& planPath);
    // "ZARNOVA_Markups_<plan>.csv" with one ".pdf" dropped and characters no file name takes
    // replaced by "_".
    static QString exportFileName(const QString& planFileName);
};
