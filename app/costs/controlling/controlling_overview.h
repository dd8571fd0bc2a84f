#pragma once

#include "core/ava/controlling_totals.h"
#include "costs/controlling/controlling_charts.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class ControllingPageState;
class QVBoxLayout;

// A card of the overview that hosts a widget as its body: the chart card frame around it, with an
// optional widget at the right end of the head line.
class ControllingCardBox : public QWidget {
    Q_OBJECT
public:
    ControllingCardBox(ChartCardFrame frame, QWidget* body, QWidget* trailing = nullptr, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ChartCardFrame m_frame;
    QPointer<QWidget> m_trailing;
};

// The compact cost table of the overview, painted: the head band, at most twelve rows of 29 pixels
// with their status marks and the total row; a double click on a row hands its zarn_id on.
class ControllingOverviewTable : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString zarnId;
        std::vector<ControllingTotals::Cell> cells;
        ControllingTotals::StatusMark mark = ControllingTotals::StatusMark::noFigures;
    };
    static constexpr int headHeight = 28;
    static constexpr int rowHeight = 29;
    static constexpr int totalHeight = 32;

    ControllingOverviewTable(std::vector<Row> rows, std::vector<ControllingTotals::Cell> total,
                             std::function<void(const QString&)> open, QWidget* parent = nullptr);

    const std::vector<Row>& rows() const { return m_rows; }
    // The x range of each column at the current width.
    std::vector<std::pair<double, double>> columnSpans() const;
    // The row under a point of the widget; -1 outside the rows.
    int rowAt(const QPointF& point) const;

    QSize sizeHint() const override;
    // Room for the amounts: the fixed columns and 64 pixels a share.
    QSize minimumSizeHint() const override { return {122 + 12 * 64, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::vector<Row> m_rows;
    std::vector<ControllingTotals::Cell> m_total;
    std::function<void(const QString&)> m_open;
};

// A side list of the overview, painted: the column head band and at most five rows with running
// number, title, amount and chip; "Keine Einträge" without rows.
class ControllingSideListView : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString title;
        QString amount;
    };
    static constexpr int headHeight = 26;
    static constexpr int rowHeight = 30;

    ControllingSideListView(ControllingTotals::SideList list, std::vector<Entry> entries, QWidget* parent = nullptr);
    const std::vector<Entry>& entries() const { return m_entries; }

    QSize sizeHint() const override { return {280, headHeight + ControllingTotals::sideListLimit * rowHeight}; }
    QSize minimumSizeHint() const override { return {200, headHeight + 2 * rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ControllingTotals::SideList m_list;
    std::vector<Entry> m_entries;
};

// The status mark of a table row, centred on `centre`: a grey outlined minus in a circle, a blue
// disc with "i", a red disc with "!" or a green disc with a check.
void paintStatusMark(QPainter& painter, QPointF centre, ControllingTotals::StatusMark mark);

// The tab "Übersicht" of the controlling page ("controlling.view.overview"): the lifecycle strip
// (a step opens its tab), seven and five key-figure cards, the chart row and the bottom row with
// the compact table ("Detailansicht öffnen →" opens "Kosten", a double click the row editor) and
// the two change-order lists. Everything comes from the page's loaded rows; the view rebuilds
// itself when the rows, the amount basis or the system change.
class ControllingOverview : public QWidget {
    Q_OBJECT
public:
    ControllingOverview(ControllingPageState& state, std::function<void(const QString& zarnId)> openRow,
                        QWidget* parent = nullptr);

    // The figures shown, of the last rebuild.
    const ControllingTotals::Overview& figures() const { return m_figures; }
    // The overview's figures from the page's loaded rows and amount basis.
    static ControllingTotals::Overview figuresOf(const ControllingPageState& state);
    // The page's `num` as the rules take it.
    static ControllingTotals::Num numOf(const ControllingPageState& state);

private:
    void rebuild();
    QWidget* buildContent();
    QWidget* tableCard();
    QWidget* sideCard(const ControllingTotals::SideList& list, const ControllingRows& rows);

    ControllingPageState& m_state;
    std::function<void(const QString&)> m_openRow;
    ControllingTotals::Overview m_figures;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
};
