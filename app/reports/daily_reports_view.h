#pragma once

#include "core/domain/daily_report.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "reports/report_cards_view.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <vector>

class DailyCardDelegate;

// One report card: the report's id, its day, the weather line (or "Ohne Wetterdatensatz"), the
// meta line and the status.
struct DailyCardRow {
    QString id;
    // Read as a calendar day only when the card is painted: turning thousands of instants into
    // local days would take longer than the whole list.
    ZarnDateTime day;
    QString weather;
    QString meta;
    QString status;

    static DailyCardRow of(const DailyReport& report);
    // "14.12.2026".
    QString dayText() const;
    bool operator==(const DailyCardRow&) const = default;
};

class ZARN_APP_EXPORT DailyCardModel : public ZarnListModel<DailyCardRow> {
    Q_OBJECT
public:
    explicit DailyCardModel(QObject* parent = nullptr);
};

// The report cards as painted rows, 8 apart: a document tile, the day in bold, the weather and
// meta lines, the PDF button, the status pill and a chevron. Hit regions are named
// "report.daily.<id>" and "report.daily.<id>.pdf".
class ZARN_APP_EXPORT DailyReportsView : public ReportCardsView {
    Q_OBJECT
public:
    static constexpr int cardHeight = 76;
    static constexpr int cardGap = 8;

    explicit DailyReportsView(QWidget* parent = nullptr);
    ~DailyReportsView() override;

    void setRows(std::vector<DailyCardRow> rows);
    DailyCardModel* cardModel() const { return m_model; }

    // The status pill's background: light green for "Abgeschlossen", the soft accent otherwise.
    static QColor statusFill(const QString& status);
    // Where a card's parts are painted within its row rectangle.
    static QRect cardRect(const QRect& rowRect);
    static QRect pillRect(const DailyCardRow& row, const QRect& rowRect);
    static QRect pdfRect(const DailyCardRow& row, const QRect& rowRect);

protected:
    int rowOf(const QString& id) const override { return m_model->indexOf(id); }
    QString idOf(int row) const override { return m_model->at(row).id; }
    QRect cardRectOf(int, const QRect& rowRect) const override { return cardRect(rowRect); }
    QRect pdfRectOf(int row, const QRect& rowRect) const override { return pdfRect(m_model->at(row), rowRect); }

private:
    DailyCardModel* m_model = nullptr;
    DailyCardDelegate* m_delegate = nullptr;

    friend class DailyCardDelegate;
};
