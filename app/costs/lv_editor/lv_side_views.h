#pragma once

#include <QFrame>
#include <QHash>

class LvEditorState;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The heading tree: "GLIEDERUNG", then "Gesamtes LV" and every heading ("lv.tree.<id>"),
// indented by level; a click expands the heading's chain, selects it and makes it the grid's top
// row. Without headings a hint how to make the first one.
class LvHeadingTree : public QFrame {
public:
    explicit LvHeadingTree(LvEditorState& state, QWidget* parent = nullptr);

    void rebuild();
    // Only the highlight of the selected entry.
    void showSelection();
    void restyle();

private:
    LvEditorState& m_state;
    QHash<QString, QPushButton*> m_byId;
    QString m_highlighted;
    // The headings the entries were built from; an equal list only moves the highlight.
    QStringList m_builtFrom;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_entries = nullptr;
};

// The totals bar: counts, mask and lock state on the left; net, VAT and gross on the right.
class LvTotalsBar : public QFrame {
public:
    explicit LvTotalsBar(LvEditorState& state, QWidget* parent = nullptr);

    void rebuild();
    void restyle();

private:
    LvEditorState& m_state;
    QLabel* m_summary = nullptr;
    QLabel* m_labels[3] = {};
    QLabel* m_amounts[3] = {};
};
