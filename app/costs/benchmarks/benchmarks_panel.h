#pragma once

#include "core/data/zarn_row.h"
#include "core/diagnostics/failure_report.h"
#include "core/estimate/cost_estimate.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class ZarnTableView;
struct CostBenchmarksPanelModel;

// The benchmark libraries of one cost system and their values ("Kennwerte"): the system choice,
// the import, the library list with "Alle Sammlungen" and deletion, the values table with its
// search. Loads and deletes on the database worker; an answer for a closed panel or to an older
// request is dropped.
class ZARN_APP_EXPORT CostBenchmarksPanel : public QWidget {
    Q_OBJECT
public:
    CostBenchmarksPanel(CostSystem system, FailureSink failures, QWidget* parent = nullptr);
    ~CostBenchmarksPanel() override;

    CostSystem system() const { return m_system; }
    const std::optional<QString>& libraryId() const { return m_libraryId; }
    const ZarnRows& libraries() const { return m_libraries; }
    const QList<CostBenchmark>& benchmarks() const { return m_benchmarks; }
    // True from a request until its answer.
    bool loading() const { return m_pending > 0; }

    void setSystem(CostSystem system);
    // None: all libraries.
    void selectLibrary(const std::optional<QString>& libraryId);
    void deleteLibrary(const QString& libraryId);
    void openImport();
    void reload();

private:
    void rebuildLibraries();
    void showValues();
    void applyTheme();

    CostSystem m_system;
    FailureSink m_failures;
    std::optional<QString> m_libraryId;
    ZarnRows m_libraries;
    QList<CostBenchmark> m_benchmarks;
    int m_generation = 0;
    int m_pending = 0;

    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
    QButtonGroup* m_systems = nullptr;
    QVBoxLayout* m_libraryList = nullptr;
    QLabel* m_heading = nullptr;
    QLineEdit* m_search = nullptr;
    ZarnTableView* m_table = nullptr;
    CostBenchmarksPanelModel* m_model = nullptr;
};
