#pragma once

#include "core/estimate/cost_calculator.h"
#include "core/ui/app_export.h"
#include "costs/estimate/cost_estimate_host.h"

#include <QFlags>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <optional>

// Fixed for the panel's life, given by the page that hosts it.
struct CostEstimatePanelParams {
    QString projectId;
    QString projectName;
    QString projectNumber;
    QString countryCode; // "AT", "DE", "CH", "LI" or empty
    QString currency = QStringLiteral("EUR");
    bool embedded = false;
};

// What a change of the panel state touched.
enum class CostEstimatePanelChange {
    loading = 0x1,
    estimates = 0x2,
    lines = 0x4,
    selection = 0x8,
    head = 0x10,
    benchmarks = 0x20,
    lineEditor = 0x40,
};
Q_DECLARE_FLAGS(CostEstimatePanelChanges, CostEstimatePanelChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(CostEstimatePanelChanges)

// One row of the result card.
struct CostEstimateSumRow {
    QString label;
    QString amount;
    bool emphasised = false;
};

// The state of the cost estimate panel without widgets: the project's estimates, the current one
// with its lines, the selected line with its benchmarks, the collapsed groups and the texts of the
// head and the line editor, with new, switch, save, delete and the PDF. Store calls run on the
// database worker, the PDF on a task worker; reloads are numbered and only the newest is taken
// over, nothing once the panel has closed. One change signal tells the widgets what changed.
class ZARN_APP_EXPORT CostEstimatePanelState : public QObject {
    Q_OBJECT
public:
    // The keys of the head fields, in their order on screen.
    static const QStringList& headKeys();
    // The keys of the line editor's fields.
    static const QStringList& lineKeys();
    static const QStringList& stages();

    explicit CostEstimatePanelState(CostEstimatePanelParams params, QObject* parent = nullptr);

    const CostEstimatePanelParams& params() const { return m_params; }
    // Null: questions count as cancelled, messages are only logged.
    void setHost(CostEstimateHost* host) { m_host = host; }

    bool loading() const { return m_loading; }
    // The failure of the first load, shown in place of the progress indicator.
    const std::optional<QString>& loadFailure() const { return m_loadFailure; }
    // True from a store call or export until its answer.
    bool busy() const { return m_pending > 0; }
    const QList<CostEstimate>& estimates() const { return m_estimates; }
    const std::optional<CostEstimate>& current() const { return m_current; }
    const QList<CostLine>& lines() const { return m_lines; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    std::optional<CostLine> selected() const;
    const QList<CostBenchmark>& benchmarks() const { return m_benchmarks; }
    QSet<QString>& collapsed() { return m_collapsed; }

    QString headText(const QString& key) const { return m_head.value(key); }
    void setHeadText(const QString& key, const QString& text) { m_head[key] = text; }
    QString lineText(const QString& key) const { return m_line.value(key); }
    void setLineText(const QString& key, const QString& text) { m_line[key] = text; }

    // CostCalculator::calculate of the current estimate and its lines, kept until they change.
    const std::optional<CostResult>& result() const;
    // Money in the current estimate's currency, or the panel's while none is current.
    QString money(double amount) const;
    // "Kostenschätzung · DIN 276".
    QString chip() const;
    // The estimate picker's entry: title + " · " + short name.
    static QString pickerText(const CostEstimate& estimate);
    // "Faktor gesamt 1,155 = Regional × Index × Kurs. …" of the stored estimate.
    QString factorLine() const;
    QList<CostEstimateSumRow> sumRows() const;
    // "Bauwerk 1.925,00 € / m² BGF netto" or "BGF eintragen für Kosten je m²".
    QString perBgfText() const;

    // The dialog's defaults for this project and the current estimate.
    CostEstimateDraft newDraft() const;
    // 20 for "AT", 8.1 for "CH" and "LI", 19 for any other code (any case).
    static double vatForCountry(const QString& countryCode);

    void reload(const std::optional<QString>& select = std::nullopt);
    void switchEstimate(const QString& estimateId);
    void select(const std::optional<QString>& lineId);
    void saveHead();
    void newEstimate();
    // Creates the estimate of the dialog's fields, as "Anlegen" does.
    void createFrom(const CostEstimateDraft& draft);
    void deleteEstimate();
    void exportPdf();
    // Asks for a cost group code and adds a line of it, measured in BGF; the new line is selected.
    void addLine();
    // Adds the line of the typed code, as the dialog's "Hinzufügen" does; a blank code adds nothing.
    void addLineOf(const QString& text);
    // The editor's fields into the selected line; a changed unit price makes the source "manuell".
    void saveLine();
    // The selected line, without asking.
    void deleteLine();
    // The benchmark's value of the kind "low", "mid" or "high" into the selected line.
    void applyBenchmark(const CostBenchmark& benchmark, const QString& kind);
    // After the benchmark import: "<n> Kennwerte eingelesen." and the list read again.
    void benchmarksImported(int count);
    // The cost system of the benchmark import: the current estimate's, else the country's.
    CostSystem importSystem() const;
    // Picks a GAEB cost file and imports it.
    void importGaebEstimate();
    // The cost items of a GAEB text added as lines (into a new estimate when none is current).
    void importGaebText(const QString& text, const QString& name);
    // Reads mapping, targets and the approved state, then shows the transfer dialog.
    void transferToBudget();
    // The mapping read again with or without the reserve, for the dialog.
    void budgetMapping(bool withRisk, std::function<void(QList<BudgetMapItem>)> loaded);
    // Writes the transfer's budgets and, with an approved budget, the new budget revision.
    void applyTransfer(const CostBudgetTransfer& transfer);
    // A line without unit price or quantity (or either 0).
    static bool isOpen(const CostLine& line);

    // The panel left the screen: no answer is taken over any more.
    void close();

signals:
    void changed(CostEstimatePanelChanges changes);

private:
    void snack(const QString& text) const;
    void failed(const QString& action, std::exception_ptr error) const;
    void fillHead();
    void fillLine();
    void loadBenchmarks();
    // The answers of a store call: counted while it runs, then a reload keeping `current`, or
    // the failure's snack with the screen as it was.
    std::function<void()> stored(std::optional<QString> current);
    std::function<void(std::exception_ptr)> storeFailed(const QString& action);

    CostEstimatePanelParams m_params;
    CostEstimateHost* m_host = nullptr;
    bool m_loading = true;
    bool m_closed = false;
    int m_pending = 0;
    std::optional<QString> m_loadFailure;
    QList<CostEstimate> m_estimates;
    std::optional<CostEstimate> m_current;
    // The estimate the next reload keeps current, when it is still there.
    std::optional<QString> m_currentId;
    QList<CostLine> m_lines;
    std::optional<QString> m_selectedId;
    QList<CostBenchmark> m_benchmarks;
    QSet<QString> m_collapsed;
    QMap<QString, QString> m_head;
    QMap<QString, QString> m_line;
    int m_reload = 0;
    int m_benchmarkLoad = 0;
    mutable std::optional<CostResult> m_result;
    mutable bool m_resultValid = false;
};
