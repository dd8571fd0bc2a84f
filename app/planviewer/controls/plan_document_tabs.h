#pragma once

#include <QList>
#include <QWidget>

class PlanDocumentTab;
class PlanViewerSession;
class QHBoxLayout;
class QToolButton;

// The strip of open plan tabs above the plan: a tap activates a tab, its close button closes it,
// its grip drags it to another place, and "+" opens a plan of the project. Follows the page's
// refreshes in place, so a tab under the pointer survives the rebuild.
class PlanDocumentTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 32;
    static inline const QString gripHint = QStringLiteral("Am Griffsymbol ziehen, um den Tab zu verschieben.");

    explicit PlanDocumentTabs(PlanViewerSession& page, QWidget* parent = nullptr);

    void refreshTabs();
    int tabCount() const { return int(m_tabs.size()); }

private:
    void applyTheme();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlanViewerSession& m_page;
    QHBoxLayout* m_row = nullptr;
    QList<PlanDocumentTab*> m_tabs;
    QToolButton* m_add = nullptr;
};
