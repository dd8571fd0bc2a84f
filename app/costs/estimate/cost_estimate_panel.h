#pragma once

#include "core/diagnostics/failure_report.h"
#include "core/ui/app_export.h"
#include "costs/estimate/cost_estimate_host.h"
#include "costs/estimate/cost_estimate_panel_state.h"

#include <QMap>
#include <QWidget>

class CostLinesView;
class QComboBox;
class QHBoxLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

// The cost estimates of one project: the progress indicator, the start card, or the top bar with
// the estimate picker and actions, the head with the factors card and the result card, and the
// places of the lines table and its side card. What it does is CostEstimatePanelState's; the
// panel answers its questions with dialogs and shows its messages in the given sink while it is
// on screen.
class ZARN_APP_EXPORT CostEstimatePanel : public QWidget, public CostEstimateHost {
    Q_OBJECT
public:
    CostEstimatePanel(CostEstimatePanelParams params, FailureSink snacks, QWidget* parent = nullptr);
    ~CostEstimatePanel() override;

    CostEstimatePanelState& state() { return *m_state; }
    // The holder of the lines table and the side card.
    QWidget* linesArea() const { return m_linesArea; }
    QWidget* sideArea() const { return m_sideArea; }
    CostLinesView* linesView() const { return m_linesView; }

    void snack(const QString& text) override;
    void askNewEstimate(const CostEstimateDraft& defaults,
                        std::function<void(std::optional<CostEstimateDraft>)> answer) override;
    void confirmDelete(const QString& text, std::function<void(bool confirmed)> answer) override;
    void openFile(const QString& path) override;
    void askLineCode(CostSystem system, const QString& prefill,
                     std::function<void(std::optional<QString>)> answer) override;
    void showBudgetTransfer(const CostBudgetTransfer& transfer,
                            std::function<void(const CostBudgetTransfer&)> apply) override;
    void chooseFile(const QString& title, const QStringList& extensions,
                    std::function<void(std::optional<QString>)> chosen) override;

private:
    void showState(CostEstimatePanelChanges changes);
    void openBenchmarkImport();
    QWidget* buildStart();
    QWidget* buildContent();
    QWidget* buildTopBar();
    QFrame* buildFactors();
    QFrame* buildResult();
    void fillPicker();
    void fillResult();
    void fillLines();
    void fillSide();
    void applyTheme();

    CostEstimatePanelState* m_state = nullptr;
    FailureSink m_snacks;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loadingPage = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_loadFailure = nullptr;
    QWidget* m_startPage = nullptr;
    QWidget* m_contentPage = nullptr;
    QComboBox* m_picker = nullptr;
    QLabel* m_chip = nullptr;
    QMap<QString, QLineEdit*> m_fields;
    QLabel* m_fxLabel = nullptr;
    QLabel* m_factorLine = nullptr;
    QVBoxLayout* m_sumRows = nullptr;
    QLabel* m_perBgf = nullptr;
    QWidget* m_linesArea = nullptr;
    QWidget* m_sideArea = nullptr;
    QHBoxLayout* m_linesHead = nullptr;
    QLabel* m_linesEmpty = nullptr;
    CostLinesView* m_linesView = nullptr;
    QVBoxLayout* m_side = nullptr;
    QList<QFrame*> m_cards;
    QList<QLabel*> m_captions;
};
