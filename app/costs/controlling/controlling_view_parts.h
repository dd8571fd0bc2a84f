#pragma once

#include "core/ava/invoice_approval.h"
#include "core/data/zarn_row.h"
#include "core/ui/zarn_list_model.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <optional>
#include <vector>

class QLabel;
class QStackedLayout;
class ZarnTableView;

// The parts the awards, execution and cashflow views of the controlling page share: one cell of
// their painted tables, the table's model and delegate, the card around a table with its empty
// text and total band, and the coloured banner.

// The narrowest a key-figure card of these views gets, so its money value stays readable.
inline constexpr int controllingCardMinimum = 210;

// One cell as drawn. A colour 0 is the theme's text colour.
struct ControllingCell {
    QString text;
    quint32 color = 0;
    bool bold = false;
    // A rounded label in the colour on the colour at `pillOpacity`.
    bool pill = false;
    double pillRadius = 10;
    double pillOpacity = 0.10;
    // A small icon before the text, with its tooltip.
    QString leadIcon;
    quint32 leadColor = 0;
    QString leadTip;
    // The three approval dots in place of a text; a tap on them is the view's.
    std::optional<InvoiceApprovalState> dots;
};

struct ControllingTableRow {
    QString id;
    std::vector<ControllingCell> cells;
    // The execution entry the line stands for; empty in the awards list.
    ZarnRow source;
    // Or, for a list of typed entries, the entry's place in that list.
    qsizetype entry = -1;
};

// A column of such a table: heading, width (fixed or a flex share) and alignment.
struct ControllingTableColumn {
    QString heading;
    ZarnHeadOptions layout;
    bool centered = false;
};

class ControllingTableModel : public ZarnListModel<ControllingTableRow> {
public:
    ControllingTableModel(const QList<ControllingTableColumn>& columns, QObject* parent = nullptr);

    bool centered(int column) const { return m_centered.value(column); }
    const ControllingCell* cell(int row, int column) const;

private:
    QList<bool> m_centered;
};

// A table card (surface, border, corner radius 8): the painted list, its empty text in place of
// the list, and the total band under it, aligned with the list's columns.
class ControllingTableCard : public QFrame {
    Q_OBJECT
public:
    ControllingTableCard(const QList<ControllingTableColumn>& columns, const QString& objectName,
                         QWidget* parent = nullptr);

    ControllingTableModel* model() const { return m_model; }
    ZarnTableView* view() const { return m_view; }
    QLabel* emptyLabel() const { return m_empty; }
    // The rows; with none the empty text shows instead of the list.
    void setRows(std::vector<ControllingTableRow> rows, const QString& emptyText);
    // The total band's cells per column (empty for none); without a call the band stays hidden.
    void setTotals(std::vector<ControllingCell> cells);
    const std::vector<ControllingCell>& totals() const;

signals:
    // A tap on a cell of a row.
    void tapped(int row, int column);

private:
    void restyle();

    ControllingTableModel* m_model = nullptr;
    ZarnTableView* m_view = nullptr;
    QLabel* m_empty = nullptr;
    QStackedLayout* m_stack = nullptr;
    class ControllingTotalBand* m_band = nullptr;
};

// The fixed colours of a banner: band, border, text and icon.
struct ControllingBannerLook {
    quint32 fill = 0;
    quint32 border = 0;
    quint32 text = 0;
    quint32 icon = 0;
    QString iconName;

    static ControllingBannerLook red();
    static ControllingBannerLook amber();
};
// A band with an icon and bold text that wraps.
QFrame* controllingBanner(const ControllingBannerLook& look, const QString& text, const QString& objectName);
