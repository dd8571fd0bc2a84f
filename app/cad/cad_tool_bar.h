#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class CadViewerState;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
enum class CadTool;

// The style of one segment of a switch of checkable tool buttons side by side.
QString cadSegmentStyle(bool first, bool last);

// The viewer's tool bar: the group switch, the group's label, the group's controls in a row that
// scrolls sideways when narrow, and in the edit group the selection text. Every control acts on
// the state; the bar only follows its changes.
class CadToolBar : public QFrame {
    Q_OBJECT
public:
    explicit CadToolBar(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);

private:
    void changed(unsigned flags);
    void buildRow();
    void refresh();
    QToolButton* toolButton(CadTool tool, QWidget* parent);
    QWidget* separator(QWidget* parent) const;

    std::shared_ptr<CadViewerState> m_state;
    QList<QToolButton*> m_groups;
    QLabel* m_groupLabel = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_selection = nullptr;
    QPointer<QWidget> m_row;
    QList<QPointer<QToolButton>> m_tools;
    QList<QPointer<QWidget>> m_swatches;
    QPointer<QToolButton> m_delete;
    QPointer<QToolButton> m_changeLayer;
    QPointer<QToolButton> m_toDrawing;
    QPointer<QToolButton> m_drawLayer;
    // The group the row was built for; -1 before the first build.
    int m_rowGroup = -1;
};

// The card over the canvas's lower left corner: the active tool's results, then its hint.
class CadMeasureCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int maxWidth = 460;

    explicit CadMeasureCard(std::shared_ptr<CadViewerState> state, QWidget* parent = nullptr);
    // Its height at a width.
    bool hasHeightForWidth() const override { return true; }
    // As wide as its longest line, at most maxWidth.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

signals:
    // The texts changed: the canvas places the card anew.
    void resized();

private:
    void refresh();

    std::shared_ptr<CadViewerState> m_state;
    QVBoxLayout* m_column = nullptr;
    QList<QLabel*> m_results;
    QLabel* m_hint = nullptr;
};
