#pragma once

#include <QTableView>
#include <vector>

class ZarnTableDelegate;
class ZarnTableHeader;

// A long list in the table's look: the delegate and heading row, rows 40 high, no grid, a hover
// fill across the row under the pointer, pixel scrolling. Columns take their flex share of the
// width (after the fixed ones) or their fixed width, from the model's heading roles.
class ZarnTableView : public QTableView {
    Q_OBJECT
public:
    explicit ZarnTableView(QAbstractItemModel* model = nullptr, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    ZarnTableDelegate* tableDelegate() const { return m_delegate; }
    ZarnTableHeader* tableHeader() const { return m_header; }
    int hoveredRow() const;
    // Shows or hides a column and gives its share of the width to the others (QTableView's own
    // setColumnHidden leaves the widths as they were).
    void setColumnShown(int column, bool shown);
    // Puts `header` in place of the heading row (the view takes it; the old one is deleted).
    void setTableHeader(ZarnTableHeader* header);
    // The gap inside the first and the last column (ZarnTableLook::inset unless set); 0 gives the
    // columns exactly their fixed widths.
    void setRowInset(double inset);
    // The least width one flex share gets (0 unless set): when the fixed columns leave less, the
    // row grows wider than the view and scrolls sideways instead of squeezing the flex columns away.
    void setFlexMinimum(double perShare);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutColumns();
    void hoverAt(const QPoint& viewportPos);
    void rehoverAtPointer();
    void applyTheme();

    ZarnTableDelegate* m_delegate;
    ZarnTableHeader* m_header;
    std::vector<QMetaObject::Connection> m_modelConnections;
    double m_inset;
    double m_flexMinimum = 0.0;
};
