// The LV editor's exports for bidders and its PDF (the rest of LvEditorState is in lv_editor_state.cpp).
#include "core/ava/lv_norm.h"
#include "core/ava/sia451.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/reports/lv_bidder_export.h"
#include "core/reports/lv_pdf.h"
#include "core/reports/report_pdf_kit.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_path.h"
#include "core/util/zarn_task.h"
#include "costs/lv_editor/lv_editor_host.h"
#include "costs/lv_editor/lv_editor_state.h"

#include <memory>
#include <utility>

namespace {

using Format = LvBidderExport::Format;

// Gives the action name under which a failed export is reported. The switch has no default label,
// so a compiler that checks enum switches can point out a new format without a text here.
QString actionOf(Format format)
{
    switch (format) {
    case Format::excel:
        return QStringLiteral("Excel für Bieter");
    case Format::gaeb:
        return QStringLiteral("GAEB X83");
    case Format::onorm:
        return QStringLiteral("ÖNORM");
    case Format::crbx:
        return QStringLiteral("CRBX");
    }
    return {};
}

} // namespace

// Reads the clock on each call, as _meta() does, so an export takes the stem once and carries the
// copy along.
QString LvEditorState::_fileStem() const
{
    return LvBidderExport::fileStem(m_inputs.tender, ZarnClock::nowLocal());
}

LvExportMeta LvEditorState::_meta() const
{
    return LvBidderExport::meta(
        {m_inputs.tender, m_inputs.projectId, m_inputs.projectNumber, m_inputs.projectName, m_inputs.defaultVatPercent},
        ZarnFormat::currency(), ZarnClock::nowLocal());
}

// The work lambdas of writeExport and exportPdf hold no `this`, so they call LvBidderExport::write
// directly with copied project values instead of this method.
QString LvEditorState::_writeFile(const QString& name, const QByteArray& bytes) const
{
    return LvBidderExport::write(m_inputs.projectNumber, m_inputs.projectId, name, bytes);
}

void LvEditorState::exportExcel()
{
    exportChecked(Format::excel, [this] { return LvBidderExport::standardIssues(m_rows, m_mask, profileCode()); });
}

void LvEditorState::exportGaeb()
{
    exportChecked(Format::gaeb, [this] { return LvBidderExport::standardIssues(m_rows, m_mask, profileCode()); });
}

// Has its own rules, which take the tender's title but not the mask. The renumbering offered by
// _checkForBidders still uses m_mask.
void LvEditorState::exportOnorm()
{
    exportChecked(Format::onorm, [this] {
        return LvBidderExport::onormIssues(m_rows, profileCode(), m_inputs.tender.text(QStringLiteral("title")));
    });
}

// Does not go through exportChecked: the chapters are derived from the rows first, and both a
// reported problem and an empty chapter list end the export without a file. The prompt's answer is
// ignored, so there is no way to go on regardless.
void LvEditorState::exportCrbx()
{
    if (exportWaits([this] { exportCrbx(); }))
        return;
    const auto [chapters, problems] =
        Sia451::chaptersFromRows(m_rows, Sia451::versionsFrom(m_inputs.tender.text(QStringLiteral("description"))));
    if (!problems.isEmpty() || chapters.isEmpty()) {
        if (m_host.shown()) {
            m_busy = true;
            m_host.prompt(LvBidderExport::crbxPrompt(problems));
            m_busy = false;
        }
        return;
    }
    writeExport(Format::crbx, chapters);
}

// The source is a function and not a finished list because it reads m_rows when called: after a
// wait or a renumbering it judges the rows as they are then.
void LvEditorState::exportChecked(Format format, const IssueSource& source)
{
    if (exportWaits([this, format, source] { exportChecked(format, source); }))
        return;
    _checkForBidders(source, [this, format](bool go) {
        if (go)
            writeExport(format);
    });
}

// Calls `then` with true when the file may be written. No issues means true at once; with issues
// and no visible editor it is false, since nobody can decide.
void LvEditorState::_checkForBidders(const IssueSource& source, const std::function<void(bool)>& then)
{
    const QList<LvExportIssue> issues = source();
    if (issues.isEmpty()) {
        then(true);
        return;
    }
    if (!m_host.shown()) {
        then(false);
        return;
    }
    // Busy while the dialog is open, so an export triggered meanwhile is turned away by
    // exportWaits. It is cleared before `then`, which may start the export and set it again.
    m_busy = true;
    const int answer = m_host.prompt(LvBidderExport::checkPrompt(issues));
    m_busy = false;
    if (answer == LvBidderExport::go) {
        then(true);
        return;
    }
    if (answer != LvBidderExport::renumber)
        return then(false);
    // One undo step, the numbers of the mask, the rows read back; then the same check once more,
    // without a second dialog.
    LvEditCommand command;
    command.kind = LvEditCommand::Kind::renumber;
    command.mask = m_mask;
    const bool started =
        run(QStringLiteral("Neu nummerieren"), std::move(command), [source, then](const LvEditResult& result, int&) {
            // Only blocking issues count in this second check: if renumbering leaves, say, two
            // issues that do not block, the file is still written.
            then(!result.error && !LvBidderExport::anyBlocking(source()));
            return QString();
        });
    // When the command did not start, its callback cannot be relied on to answer, so the refusal
    // is given here.
    if (!started)
        then(false);
}

// Returns true when the caller must stop. Either saveFirst has taken over the retry, or the state
// is busy or loading; then the retry is kept only while a commit is running, and otherwise the
// request is dropped. Callers pass themselves as the retry, so all conditions are tested again.
bool LvEditorState::exportWaits(const std::function<void()>& retry)
{
    // Pending edits of the detail fields are stored first, so the file holds what is on screen.
    if (saveFirst(retry))
        return true;
    if (!m_busy && !m_loading)
        return false;
    if (m_committing) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(this, &LvEditorState::settled, this, [this, connection, retry] {
            // Disconnects before retrying, so one request runs once and not again at each later
            // `settled`. The shared pointer lets the lambda reach its own connection, which exists
            // only after connect returns.
            disconnect(*connection);
            retry();
        });
    }
    return true;
}

// Unlike the dialogs, which set m_busy directly, this also announces the change. Each call needs a
// matching exportEnded, or later exports stay turned away.
void LvEditorState::setExportBusy()
{
    m_busy = true;
    emit changed(busyChanged);
}

// Serves success and failure: a null error only ends the busy state. The flag is cleared before
// the signal, so listeners already see the idle state.
void LvEditorState::exportEnded(const QString& action, std::exception_ptr error)
{
    m_busy = false;
    if (error)
        ZarnFailure::report(action, error, [this](const QString& text) { m_host.toast(text); });
    emit changed(busyChanged);
}

// Runs in two steps, first the firm name, then building and writing. Busy spans both; rows, mask
// and meta are copied when the second step starts, so later changes do not reach the file.
void LvEditorState::writeExport(Format format, const QList<Sia451Chapter>& chapters)
{
    setExportBusy();
    const QString action = actionOf(format);
    // A profile that cannot be read gives an empty firm name.
    const auto withCompany = [this, format, chapters, action](const QString& company) {
        ZarnTask::run(
            this,
            [format, rows = m_rows, mask = m_mask, meta = _meta(), stem = _fileStem(), company,
             vat = m_inputs.defaultVatPercent, chapters, number = m_inputs.projectNumber,
             projectId = m_inputs.projectId] {
                const LvBidderExport::File file =
                    LvBidderExport::build(format, rows, mask, meta, stem, company, vat, chapters);
                const QString path = LvBidderExport::write(number, projectId, file.name, file.bytes);
                // The message names the file from the path that write returned, not from the name
                // requested.
                return std::pair(path, file.message + ZarnPath::fileName(path));
            },
            [this, action](std::pair<QString, QString> written) {
                // Ends busy first, because _askSent sets and clears the flag itself around its
                // question.
                exportEnded(action);
                m_host.toast(written.second);
                m_host.showFile(written.first, true);
                _askSent();
                emit settled();
            },
            [this, action](std::exception_ptr error) {
                exportEnded(action, error);
                emit settled();
            });
    };
    ZarnAsync::run(
        this, [] { return CompanyProfileRepository(ZarnDatabase::instance()).load().name; }, withCompany,
        [withCompany](std::exception_ptr) { withCompany(QString()); });
}

// Follows a written bidder export, not a PDF. A locked LV is not asked about again, and any answer
// but 1 leaves the status alone.
void LvEditorState::_askSent()
{
    if (locked() || !m_host.shown())
        return;
    m_busy = true;
    const int answer = m_host.prompt(LvBidderExport::sentPrompt());
    m_busy = false;
    if (answer != 1)
        return;
    setExportBusy();
    const QString action = QStringLiteral("Als versendet markieren");
    ZarnAsync::run(
        this,
        [tenderId = tenderId()] {
            AvaLvStructureRepository(ZarnDatabase::instance()).setTenderStatus(tenderId, QStringLiteral("published"));
        },
        [this, action] {
            exportEnded(action);
            // Reads the tender again so that the editor takes up the new status; `settled` is
            // emitted here only on failure.
            reload();
        },
        [this, action](std::exception_ptr error) {
            exportEnded(action, error);
            emit settled();
        });
}

// Runs no bidder check and asks nothing afterwards. It loads the whole company profile, as the
// report kit needs more than the name.
void LvEditorState::exportPdf(bool priced)
{
    if (exportWaits([this, priced] { exportPdf(priced); }))
        return;
    setExportBusy();
    const auto withProfile = [this, priced](const CompanyProfile& profile) {
        ZarnTask::run(
            this,
            [priced, profile, family = LvNorm::of(profileCode()).family(), meta = _meta(), rows = m_rows,
             name = LvPdf::fileName(priced, _fileStem()), vat = m_inputs.defaultVatPercent,
             number = m_inputs.projectNumber, projectId = m_inputs.projectId] {
                const ReportPdfKit kit = ReportPdfKit::load(LvPdf::reportKey(priced), {.profile = profile});
                const QByteArray pdf = LvPdf::build(family, kit, meta, rows, priced, vat);
                return LvBidderExport::write(number, projectId, name, pdf);
            },
            [this](QString path) {
                exportEnded(QStringLiteral("PDF"));
                m_host.toast(QStringLiteral("PDF gespeichert: ") + ZarnPath::fileName(path));
                // With false the PDF itself is opened, whereas writeExport shows the folder.
                m_host.showFile(path, false);
                emit settled();
            },
            [this](std::exception_ptr error) {
                exportEnded(QStringLiteral("PDF"), error);
                emit settled();
            });
    };
    // The kit falls back to the empty profile, as its own load does.
    ZarnAsync::run(
        this, [] { return CompanyProfileRepository(ZarnDatabase::instance()).load(); }, withProfile,
        [withProfile](std::exception_ptr) { withProfile(CompanyProfile()); });
}
