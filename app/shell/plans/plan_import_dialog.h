#pragma once

#include "core/plans/plan_folder_scan.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ZarnTableView;
class PlanImportTableModel;

// The dialog's answer: the chosen candidates in the scan's order and whether missing houses and
// levels go into the project structure.
struct PlanImportSelection {
    std::vector<PlanImportCandidate> candidates;
    bool createStructure = true;
};

// Row label and summary chip text of an action ("Neu", " neu").
QString planImportActionLabel(PlanImportAction action);
QString planImportActionChipSuffix(PlanImportAction action);

// Filters and choice rules over the candidates the dialog was given; the selection lives in the
// candidates' own flags.
class PlanImportDialogState {
public:
    explicit PlanImportDialogState(std::vector<PlanImportCandidate>& candidates) : m_candidates(candidates) {}

    static bool importable(const PlanImportCandidate& candidate);

    std::vector<PlanImportCandidate>& all() { return m_candidates; }
    const std::vector<PlanImportCandidate>& all() const { return m_candidates; }
    // Positions in all() of the candidates that pass the discipline filter and the search.
    std::vector<int> visible() const;
    // The rule decides for every visible importable candidate; visible others end unselected.
    void selectVisible(const std::function<bool(const PlanImportCandidate&)>& rule);

    // "Alle" or one discipline; an empty choice counts as "Alle".
    QString discipline = QStringLiteral("Alle");
    QString search;
    bool createStructure = true;

private:
    std::vector<PlanImportCandidate>& m_candidates;
};

// The candidates of a plan folder scan as a table with filters, choice buttons and totals.
class PlanImportDialog : public QDialog {
    Q_OBJECT
public:
    PlanImportDialog(std::vector<PlanImportCandidate>& candidates, const QString& root, QWidget* parent = nullptr);

    PlanImportDialogState& state() { return m_state; }
    // The chosen candidates (visible or not) and the structure flag.
    PlanImportSelection selection() const;
    // Toggles the candidate shown in a table row; rows that cannot be imported stay as they are.
    void toggleRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi(const QString& root);
    void restyle();
    void rebuild();
    void updateTotals();

    PlanImportDialogState m_state;
    PlanImportTableModel* m_model = nullptr;
    ZarnTableView* m_table = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_discipline = nullptr;
    QCheckBox* m_structure = nullptr;
    QPushButton* m_confirm = nullptr;
    QList<QLabel*> m_titleLabels;
    QList<QLabel*> m_mutedLabels;
    QTimer* m_tipTimer = nullptr;
    QPoint m_tipAt{-1, -1};
};

// Opens the dialog modally and waits. Nothing when it is closed or cancelled; the candidates'
// selected flags keep what the user chose either way.
std::optional<PlanImportSelection> showPlanImportDialog(QWidget* parent, std::vector<PlanImportCandidate>& candidates,
                                                        const QString& root);
