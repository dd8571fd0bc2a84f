#pragma once

#include "core/reports/week_groups.h"
#include "core/ui/app_export.h"
#include "core/ui/zarn_list_model.h"
#include "reports/report_cards_view.h"

#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class WeekCardDelegate;

// One week card: the week's key (its Monday), number, dates and figures.
struct WeekCardRow {
    QString id;
    int week = 0;
    QString range;
    QString figures;

    static WeekCardRow of(const WeekGroup& group);
    bool operator==(const WeekCardRow&) const = default;
};

class ZARN_APP_EXPORT WeekCardModel : public ZarnListModel<WeekCardRow> {
    Q_OBJECT
public:
    explicit WeekCardModel(QObject* parent = nullptr);
};

// The week cards as painted rows, 10 apart: "KW" and the week number on a tile, the dates in bold
// and the figures below, the PDF button and a chevron at the end. A press on the card opens the
// week, one on its PDF button asks for the PDF. Hit regions are named "report.week.<Monday>" and
// "report.week.<Monday>.pdf" ("report.week.2025-06-02.pdf").
class ZARN_APP_EXPORT WeeklyReportsView : public ReportCardsView {
    Q_OBJECT
public:
    // A card with its figures on one line; a narrow list breaks them onto a second one.
    static constexpr int cardHeight = 76;
    static constexpr int cardGap = 10;

    explicit WeeklyReportsView(QWidget* parent = nullptr);
    ~WeeklyReportsView() override;

    void setRows(std::vector<WeekCardRow> rows);
    WeekCardModel* cardModel() const { return m_model; }

    // The figures as painted on a card of that width: one line, or two when they do not fit.
    static QString figureLines(const QString& figures, int cardWidth);
    static int cardHeightFor(const WeekCardRow& row, int cardWidth);
    // Where a card's parts are painted within its row rectangle.
    static QRect cardRect(const WeekCardRow& row, const QRect& rowRect);
    static QRect pdfRect(const WeekCardRow& row, const QRect& rowRect);

signals:
    void weekOpened(const QString& key);

protected:
    int rowOf(const QString& id) const override { return m_model->indexOf(id); }
    QString idOf(int row) const override { return m_model->at(row).id; }
    QRect cardRectOf(int row, const QRect& rowRect) const override { return cardRect(m_model->at(row), rowRect); }
    QRect pdfRectOf(int row, const QRect& rowRect) const override { return pdfRect(m_model->at(row), rowRect); }

private:
    WeekCardModel* m_model = nullptr;
    WeekCardDelegate* m_delegate = nullptr;

    friend class WeekCardDelegate;
};
