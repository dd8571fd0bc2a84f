#pragma once

#include "costs/ava_page_state.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class AvaNavRow;
class AvaPageHost;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// The AVA page of a project (module 11): the navigation column with the eleven stages in three
// groups and the project's LVs under the first, a divider and the body of the shown stage. The
// page follows its state's change signal: a stage loads when it is shown, when the reload counter
// is raised or another tender is chosen, never on a repaint.
class AvaPage : public QWidget {
    Q_OBJECT
public:
    // The page works on `state` (several pages in turn may share it) and answers its questions
    // through `host`.
    AvaPage(std::shared_ptr<AvaPageState> state, std::unique_ptr<AvaPageHost> host, QWidget* parent = nullptr);
    ~AvaPage() override;

    AvaPageState& state() const { return *m_state; }
    const std::shared_ptr<AvaPageState>& sharedState() const { return m_state; }

private:
    QWidget* buildNavigation();
    void reloadNavTenders();
    void showNavTenders(const ZarnRows& tenders);
    void markNavigation();
    void rebuildBody();
    QWidget* makeBody();
    QWidget* pickerStage(int stage);
    // The tendering stage's body for the chosen tender.
    QWidget* tenderingView(const QString& tenderId);
    // The offers stage's body; its buttons go into the header row.
    QWidget* offersView(QHBoxLayout* header, const ZarnRows& tenders, const QString& tenderId);
    // Stages 8 to 10 (null for the others), and their reload without a rebuild: false when the
    // change needs the body built anew.
    QWidget* executionStage(int stage);
    bool reloadExecutionStage(AvaChanges changes);
    void onChanged(AvaChanges changes);
    void restyle();

    std::shared_ptr<AvaPageState> m_state;
    std::unique_ptr<AvaPageHost> m_host;
    QList<AvaNavRow*> m_stageRows;
    QWidget* m_navTenders = nullptr;
    QVBoxLayout* m_navTenderList = nullptr;
    QHash<QString, AvaNavRow*> m_tenderRows;
    int m_navLoad = 0;
    QScrollArea* m_bodyRoom = nullptr;
    QPointer<QWidget> m_body;
};
