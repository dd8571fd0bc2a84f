#pragma once

#include "core/ui/zarn_list_model.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

// The fonts of a long list, taken from the theme once per theme change instead of once per cell.
struct ZarnTableFonts {
    QFont heading;
    QFont text;
    QFont strong;
    QFont number;

    static ZarnTableFonts current();
};

// Which ends of the row a cell touches: the row's inset lies inside those cells.
struct ZarnCellEdges {
    bool first = false;
    bool last = false;
};

// The look of a long list, the same as the short tables': painter code without widget state.
class ZarnTableLook {
public:
    static constexpr double headingHeight = 32.0;
    static constexpr double rowHeight = 40.0;
    static constexpr double inset = 22.0;
    // The gap after a cell's content: wider after right-aligned numbers.
    static constexpr double numberGap = 12.0;
    static constexpr double textGap = 8.0;

    static QRectF contentRect(const QRectF& cell, bool right, ZarnCellEdges edges);
    static void paintHeading(QPainter& p, const QRectF& cell, const QString& label, bool right, ZarnCellEdges edges,
                             const ZarnTableFonts& fonts);
    static void paintRowBackground(QPainter& p, const QRectF& cell, bool hovered, bool selected);
    static void paintCell(QPainter& p, const QRectF& cell, ZarnCellKind kind, const QString& text, ZarnTone tone,
                          bool right, ZarnCellEdges edges, const ZarnTableFonts& fonts);
    // A marker icon (16 px) just before the cell's text: at the left of a right-aligned text, else
    // in front with the text after it.
    static void paintMarker(QPainter& p, const QRectF& cell, const QIcon& icon, ZarnCellKind kind, const QString& text,
                            bool right, ZarnCellEdges edges, const ZarnTableFonts& fonts);
    static constexpr double markerSize = 16.0;
    // One line in `box`: every digit in the width of the widest one, so columns of numbers line up;
    // plain text cut with an ellipsis when the font lacks a glyph or the box is too narrow.
    static void drawTabular(QPainter& p, const QRectF& box, const QString& text, const QFont& font, bool right);
};

// Paints the cells of a ZarnListModel (or any model answering its roles) in the table's look.
class ZarnTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ZarnTableDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A cell with a marker (an icon as Qt::DecorationRole) shows the model's tooltip; other cells
    // the full text, only where the cell cuts it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The row under the pointer gets the hover fill across all its cells; −1 for none.
    void setHoveredRow(int row) { m_hovered = row; }
    int hoveredRow() const { return m_hovered; }
    void refreshFonts() { m_fonts = ZarnTableFonts::current(); }

private:
    ZarnTableFonts m_fonts;
    int m_hovered = -1;
};

// The heading row of a long list: 32 high in `surfaceAlt`, upper-cased labels.
class ZarnTableHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ZarnTableHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void refreshFonts() { m_fonts = ZarnTableFonts::current(); }
    const ZarnTableFonts& fonts() const { return m_fonts; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    ZarnTableFonts m_fonts;
};
