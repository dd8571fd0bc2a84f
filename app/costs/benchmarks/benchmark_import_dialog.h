#pragma once

#include "core/diagnostics/failure_report.h"
#include "core/estimate/benchmark_import_state.h"
#include "core/ui/app_export.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct ZarnDialogFrame;

// "Kennwerte einlesen": a pasted table or a chosen file (Excel, CSV, text, GAEB X50/X51/X52),
// the library's header fields and what is recognised, shown as it is typed; the import stores
// the library on the database worker. The controller of the dialog it makes, its child.
class ZARN_APP_EXPORT BenchmarkImportDialog : public QObject {
    Q_OBJECT
public:
    // `done` gets the number of imported benchmarks, 0 when the dialog is closed otherwise or the
    // import fails (the failure is reported to `failures`).
    BenchmarkImportDialog(QWidget* parent, CostSystem system, FailureSink failures, std::function<void(int)> done,
                          const std::optional<QString>& initialText = std::nullopt);

    QDialog* dialog() const { return m_dialog; }
    const BenchmarkImportState& state() const { return m_state; }
    // Reads the chosen file on a worker; true while it is read.
    bool reading() const { return m_reading; }
    // A file as the file button takes it (its name for display, its bytes), read on a worker.
    void takeFile(const QString& fileName, const QByteArray& bytes);

private:
    void buildForm(ZarnDialogFrame& frame);
    void chooseFile();
    void refresh();
    void startImport();

    QDialog* m_dialog = nullptr;
    BenchmarkImportState m_state;
    FailureSink m_failures;
    std::function<void(int)> m_done;
    bool m_reported = false;
    bool m_reading = false;
    QLabel* m_error = nullptr;
    QPushButton* m_file = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_import = nullptr;
    QLineEdit* m_vatPct = nullptr;
};

// Opens the dialog over `parent` (it deletes itself when it closes); `done` as above. The
// controller lives as long as the dialog.
ZARN_APP_EXPORT QPointer<BenchmarkImportDialog>
showBenchmarkImport(QWidget* parent, CostSystem system, FailureSink failures, std::function<void(int)> done,
                    const std::optional<QString>& initialText = std::nullopt);
