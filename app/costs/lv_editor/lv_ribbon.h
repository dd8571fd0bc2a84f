#pragma once

#include <QFrame>

class LvEditorState;
class QHBoxLayout;
class QPushButton;

// The LV editor's ribbon: the tab strip "lv.ribbon.0" … "lv.ribbon.3" and the groups of the
// selected tab's tools ("lv.<tool>"), built from the one table of tools at every change.
class LvRibbon : public QFrame {
public:
    explicit LvRibbon(LvEditorState& state, QWidget* parent = nullptr);

    void rebuild();

private:
    LvEditorState& m_state;
    QList<QPushButton*> m_tabs;
    QWidget* m_groups = nullptr;
    QHBoxLayout* m_row = nullptr;
    // What the shown tools were built from; an equal state leaves them.
    QString m_builtFrom;
};
