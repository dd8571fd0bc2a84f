#pragma once

#include "core/data/zarn_row.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class LvEditorState;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The panel below the LV grid that edits the selected row: for a heading its OZ, designation and
// preliminary remark; for a position also quantity, unit, EP, kind, the cost-position link and, on
// its second tab, the quantity take-off lines. With nothing selected it shows the keyboard help
// card. The fields are the state's (`LvEditorState::detailFields`): typing hands each change over,
// a load puts the state's texts back into the fields.
class LvDetailEditor : public QWidget {
    Q_OBJECT
public:
    LvDetailEditor(LvEditorState& state, QWidget* parent = nullptr);

    // After a change of the state (`LvEditorState::Change` flags).
    void rebuild(int flags);
    void restyle();
    // The short-text field of the selected row; none with nothing selected.
    QLineEdit* shortTextField() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the built panel depends on: kind of row, tab, line count, lock and, on the quantity tab,
    // the row and its stored quantity. Another row of the same shape is filled in, not built anew.
    QString shape() const;
    void build();
    QWidget* buildHelp();
    QWidget* buildPanel(const ZarnRow& row);
    QWidget* buildFieldView(const ZarnRow& row);
    QWidget* buildQuantityTab(const ZarnRow& row);
    void showLines(const QString& key, const ZarnRow& row, const ZarnRows& lines);
    // The state's texts into the fields (after a load).
    void fill();
    // Title, chips, a heading's subtotal, total line, kind and its explanation and cost-position line.
    void refresh();
    void placeColumn();

    LvEditorState& m_state;
    QVBoxLayout* m_column = nullptr;
    QPointer<QWidget> m_content;
    QString m_shape;
    int m_loads = -1;
    bool m_filling = false;
    QPointer<QLabel> m_title;
    QPointer<QLabel> m_icon;
    QPointer<QLabel> m_subtotal;
    QPointer<QPushButton> m_chips[2];
    QPointer<QWidget> m_left;
    QPointer<QLineEdit> m_oz;
    QPointer<QLineEdit> m_text;
    QPointer<QLineEdit> m_qty;
    QPointer<QLabel> m_qtyLabel;
    QPointer<QLineEdit> m_unit;
    QPointer<QLineEdit> m_ep;
    QPointer<QLabel> m_total;
    QPointer<QComboBox> m_kind;
    QPointer<QLabel> m_kindInfo;
    QPointer<QLabel> m_cost;
    QPointer<QPlainTextEdit> m_long;
    QPointer<QVBoxLayout> m_lineList;
    QPointer<QLabel> m_tabInfo;
    QPointer<QPushButton> m_tabButton;
    QPointer<QLabel> m_tabSum;
    // The row the fields were last filled from.
    QString m_filledId;
};
