#pragma once

#include "core/plan/plan_measurement.h"
#include "planviewer/controls/plan_panel_title_bar.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class PlanViewerSession;
class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;

// A row of a panel list: a grey icon, the title in bold and the subtitle under it.
class PlanViewerSimplePanelItem : public QWidget {
    Q_OBJECT
public:
    // `icon` names a symbol of the icon font.
    PlanViewerSimplePanelItem(QString icon, QString title, QString subtitle, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_subtitle;
};

// The 1-pixel line between the main and the second pane of the split view.
class PlanViewerSplitDivider : public QWidget {
    Q_OBJECT
public:
    explicit PlanViewerSplitDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the page shows while no plan is open: a card with the button that opens one.
class PlanViewerEmptyState : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 520;

    explicit PlanViewerEmptyState(PlanViewerSession& session, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QFrame* m_card = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_line = nullptr;
    QWidget* m_open = nullptr;
};
