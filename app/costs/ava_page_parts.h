#pragma once

#include "core/data/zarn_row.h"

#include <QAbstractButton>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class ZarnTableView;
class QWidget;

// The layout parts every stage of the AVA page shares. Colours come from the page's style sheet
// (the "avaRole" property), so a theme change restyles them in place.
namespace AvaPageParts {

inline constexpr int navigationWidth = 240;
inline constexpr int tenderPickerWidth = 330;

// The tender picker of stages 2 to 6: code " · " title per tender, the id as the entry's data;
// `chosenId` is preselected (empty: no selection). `chosen` runs for an entry the user picks.
QComboBox* stageTenderPicker(const ZarnRows& tenders, const QString& chosenId,
                             std::function<void(const QString& tenderId)> chosen);
// A centred framed box 620 wide: the title in large bold type, the text in muted type under it.
QWidget* stageEmpty(const QString& title, const QString& text);
// A tile of a row of key figures, 92 high: the icon in the accent colour, the label small and
// muted, the value bold under it.
QWidget* card(const QString& label, const QString& value, const QString& icon);
// A small framed rounded label in bold type (counts such as "3 LV").
QWidget* badge(const QString& text);
// A label in `px` type of `weight` whose colour the page's style sheet gives by `role`
// ("text", "muted", "title", …); `elided` cuts it with an ellipsis.
QLabel* roleLabel(const QString& text, const char* role, double px, int weight, bool elided = false);
// A horizontal line of 1 px in the divider colour.
QFrame* divider();
// A stage's title in large bold type.
QWidget* stageTitle(const QString& title);
// What a stage whose body is not built yet shows: the shell's placeholder look.
QWidget* placeholder(const QString& title, const QString& icon);

// The page's style sheet for the current theme.
QString styleSheet();

} // namespace AvaPageParts

// One entry of the navigation: an icon and a title on one line, cut with an ellipsis; the
// checked entry on the soft accent field with the icon in the accent colour and a heavier title.
class AvaNavRow : public QAbstractButton {
    Q_OBJECT
public:
    // `indent` moves the entry right (the LVs under the first stage); `small` is their size.
    AvaNavRow(const QString& icon, const QString& title, int indent, bool small, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    int m_indent;
    bool m_small;
};

// A table's action column: the table's own cell with an icon of 18 in the muted colour over it.
class AvaIconCellDelegate : public QStyledItemDelegate {
public:
    AvaIconCellDelegate(ZarnTableView* view, const QString& icon);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ZarnTableView* m_view;
    QString m_icon;
};
