/*
 * Imports benchmark values from a pasted table or a file. The widgets write their edits into
 * m_state and then call refresh(), which sets labels and buttons from that state, so the state
 * decides what is shown and stored. Files are parsed on a worker and their rows put into the state
 * afterwards. Starting the import copies the data out, closes the dialog and stores on the
 * database worker, because controller and dialog are gone by then. The done callback gets one
 * call, from closing or from the result of storing.
 */
#include "costs/benchmarks/benchmark_import_dialog.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/files/exchange_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QString importAction = QStringLiteral("Kennwerte einlesen");
const QString readAction = QStringLiteral("Kennwerte lesen");

QLabel* mutedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

QLineEdit* sized(QLineEdit* field, int width)
{
    field->setFixedWidth(width);
    return field;
}

} // namespace

BenchmarkImportDialog::BenchmarkImportDialog(QWidget* parent, CostSystem system, FailureSink failures,
                                             std::function<void(int)> done, const std::optional<QString>& initialText)
    : m_state(system, ZarnClock::today().year(), initialText.value_or(QString())), m_failures(std::move(failures)),
      m_done(std::move(done))
{
    ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("bm.dialog"), QStringLiteral("download"),
                                                  zarn().accent.toQColor(), QStringLiteral("Kennwerte einlesen"), 760);
    m_dialog = frame.dialog;
    // Ownership moves to the dialog here: the controller made with new in showBenchmarkImport() is
    // destroyed together with it, and so are the connections that use it as their context.
    setParent(m_dialog);
    m_error = frame.error;
    buildForm(frame);
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("bm.cancel"), QStringLiteral("text"));
    // Created without a label, since refresh() writes m_state.importText() onto it; refresh() must
    // therefore not run before this line.
    m_import = frame.addButton(QString(), QStringLiteral("bm.import"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, m_dialog, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &BenchmarkImportDialog::startImport);
    // Closed in any other way: nothing stored, 0.
    connect(m_dialog, &QDialog::finished, this, [this] {
        // After startImport() the flag is already set, so accepting the dialog does not report 0
        // ahead of the real count. Setting it before the call keeps a second finished signal from
        // reporting again.
        if (!m_reported && m_done) {
            m_reported = true;
            m_done(0);
        }
    });
    refresh();
    frame.open();
}

// Fills the form from m_state first and connects the fields last, so the start values trigger no
// handler while m_import is still missing. Fields needed again later are members; the others are
// reached through their own signals.
void BenchmarkImportDialog::buildForm(ZarnDialogFrame& frame)
{
    auto* form = new QWidget(m_dialog);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(mutedText(
        QStringLiteral("BKI Kostenplaner: Kostenplan bzw. Kennwerte nach Excel exportieren und hier wählen. Aus dem "
                       "BKI-Buch oder PDF kannst du die Tabelle auch kopieren und einfügen. Erkannt werden Spalten wie "
                       "KG, Bezeichnung, Einheit, von, Mittel/Ø, bis."),
        form));

    QStringList systems;
    for (CostSystem system : CostSystemInfo::all())
        systems << CostSystemInfo::shortName(system);
    const auto& all = CostSystemInfo::all();
    // The combo box lists the systems in the order of CostSystemInfo::all(), so the position found
    // here is also the combo index: the second system gives 1. The change handler below relies on
    // the same order.
    const int current = int(std::find(all.begin(), all.end(), m_state.system()) - all.begin());
    QComboBox* system = ZarnForm::choiceField(QStringLiteral("bm.system"), systems, current, form);
    QLineEdit* source = sized(ZarnForm::lineField(QStringLiteral("bm.source"), m_state.source(), {}, form), 150);
    QLineEdit* building =
        sized(ZarnForm::lineField(QStringLiteral("bm.buildingType"), {}, QStringLiteral("z. B. Schulen"), form), 190);
    QLineEdit* priceDate =
        sized(ZarnForm::lineField(QStringLiteral("bm.priceDate"), {}, QStringLiteral("1. Quartal 2025"), form), 150);
    QLineEdit* currency = sized(ZarnForm::lineField(QStringLiteral("bm.currency"), m_state.currency(), {}, form), 80);
    column->addWidget(new ZarnWrapRow({ZarnForm::labelled(QStringLiteral("Gliederung"), system, form),
                                       ZarnForm::labelled(QStringLiteral("Quelle"), source, form),
                                       ZarnForm::labelled(QStringLiteral("Gebäudeart (z. B. Schulen)"), building, form),
                                       ZarnForm::labelled(QStringLiteral("Kostenstand"), priceDate, form),
                                       ZarnForm::labelled(QStringLiteral("Währung"), currency, form)},
                                      12, false, form));

    auto* vatRow = new QHBoxLayout;
    auto* vat = new QCheckBox(QStringLiteral("Werte enthalten MwSt"), form);
    vat->setObjectName(QStringLiteral("bm.vat"));
    vat->setChecked(m_state.vatIncluded());
    m_vatPct = sized(ZarnForm::lineField(QStringLiteral("bm.vatPct"), m_state.vatText(), {}, form), 70);
    m_vatPct->setEnabled(m_state.vatIncluded());
    vatRow->addWidget(vat);
    vatRow->addWidget(m_vatPct);
    vatRow->addWidget(new QLabel(QStringLiteral("%"), form));
    vatRow->addWidget(
        mutedText(QStringLiteral("BKI-Kennwerte sind brutto (inkl. 19 % MwSt) – ZARNOVA rechnet netto."), form), 1);
    column->addLayout(vatRow);

    auto* fileRow = new QHBoxLayout;
    m_file = ZarnForm::button(QStringLiteral("bm.file"), {}, QStringLiteral("outlined"), QStringLiteral("folder_open"),
                              form);
    fileRow->addWidget(m_file);
    fileRow->addWidget(new QLabel(QStringLiteral("oder Tabelle einfügen:"), form));
    fileRow->addStretch(1);
    column->addLayout(fileRow);

    m_text = new QPlainTextEdit(form);
    m_text->setObjectName(QStringLiteral("bm.text"));
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlaceholderText(QString::fromUtf8("KG\tBezeichnung\tEinheit\tvon\tMittel\tbis\n"
                                                 "331\tTragende Außenwände\tm² AWF\t180\t240\t330"));
    const int line = m_text->fontMetrics().lineSpacing();
    // Height between four and eight text lines plus 16 pixels: a line spacing of 18 gives 88 to
    // 160. Longer tables scroll inside the field.
    m_text->setMinimumHeight(4 * line + 16);
    m_text->setMaximumHeight(8 * line + 16);
    column->addWidget(m_text);

    m_count = new QLabel(form);
    m_count->setObjectName(QStringLiteral("bm.count"));
    m_count->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addWidget(m_count);
    m_preview = mutedText({}, form);
    m_preview->setObjectName(QStringLiteral("bm.preview"));
    column->addWidget(m_preview);
    column->addStretch(1);
    QScrollArea* scroll = ZarnForm::scrollingForm(form, m_dialog);
    // Room for the fields, the table and the eight preview lines; lower screens scroll.
    scroll->setMinimumHeight(560);
    frame.content->addWidget(scroll, 1);

    connect(system, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < int(CostSystemInfo::all().size()))
            m_state.setSystem(CostSystemInfo::all()[size_t(index)]);
        refresh();
    });
    connect(source, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setSource(text);
        refresh();
    });
    connect(building, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setBuildingType(text);
        refresh();
    });
    connect(priceDate, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setPriceDate(text);
        refresh();
    });
    connect(currency, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setCurrency(text);
        refresh();
    });
    connect(vat, &QCheckBox::toggled, this, [this](bool on) {
        m_state.setVatIncluded(on);
        m_vatPct->setEnabled(on);
        refresh();
    });
    connect(m_vatPct, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.setVatText(text);
        refresh();
    });
    // Typing and pasting replace the state's text on each change, so code that clears the field
    // for another reason has to block this signal, as takeFile() does.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        m_state.setText(m_text->toPlainText());
        refresh();
    });
    connect(m_file, &QPushButton::clicked, this, &BenchmarkImportDialog::chooseFile);
}

// Carries m_state over to the widgets and must follow each change of the state or of m_reading. It
// writes to no input field, so the change handlers can call it without starting a loop.
void BenchmarkImportDialog::refresh()
{
    m_file->setText(m_state.fileName().isEmpty() ? QStringLiteral("Excel / CSV wählen") : m_state.fileName());
    m_count->setText(m_state.countText());
    m_preview->setText(m_state.previewLines().join(u'\n'));
    m_preview->setVisible(m_state.canImport());
    m_import->setText(m_state.importText());
    // Rows from before stay in the state while a new file is read, so canImport() alone could
    // still allow an import of them.
    m_import->setEnabled(m_state.canImport() && !m_reading);
}

void BenchmarkImportDialog::chooseFile()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Kennwerte (Excel, CSV oder GAEB X50/X51)");
    request.allowedExtensions = {QStringLiteral("xlsx"), QStringLiteral("csv"), QStringLiteral("txt"),
                                 QStringLiteral("x50"),  QStringLiteral("x51"), QStringLiteral("x52"),
                                 QStringLiteral("d50"),  QStringLiteral("d51"), QStringLiteral("d52"),
                                 QStringLiteral("xml")};
    request.parent = m_dialog;
    const std::optional<QString> path = FileDialogService::instance()->pickFile(request);
    if (!path)
        return;
    QByteArray bytes;
    // The bytes are read right here, before the worker starts, and a failure leaves the state
    // untouched. The report text goes into the dialog's error line, not to m_failures.
    try {
        bytes = ExchangeFile::read(*path);
    } catch (...) {
        m_error->setText(ZarnFailure::report(readAction, std::current_exception()));
        m_error->show();
        return;
    }
    takeFile(QFileInfo(*path).fileName(), bytes);
}

// Parses the bytes on a worker and takes the rows over in the first callback, or shows the error
// in the second. In between m_reading is true, which blocks the import.
void BenchmarkImportDialog::takeFile(const QString& fileName, const QByteArray& bytes)
{
    m_reading = true;
    m_file->setEnabled(false);
    refresh();
    // Copied for the worker, which must not read m_state while the form can still change it.
    const CostSystem system = m_state.system();
    // Shared by success and failure; it has to run before refresh(), which reads m_reading to
    // enable the import button.
    const auto finished = [this] {
        m_reading = false;
        m_file->setEnabled(true);
    };
    ZarnTask::run(
        this, [fileName, bytes, system] { return BenchmarkImportState::rowsOfFile(fileName, bytes, system); },
        [this, fileName, finished](QList<QStringList> rows) {
            finished();
            m_error->hide();
            m_state.setFileRows(fileName, std::move(rows));
            {
                // Without the blocker clear() would emit textChanged, and the handler would pass
                // an empty text to the state right after the file's rows were set. The braces end
                // the blocking before refresh().
                const QSignalBlocker quiet(m_text);
                m_text->clear();
            }
            refresh();
        },
        [this, finished](std::exception_ptr error) {
            finished();
            // The earlier rows stay; the failure shows in the dialog.
            m_error->setText(ZarnFailure::report(readAction, error));
            m_error->show();
            refresh();
        });
}

// Closes the dialog first and stores afterwards, so what the worker and its callbacks need is
// copied into locals here. No lambda below may capture the controller.
void BenchmarkImportDialog::startImport()
{
    if (!m_state.canImport() || m_reading)
        return;
    const BenchmarkLibraryInfo info = m_state.libraryInfo();
    const QList<CostBenchmark> benchmarks = m_state.benchmarks();
    // Must come before accept(): that emits finished, whose handler would otherwise report 0 at
    // once.
    m_reported = true;
    // The dialog is gone when the result comes; its parent (or the program) takes it.
    QObject* context =
        m_dialog->parentWidget() ? static_cast<QObject*>(m_dialog->parentWidget()) : QCoreApplication::instance();
    const FailureSink failures = m_failures;
    const std::function<void(int)> done = m_done;
    m_dialog->accept();
    ZarnAsync::run(
        context,
        [info, benchmarks] {
            // The count is the number of benchmarks handed over, 48 for a table with 48 recognised
            // ones; it is returned only if storing did not throw.
            CostEstimateRepository(ZarnDatabase::instance()).importLibrary(info, benchmarks);
            return int(benchmarks.size());
        },
        [done](int count) {
            if (done)
                done(count);
        },
        [done, failures](std::exception_ptr error) {
            // The dialog can no longer show the error, so it goes to the caller's sink, and done
            // still gets its call with 0.
            ZarnFailure::report(importAction, error, failures);
            if (done)
                done(0);
        });
}

// Building the object is enough, because the constructor also opens the dialog. The guarded
// pointer turns null once the dialog has taken the controller with it.
QPointer<BenchmarkImportDialog> showBenchmarkImport(QWidget* parent, CostSystem system, FailureSink failures,
                                                    std::function<void(int)> done,
                                                    const std::optional<QString>& initialText)
{
    return new BenchmarkImportDialog(parent, system, std::move(failures), std::move(done), initialText);
}
