#pragma once

#include "costs/controlling/controlling_page_state.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class ControllingTabButton;

// The controlling workspace of one project (module 12): the header (breadcrumb, title, amount
// basis badge, the net/gross toggle with the VAT button, four actions and the ten tabs) over the
// body: the loading skeleton, the start failure's text or the active tab's view. The page follows
// its state's change signal and starts the state's start sequence when it is made.
class ControllingPage : public QWidget {
    Q_OBJECT
public:
    ControllingPage(ControllingProject project, std::unique_ptr<ControllingPageHost> host, QWidget* parent = nullptr);
    ~ControllingPage() override;

    ControllingPageState& state() const { return *m_state; }
    // The widget of the active tab (for the hosted panels).
    QWidget* tabView() const { return m_tabView; }

    // The placeholder card of a tab without content.
    static QWidget* modulePlaceholder(const QString& title);

    // The row editor of the loaded cost row with this zarn_id (nothing when there is none).
    void openRowEditor(const QString& zarnId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildHeader();
    void fitTabRow();
    QToolButton* headerAction(const QString& name, const QString& icon, const QString& label);
    void onChanged(ControllingChanges changes);
    void refreshHeader();
    void rebuildTab();
    QWidget* makeTabView();
    QWidget* makeOverviewView();
    void restyle();

    ControllingPageState* m_state = nullptr;
    std::unique_ptr<ControllingPageHost> m_host;
    QWidget* m_header = nullptr;
    QLabel* m_badge = nullptr;
    QPushButton* m_net = nullptr;
    QPushButton* m_gross = nullptr;
    QPushButton* m_vat = nullptr;
    QToolButton* m_snapshots = nullptr;
    QList<ControllingTabButton*> m_tabs;
    QScrollArea* m_tabScroll = nullptr;
    QStackedLayout* m_body = nullptr;
    QWidget* m_skeleton = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_tabSlot = nullptr;
    QVBoxLayout* m_tabLayout = nullptr;
    QPointer<QWidget> m_tabView;
};
