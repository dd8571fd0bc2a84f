#pragma once

#include "core/data/zarn_row.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

class QPainter;

// A text placed by a chart painter: its box (the laid-out width at most as allowed) and colour.
struct ChartText {
    QString text;
    QRectF box;
    QColor color;
};

// A chart legend entry: an 8 × 8 square with corners rounded by 2 in the colour, a gap of 4 and
// the label in small grey.
class LegendDot {
public:
    QColor color;
    QString label;

    double width() const;
    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const LegendDot& previous) const { return color != previous.color || label != previous.label; }
};

// The frame of the overview's cards: a white card with a light border and corners rounded by 8, a
// head line with the bold title and, at its right end, the trailing legend or text, a divider; the
// body fills the rest.
class ChartCardFrame {
public:
    static constexpr double headHeight = 42;
    static constexpr double bodyPadding = 12;

    QString title;
    std::vector<LegendDot> legend;
    // A trailing text in place of a legend (drawn when not empty).
    QString trailingText;
    QColor trailingColor;

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const ChartCardFrame& previous) const;
    // The body's rectangle inside a card of this size.
    static QRectF body(QSizeF size);
};

// The card "Kostenstände": one vertical bar per stage total over a grid of five labelled lines.
class CostStageBarsPainter {
public:
    static constexpr double axisWidth = 44;
    static constexpr double rightMargin = 8;
    static constexpr double topMargin = 12;
    static constexpr double bottomMargin = 34;

    std::vector<std::pair<QString, double>> stages;

    // What a paint draws, for a canvas of this size: nothing when the plot has no room or there
    // are no stages.
    struct Layout {
        std::vector<QLineF> grid;
        std::vector<ChartText> axisLabels;
        std::vector<std::pair<QRectF, QColor>> bars;
        std::vector<ChartText> valueLabels;
        std::vector<ChartText> stageLabels;
        bool empty() const { return grid.empty(); }
    };
    Layout layout(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;
    // Another number of stages, or a stage differs in label or amount.
    bool shouldRepaint(const CostStageBarsPainter& previous) const { return stages != previous.stages; }
};

// The card "Auftrag vs. Rechnung nach Kostenpositionen": per cost row the contract and the invoiced
// amount as two horizontal bars beside the row's label, on the stored (net) amounts.
class BudgetBarsPainter {
public:
    static constexpr double valueRoom = 64;

    // The rows to draw; a new list at every rebuild of the overview.
    std::shared_ptr<const ControllingRows> rows;

    struct Bar {
        QRectF rect;
        QColor color;
        ChartText label;
    };
    struct Layout {
        double labelColumn = 0;
        std::vector<QLineF> grid;
        // The row labels: the trimmed code (bold) and title in the label area of the row.
        struct RowLabel {
            QRectF area;
            QString code;
            QString title;
        };
        std::vector<RowLabel> rowLabels;
        // Contract and invoice bar per row, a bar of length 0 or less with an empty rectangle.
        std::vector<Bar> bars;
        bool empty() const { return grid.empty(); }
    };
    Layout layout(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;
    // Another row list object.
    bool shouldRepaint(const BudgetBarsPainter& previous) const { return rows != previous.rows; }
};

// A chart card as a widget: the frame with the stage chart or the per-position chart as its body,
// or a grey centred text when the per-position chart has no rows.
class ControllingChartCard : public QWidget {
    Q_OBJECT
public:
    using Body = std::variant<CostStageBarsPainter, BudgetBarsPainter>;

    ControllingChartCard(ChartCardFrame frame, Body body, QString emptyText = {}, QWidget* parent = nullptr);

    const Body& body() const { return m_body; }
    void setBody(Body body);

    QSize sizeHint() const override { return {480, 280}; }
    QSize minimumSizeHint() const override { return {240, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ChartCardFrame m_frame;
    Body m_body;
    QString m_emptyText;
};

// The two cards of the overview's chart row.
namespace ControllingCharts {
inline const QString noValues = QStringLiteral("Noch keine Controllingwerte vorhanden.");
// "Kostenstände" from the ten stage totals.
ControllingChartCard* stageCard(std::vector<std::pair<QString, double>> stages, QWidget* parent = nullptr);
// "Auftrag vs. Rechnung nach Kostenpositionen" with its legend, from the top rows.
ControllingChartCard* positionCard(ControllingRows topRows, QWidget* parent = nullptr);
// The font of the chart labels (size 8.5).
QFont labelFont(int weight = 400);
} // namespace ControllingCharts
