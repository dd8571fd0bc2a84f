#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class PlanToolCell;
class PlanViewerSession;

// "Werkzeugkasten": every tool as a large labelled button, grouped like the toolbar, lying over
// the right edge of its parent from top to bottom while the session's drawer flag is set. A
// button stays open after a click; only its close button and the toolbar's button close it.
class PlanToolsDrawer : public QFrame {
    Q_OBJECT
public:
    static constexpr int drawerWidth = 326;

    PlanToolsDrawer(PlanViewerSession& page, QWidget* parent);

    void refreshState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        const char* label;
        const char* word;
    };

    void addSection(const QString& title, const QList<Item>& items);
    void placeOverParent();
    void applyTheme();

    PlanViewerSession& m_page;
    QWidget* m_list = nullptr;
    QList<PlanToolCell*> m_buttons;
};
