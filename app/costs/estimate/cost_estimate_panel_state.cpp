/*
 * Keeps a project's cost estimates in memory and turns each edit into a background store call
 * followed by a fresh read. A store answer ends in reload(), which replaces the estimates, lines
 * and selection together, refills the editable texts, emits changed() and then fetches benchmarks
 * for the selected line. Worker lambdas capture copies, while their answers touch the members and
 * keep m_pending balanced. Questions go out through the host and come back through callbacks
 * guarded by QPointer. The budget transfer runs in two steps: mapping and targets are read for the
 * dialog, then the chosen amounts are written.
 */
#include "costs/estimate/cost_estimate_panel_state.h"

#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/estimate/cost_estimate_repository.h"
#include "core/estimate/gaeb_cost_reader.h"
#include "core/files/exchange_file.h"
#include "core/format/zarn_format.h"
#include "core/reports/cost_estimate_pdf.h"
#include "core/util/zarn_task.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <utility>

namespace {

// One load's answer, returned from the worker as a single value, so the list, the current estimate
// and its lines always come from the same read.
struct EstimateLoad {
    QList<CostEstimate> estimates;
    // Empty only when the project has no estimates; the lines then stay empty too.
    std::optional<CostEstimate> current;
    QList<CostLine> lines;
};

// A missing value becomes an empty text rather than a formatted 0, so the editor can tell "not
// entered" from zero.
QString decimals(const std::optional<double>& value, int places)
{
    return value ? ZarnFormat::number(*value, places) : QString();
}

} // namespace

// These strings are also the keys of m_head: fillHead() writes them and saveHead() reads them
// back, so a renamed key must change in all three places.
const QStringList& CostEstimatePanelState::headKeys()
{
    static const QStringList keys{QStringLiteral("bgf"),    QStringLiteral("bri"),   QStringLiteral("nuf"),
                                  QStringLiteral("region"), QStringLiteral("index"), QStringLiteral("fx"),
                                  QStringLiteral("vat"),    QStringLiteral("risk")};
    return keys;
}

// fillLine() walks this list to empty the editor, so a field missing here would keep its old text
// after the selection is dropped.
const QStringList& CostEstimatePanelState::lineKeys()
{
    static const QStringList keys{QStringLiteral("code"), QStringLiteral("title"), QStringLiteral("quantity"),
                                  QStringLiteral("unit"), QStringLiteral("price")};
    return keys;
}

const QStringList& CostEstimatePanelState::stages()
{
    static const QStringList names{QStringLiteral("Kostenrahmen"), QStringLiteral("Kostenschätzung"),
                                   QStringLiteral("Kostenberechnung")};
    return names;
}

// Loading starts right here, before setHost() can have been called; a failure of this first load
// is therefore kept in m_loadFailure instead of going to the host.
CostEstimatePanelState::CostEstimatePanelState(CostEstimatePanelParams params, QObject* parent)
    : QObject(parent), m_params(std::move(params))
{
    reload();
}

// Looks the id up in m_lines each time and returns a copy, so callers can go on using the line
// after the selection or the list has changed. An id that is not in the list gives nullopt, the
// same as no selection.
std::optional<CostLine> CostEstimatePanelState::selected() const
{
    if (!m_selectedId)
        return std::nullopt;
    for (const CostLine& line : m_lines) {
        if (line.id == *m_selectedId)
            return line;
    }
    return std::nullopt;
}

// Calculates on first use and then answers from m_result. The separate valid flag is needed
// because an empty result is a proper answer as well: without an estimate it is cached as nullopt.
// The reference points to the member, which a later calculation overwrites, so work that leaves
// this thread takes a copy.
const std::optional<CostResult>& CostEstimatePanelState::result() const
{
    if (!m_resultValid) {
        m_result = m_current ? std::optional(CostCalculator::calculate(*m_current, m_lines)) : std::nullopt;
        m_resultValid = true;
    }
    return m_result;
}

QString CostEstimatePanelState::money(double amount) const
{
    return CostCalculator::money(m_current ? m_current->currency : m_params.currency, amount);
}

QString CostEstimatePanelState::pickerText(const CostEstimate& estimate)
{
    return estimate.title + QStringLiteral(" · ") + CostSystemInfo::shortName(estimate.system);
}

QString CostEstimatePanelState::chip() const
{
    if (!m_current)
        return {};
    return m_current->stage + QStringLiteral(" · ") + CostSystemInfo::shortName(m_current->system);
}

// Multiplies the three stored factors, not the texts being typed: 1.05 regional, 1.1 index and a
// rate of 1 give 1.155. Without an estimate the product is 1.
QString CostEstimatePanelState::factorLine() const
{
    const double product = m_current ? m_current->regionFactor * m_current->indexFactor * m_current->fxRate : 1;
    return QStringLiteral("Faktor gesamt ") + ZarnFormat::number(product, 3) +
           QStringLiteral(" = Regional × Index × Kurs. Kennwerte werden netto gerechnet (BKI-Werte enthalten MwSt – "
                          "sie wird beim Übernehmen herausgerechnet).");
}

// Builds the rows from net to gross. The reserve row appears only for a percentage other than 0,
// while the VAT row is listed even at 0, and the gross row alone is emphasised.
QList<CostEstimateSumRow> CostEstimatePanelState::sumRows() const
{
    const std::optional<CostResult>& r = result();
    if (!r)
        return {};
    QList<CostEstimateSumRow> rows{{QStringLiteral("Summe netto"), money(r->net())}};
    if (r->estimate.riskPct != 0)
        rows.append({QStringLiteral("Reserve ") + ZarnFormat::number(r->estimate.riskPct, 1) + QStringLiteral(" %"),
                     money(r->risk())});
    rows.append(
        {QStringLiteral("MwSt ") + ZarnFormat::number(r->estimate.vatPct, 1) + QStringLiteral(" %"), money(r->vat())});
    rows.append({QStringLiteral("Gesamt brutto"), money(r->gross()), true});
    return rows;
}

// Both a missing result and a result without a value per area lead to the hint to enter the BGF.
QString CostEstimatePanelState::perBgfText() const
{
    const std::optional<CostResult>& r = result();
    const std::optional<double> perBgf = r ? r->buildingPerBgf() : std::nullopt;
    if (!perBgf)
        return QStringLiteral("BGF eintragen für Kosten je m²");
    return QStringLiteral("Bauwerk ") + money(*perBgf) + QStringLiteral(" / m² BGF netto");
}

// The code is trimmed and upper-cased first, so " at " gives 20. An empty code ends at 19.
double CostEstimatePanelState::vatForCountry(const QString& countryCode)
{
    const QString code = countryCode.trimmed().toUpper();
    if (code == u"AT")
        return 20;
    if (code == u"CH" || code == u"LI")
        return 8.1;
    return 19;
}

CostEstimateDraft CostEstimatePanelState::newDraft() const
{
    CostEstimateDraft draft;
    // Trimming removes the trailing space that an empty project name would leave.
    draft.title = (QStringLiteral("Kostenschätzung ") + m_params.projectName).trimmed();
    draft.system = CostSystemInfo::forCountry(m_params.countryCode.trimmed().toUpper());
    // The area is handed over as formatted text with two decimals, because the draft holds what
    // the dialog's field shows; createFrom() parses it back.
    if (m_current && m_current->basis.bgf)
        draft.bgf = ZarnFormat::number(*m_current->basis.bgf, 2);
    return draft;
}

// Drops the text silently without a host or after close(), so answers that arrive late can call it
// without checking first.
void CostEstimatePanelState::snack(const QString& text) const
{
    if (m_host && !m_closed)
        m_host->snack(text);
}

void CostEstimatePanelState::failed(const QString& action, std::exception_ptr error) const
{
    ZarnFailure::report(action, error, [this](const QString& text) { snack(text); });
}

// Reads everything again on the worker and takes it over in one go. m_currentId names the estimate
// to keep, so callers that want another one must set it before calling. A given `select` becomes
// the selected line once the new lines are in; without it the present selection stays, provided
// its line still exists.
void CostEstimatePanelState::reload(const std::optional<QString>& select)
{
    if (m_closed)
        return;
    // Each call takes the next number and its answer is compared with the latest one. With reloads
    // 4, 5 and 6 under way, only the answer of 6 is used, whatever order they finish in.
    const int generation = ++m_reload;
    ZarnAsync::run(
        this,
        [projectId = m_params.projectId, currentId = m_currentId] {
            CostEstimateRepository repo(ZarnDatabase::instance());
            EstimateLoad loaded;
            loaded.estimates = repo.estimates(projectId);
            for (const CostEstimate& each : loaded.estimates) {
                if (currentId && each.id == *currentId)
                    loaded.current = each;
            }
            // Without a kept id, or when that estimate is gone, for example after a delete, the
            // last one in the repository's order becomes current.
            if (!loaded.current && !loaded.estimates.isEmpty())
                loaded.current = loaded.estimates.last();
            if (loaded.current)
                loaded.lines = repo.lines(loaded.current->id);
            return loaded;
        },
        [this, generation, select](EstimateLoad loaded) {
            if (generation != m_reload || m_closed)
                return;
            m_estimates = std::move(loaded.estimates);
            m_current = std::move(loaded.current);
            m_currentId = m_current ? std::optional(m_current->id) : std::nullopt;
            m_lines = std::move(loaded.lines);
            // The cached result belongs to the old estimate and lines; without this reset result()
            // would go on returning the old sums.
            m_resultValid = false;
            m_loading = false;
            m_loadFailure.reset();
            // The wanted id goes in before the check below, and m_lines is already the new list by
            // now. In another order a line that was just added would be looked up among the old
            // lines and lose its selection.
            if (select)
                m_selectedId = select;
            if (!selected())
                m_selectedId.reset();
            // The texts are filled before the signal, since listeners read them through headText()
            // and lineText() while handling it.
            fillHead();
            fillLine();
            emit changed(CostEstimatePanelChanges(CostEstimatePanelChange::loading) |
                         CostEstimatePanelChange::estimates | CostEstimatePanelChange::lines |
                         CostEstimatePanelChange::selection | CostEstimatePanelChange::head |
                         CostEstimatePanelChange::lineEditor);
            loadBenchmarks();
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_reload || m_closed)
                return;
            // m_loading stays true until a load has succeeded. Up to then there is nothing to
            // show, so the failure takes the place of the progress indicator; later failures
            // become a snack and leave the loaded data as it is.
            if (m_loading) {
                m_loadFailure = ZarnFailure::report(QStringLiteral("Kostenermittlung laden"), error);
                emit changed(CostEstimatePanelChange::loading);
            } else {
                failed(QStringLiteral("Kostenermittlung laden"), error);
            }
        });
}

void CostEstimatePanelState::fillHead()
{
    if (!m_current)
        return;
    const CostEstimate& e = *m_current;
    m_head[QStringLiteral("bgf")] = decimals(e.basis.bgf, 2);
    m_head[QStringLiteral("bri")] = decimals(e.basis.bri, 2);
    m_head[QStringLiteral("nuf")] = decimals(e.basis.nuf, 2);
    m_head[QStringLiteral("region")] = ZarnFormat::number(e.regionFactor, 3);
    m_head[QStringLiteral("index")] = ZarnFormat::number(e.indexFactor, 3);
    m_head[QStringLiteral("fx")] = ZarnFormat::number(e.fxRate, 4);
    m_head[QStringLiteral("vat")] = ZarnFormat::number(e.vatPct, 1);
    m_head[QStringLiteral("risk")] = ZarnFormat::number(e.riskPct, 1);
}

// Without a selected line the fields are emptied, so the editor never shows the texts of a line
// that is no longer selected.
void CostEstimatePanelState::fillLine()
{
    const std::optional<CostLine> line = selected();
    if (!line) {
        for (const QString& key : lineKeys())
            m_line[key].clear();
        return;
    }
    m_line[QStringLiteral("code")] = line->code;
    m_line[QStringLiteral("title")] = line->title;
    m_line[QStringLiteral("quantity")] = decimals(line->quantity, 2);
    m_line[QStringLiteral("unit")] = line->unit;
    m_line[QStringLiteral("price")] = decimals(line->unitPrice, 2);
}

// Fetches the benchmarks for the selected line's code in the current estimate's cost system. It
// has its own counter, because the selection can change without a reload.
void CostEstimatePanelState::loadBenchmarks()
{
    // Counted up before the early return below, so a load still running for the previous line is
    // outdated even when nothing is selected now and cannot fill the list again.
    const int load = ++m_benchmarkLoad;
    const std::optional<CostLine> line = selected();
    if (!m_current || !line) {
        // Signals only when there was something to clear, which spares the widgets a needless
        // refresh.
        if (!m_benchmarks.isEmpty()) {
            m_benchmarks.clear();
            emit changed(CostEstimatePanelChange::benchmarks);
        }
        return;
    }
    ZarnAsync::run(
        this,
        [system = m_current->system, code = line->code] {
            return CostEstimateRepository(ZarnDatabase::instance()).benchmarks(system, {.code = code});
        },
        [this, load](QList<CostBenchmark> benchmarks) {
            if (load != m_benchmarkLoad || m_closed)
                return;
            m_benchmarks = std::move(benchmarks);
            emit changed(CostEstimatePanelChange::benchmarks);
        },
        [this](std::exception_ptr error) { failed(QStringLiteral("Kennwerte laden"), error); });
}

// The id is set before reload(), which copies it for its worker. An id that is not in the list
// leaves the current estimate as it is, but the selection is still dropped and the data read
// again.
void CostEstimatePanelState::switchEstimate(const QString& estimateId)
{
    for (const CostEstimate& each : m_estimates) {
        if (each.id == estimateId) {
            m_current = each;
            m_currentId = each.id;
        }
    }
    m_selectedId.reset();
    reload();
}

// The id is taken unchecked; selected() yields nothing for an unknown one, and the editor and
// benchmarks are then emptied. The line's texts are ready before the signal, while the benchmarks
// follow with a signal of their own.
void CostEstimatePanelState::select(const std::optional<QString>& lineId)
{
    m_selectedId = lineId;
    fillLine();
    emit changed(CostEstimatePanelChanges(CostEstimatePanelChange::selection) | CostEstimatePanelChange::lineEditor);
    loadBenchmarks();
}

// Counts up when it is called, not when the returned function runs, so call it once per store
// call, at the point where that call is started. The returned function undoes the count and
// reloads with `current` as the estimate to keep; nullopt leaves the choice to reload().
std::function<void()> CostEstimatePanelState::stored(std::optional<QString> current)
{
    ++m_pending;
    return [this, current = std::move(current)] {
        --m_pending;
        m_currentId = current;
        reload();
    };
}

// Only counts down, so it has to be paired with one count up, either by stored() in the same call
// or by an explicit ++m_pending before it. A failure does not reload, so the texts typed so far
// stay in the editor.
std::function<void(std::exception_ptr)> CostEstimatePanelState::storeFailed(const QString& action)
{
    return [this, action](std::exception_ptr error) {
        --m_pending;
        failed(action, error);
    };
}

// Reads all head texts and stores them as one changed copy; m_current itself is replaced only by
// the reload after the store.
void CostEstimatePanelState::saveHead()
{
    if (!m_current || m_closed)
        return;
    const CostEstimate& before = *m_current;
    const auto read = [this](const QString& key) { return ZarnFormat::parseNumber(m_head.value(key)); };
    CostBasis basis;
    basis.bgf = read(QStringLiteral("bgf"));
    basis.bri = read(QStringLiteral("bri"));
    basis.nuf = read(QStringLiteral("nuf"));
    // Unreadable or empty texts get a neutral value: factors become 1 and the reserve 0. VAT has
    // no neutral value, so it keeps the stored rate. The areas may stay empty.
    const CostEstimate changed =
        before.copyWith(basis, read(QStringLiteral("region")).value_or(1), read(QStringLiteral("index")).value_or(1),
                        read(QStringLiteral("fx")).value_or(1), read(QStringLiteral("vat")).value_or(before.vatPct),
                        read(QStringLiteral("risk")).value_or(0));
    // Quantities are refreshed only if an area differs, so saving just a factor or the VAT rate
    // leaves the lines' quantities alone.
    const bool basisChanged =
        basis.bgf != before.basis.bgf || basis.bri != before.basis.bri || basis.nuf != before.basis.nuf;
    ZarnAsync::run(
        this,
        [changed, basisChanged] {
            CostEstimateRepository repo(ZarnDatabase::instance());
            repo.saveEstimate(changed);
            if (basisChanged)
                repo.refreshQuantities(changed.id, changed.basis);
        },
        stored(changed.id), storeFailed(QStringLiteral("Kostenermittlung speichern")));
}

void CostEstimatePanelState::newEstimate()
{
    if (!m_host || m_closed)
        return;
    // The dialog may answer after this object has been deleted; the QPointer is null by then and
    // the answer is ignored. The other questions to the host are guarded in the same way.
    QPointer<CostEstimatePanelState> self(this);
    m_host->askNewEstimate(newDraft(), [self](std::optional<CostEstimateDraft> draft) {
        if (self && draft)
            self->createFrom(*draft);
    });
}

// A blank title is replaced by the stage name. The VAT rate comes from the project's country and
// not from the draft.
void CostEstimatePanelState::createFrom(const CostEstimateDraft& draft)
{
    if (m_closed)
        return;
    const QString trimmed = draft.title.trimmed();
    const QString title = trimmed.isEmpty() ? draft.stage : trimmed;
    CostEstimateRepository::NewEstimate options;
    options.basis.bgf = ZarnFormat::parseNumber(draft.bgf);
    options.stage = draft.stage;
    options.vatPct = vatForCountry(m_params.countryCode);
    ++m_pending;
    ZarnAsync::run(
        this,
        [currency = m_params.currency, projectId = m_params.projectId, system = draft.system, title, options] {
            return CostEstimateRepository(ZarnDatabase::instance())
                .createEstimate(currency, projectId, system, title, options);
        },
        [this](CostEstimate created) {
            // The new id is known only now, so the answer sets m_currentId itself instead of using
            // stored(), which needs the id before the call starts.
            --m_pending;
            m_currentId = created.id;
            m_selectedId.reset();
            reload();
        },
        [this](std::exception_ptr error) {
            --m_pending;
            failed(QStringLiteral("Kostenermittlung speichern"), error);
        });
}

void CostEstimatePanelState::deleteEstimate()
{
    if (!m_current || !m_host || m_closed)
        return;
    // The id is copied before asking, so the estimate named in the question is the one deleted,
    // even if another became current meanwhile.
    const QString id = m_current->id;
    const QString text = QStringLiteral("„") + m_current->title + QStringLiteral("“ mit ") +
                         QString::number(m_lines.size()) + QStringLiteral(" Zeilen wird gelöscht.");
    QPointer<CostEstimatePanelState> self(this);
    m_host->confirmDelete(text, [self, id](bool confirmed) {
        if (!self || !confirmed || self->m_closed)
            return;
        self->m_selectedId.reset();
        // nullopt as the kept estimate lets the reload fall back to the last one left.
        ZarnAsync::run(
            self, [id] { CostEstimateRepository(ZarnDatabase::instance()).deleteEstimate(id); },
            self->stored(std::nullopt), self->storeFailed(QStringLiteral("Kostenermittlung löschen")));
    });
}

// Runs on a task worker rather than the database worker, since writing the PDF needs only the
// copied result and the project's name and number.
void CostEstimatePanelState::exportPdf()
{
    const std::optional<CostResult>& r = result();
    if (!r || m_closed)
        return;
    ++m_pending;
    ZarnTask::run(
        this,
        [name = m_params.projectName, number = m_params.projectNumber, copy = *r] {
            return CostEstimatePdf::write(name, number, copy);
        },
        [this](QString path) {
            --m_pending;
            snack(QStringLiteral("PDF gespeichert: ") + path);
            if (m_host && !m_closed)
                m_host->openFile(path);
        },
        [this](std::exception_ptr error) {
            --m_pending;
            failed(QStringLiteral("PDF erstellen"), error);
        });
}

// Missing and zero count alike: 12 units without a price are open, and so is a price of 80 with
// quantity 0.
bool CostEstimatePanelState::isOpen(const CostLine& line)
{
    return line.unitPrice.value_or(0) == 0 || line.quantity.value_or(0) == 0;
}

void CostEstimatePanelState::addLine()
{
    if (!m_current || !m_host || m_closed)
        return;
    const std::optional<CostLine> line = selected();
    // A selected line supplies the suggested code through the catalogue; otherwise the question
    // starts empty.
    const QString prefill = line ? CostCatalog::second(m_current->system, line->code) : QString();
    QPointer<CostEstimatePanelState> self(this);
    m_host->askLineCode(m_current->system, prefill, [self](std::optional<QString> code) {
        if (self && code)
            self->addLineOf(*code);
    });
}

// The typed code is normalised for the estimate's cost system before the title is looked up. A
// code without a catalogue title gets an empty one, and the estimate's BGF, which may be missing,
// becomes the quantity.
void CostEstimatePanelState::addLineOf(const QString& text)
{
    if (!m_current || m_closed || text.trimmed().isEmpty())
        return;
    const QString code = CostCatalog::normalize(m_current->system, text);
    const QString title = CostCatalog::titleOf(m_current->system, code).value_or(QString());
    ++m_pending;
    ZarnAsync::run(
        this,
        [id = m_current->id, code, bgf = m_current->basis.bgf, title] {
            return CostEstimateRepository(ZarnDatabase::instance())
                .addLine(id, code, bgf, title, QStringLiteral("m² BGF"), {});
        },
        [this](QString lineId) {
            --m_pending;
            // Passing the new id selects the line as soon as the reloaded list contains it.
            reload(lineId);
        },
        [this](std::exception_ptr error) {
            --m_pending;
            failed(QStringLiteral("Zeile hinzufügen"), error);
        });
}

void CostEstimatePanelState::saveLine()
{
    const std::optional<CostLine> line = selected();
    if (!m_current || !line || m_closed)
        return;
    // An unreadable or empty number becomes an invalid QVariant instead of 0, which keeps "no
    // value" apart from a typed zero.
    const auto variant = [](const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); };
    const std::optional<double> price = ZarnFormat::parseNumber(m_line.value(QStringLiteral("price")));
    QVariantMap columns{
        {QStringLiteral("code"), CostCatalog::normalize(m_current->system, m_line.value(QStringLiteral("code")))},
        {QStringLiteral("title"), m_line.value(QStringLiteral("title")).trimmed()},
        {QStringLiteral("quantity"), variant(ZarnFormat::parseNumber(m_line.value(QStringLiteral("quantity"))))},
        {QStringLiteral("unit"), m_line.value(QStringLiteral("unit")).trimmed()},
        {QStringLiteral("unit_price"), variant(price)},
    };
    // Compares two optionals, so clearing the price counts as a change just like typing another
    // one. With an equal price the source column is left out of the update and keeps its value.
    if (price != line->unitPrice)
        columns.insert(QStringLiteral("source"), QStringLiteral("manuell"));
    ++m_pending;
    ZarnAsync::run(
        this, [id = line->id, columns] { CostEstimateRepository(ZarnDatabase::instance()).updateLine(id, columns); },
        [this, id = line->id] {
            --m_pending;
            reload(id);
        },
        [this](std::exception_ptr error) {
            --m_pending;
            failed(QStringLiteral("Zeile speichern"), error);
        });
}

void CostEstimatePanelState::deleteLine()
{
    const std::optional<CostLine> line = selected();
    if (!line || m_closed)
        return;
    // `line` is a copy, so its id is still at hand for the store call after the selection has been
    // dropped.
    m_selectedId.reset();
    ZarnAsync::run(
        this, [id = line->id] { CostEstimateRepository(ZarnDatabase::instance()).deleteLine(id); }, stored(m_currentId),
        storeFailed(QStringLiteral("Zeile löschen")));
}

// The line, the benchmark and the areas are copied for the worker, and the reload selects the same
// line again so that its new price appears in the editor.
void CostEstimatePanelState::applyBenchmark(const CostBenchmark& benchmark, const QString& kind)
{
    const std::optional<CostLine> line = selected();
    if (!m_current || !line || m_closed)
        return;
    ++m_pending;
    ZarnAsync::run(
        this,
        [copy = *line, benchmark, basis = m_current->basis, kind] {
            CostEstimateRepository(ZarnDatabase::instance()).applyBenchmark(copy, benchmark, basis, kind);
        },
        [this, id = line->id] {
            --m_pending;
            reload(id);
        },
        [this](std::exception_ptr error) {
            --m_pending;
            failed(QStringLiteral("Kennwert übernehmen"), error);
        });
}

CostSystem CostEstimatePanelState::importSystem() const
{
    return m_current ? m_current->system : CostSystemInfo::forCountry(m_params.countryCode.trimmed().toUpper());
}

// A count of 0 or less shows no message and reads nothing, as the benchmarks have not changed.
void CostEstimatePanelState::benchmarksImported(int count)
{
    if (count <= 0 || m_closed)
        return;
    snack(QString::number(count) + QStringLiteral(" Kennwerte eingelesen."));
    loadBenchmarks();
}

void CostEstimatePanelState::importGaebEstimate()
{
    if (!m_host || m_closed)
        return;
    QPointer<CostEstimatePanelState> self(this);
    m_host->chooseFile(QStringLiteral("GAEB-Kostenermittlung (X51)"),
                       {QStringLiteral("x51"), QStringLiteral("d51"), QStringLiteral("x50"), QStringLiteral("d50"),
                        QStringLiteral("xml")},
                       [self](std::optional<QString> path) {
                           if (!self || !path)
                               return;
                           QString text;
                           // Reading the file can throw inside the host's callback; the exception
                           // is turned into a message here and does not reach the dialog code.
                           try {
                               text = ExchangeFile::text(ExchangeFile::read(*path));
                           } catch (...) {
                               self->snack(QStringLiteral("GAEB-Datei nicht lesbar: ") +
                                           ZarnFailure::message(std::current_exception()));
                               return;
                           }
                           self->importGaebText(text, QFileInfo(*path).fileName());
                       });
}

// Parsing happens before any store call, so an unreadable text or one without items ends with a
// message and changes nothing. Items are read in the current estimate's cost system, or as DIN 276
// when there is none.
void CostEstimatePanelState::importGaebText(const QString& text, const QString& name)
{
    if (m_closed)
        return;
    const CostSystem system = m_current ? m_current->system : CostSystem::din276;
    QList<GaebCostItem> items;
    try {
        items = GaebCostReader::read(text, system);
    } catch (...) {
        snack(QStringLiteral("GAEB-Datei nicht lesbar: ") + ZarnFailure::message(std::current_exception()));
        return;
    }
    if (items.isEmpty()) {
        snack(QStringLiteral("In ") + name + QStringLiteral(" keine Kostengruppen nach ") +
              CostSystemInfo::shortName(system) + QStringLiteral(" gefunden."));
        return;
    }
    ++m_pending;
    ZarnAsync::run(
        this,
        [current = m_current ? std::optional(m_current->id) : std::nullopt, currency = m_params.currency,
         projectId = m_params.projectId, system, items, name] {
            // The new estimate and its lines in one transaction: a failure adds nothing.
            return ZarnDatabase::instance().database().transaction([&](ZarnExecutor&) {
                CostEstimateRepository repo(ZarnDatabase::instance());
                // Lines join the current estimate if there was one when the import began.
                // Otherwise an estimate named after the file is created, without starter lines, so
                // it holds only the imported ones.
                const QString id = current ? *current
                                           : repo.createEstimate(currency, projectId, system,
                                                                 QStringLiteral("Kostenermittlung aus ") + name,
                                                                 {.withStarter = false})
                                                 .id;
                for (const GaebCostItem& item : items) {
                    std::optional<double> price = item.unitPrice;
                    // A price given in the file wins. Otherwise it is derived from the total: 5000
                    // for 20 units gives 250. A quantity of 0 is left out to avoid dividing by it.
                    if (!price && item.total && item.quantity && *item.quantity != 0)
                        price = *item.total / *item.quantity;
                    repo.addLine(id, item.code, item.quantity.value_or(1), item.title, item.unit,
                                 {.unitPrice = price, .source = QStringLiteral("GAEB ") + name});
                }
                return id;
            });
        },
        [this, count = items.size(), name](QString id) {
            --m_pending;
            // For a newly created estimate this id makes the reload show it; for an existing one
            // it keeps that estimate current.
            m_currentId = id;
            reload();
            snack(QString::number(count) + QStringLiteral(" Kostenzeilen aus ") + name +
                  QStringLiteral(" übernommen."));
        },
        [this](std::exception_ptr error) {
            --m_pending;
            failed(QStringLiteral("GAEB übernehmen"), error);
        });
}

// A position already stored with the item wins over the dialog's choice. Choices are kept by code,
// so items with the same code share one, and an empty choice counts as none.
std::optional<QString> CostBudgetTransfer::positionOf(const BudgetMapItem& item) const
{
    if (item.zarnId)
        return item.zarnId;
    const QString chosen = choices.value(item.code);
    return chosen.isEmpty() ? std::nullopt : std::optional(chosen);
}

int CostBudgetTransfer::unassigned() const
{
    int count = 0;
    for (const BudgetMapItem& item : mapping)
        count += positionOf(item) ? 0 : 1;
    return count;
}

// Adds up every item, including those without a position, which amounts() leaves out.
double CostBudgetTransfer::sum() const
{
    double total = 0;
    for (const BudgetMapItem& item : mapping)
        total += item.amount;
    return total;
}

// Each item needs a position, and an already approved budget also needs a reason that is not
// blank, because the new revision is stored with it.
bool CostBudgetTransfer::canApply() const
{
    // Nothing listed (only open lines): with "replace" it would set every budget to 0.
    return !mapping.isEmpty() && unassigned() == 0 && (!approved || !reason.trimmed().isEmpty());
}

// Several items may point to the same position and are then added up: 1000 and 500 become one
// budget of 1500.
QMap<QString, double> CostBudgetTransfer::amounts() const
{
    QMap<QString, double> byPosition;
    for (const BudgetMapItem& item : mapping) {
        if (const std::optional<QString> position = positionOf(item))
            byPosition[*position] += item.amount;
    }
    return byPosition;
}

void CostEstimatePanelState::transferToBudget()
{
    const std::optional<CostResult>& r = result();
    if (!r || !m_host || m_closed)
        return;
    ++m_pending;
    ZarnAsync::run(
        this,
        [copy = *r, projectId = m_params.projectId] {
            CostEstimateRepository repo(ZarnDatabase::instance());
            CostBudgetTransfer transfer;
            // Read with the transfer's own default for the reserve, so the first mapping matches
            // the option the dialog starts with.
            transfer.mapping = repo.budgetMapping(copy, transfer.withRisk);
            transfer.targets = repo.budgetTargets();
            transfer.approved = repo.hasApprovedBudget(projectId);
            return transfer;
        },
        [this](CostBudgetTransfer transfer) {
            --m_pending;
            // The panel may have closed or lost its host while the worker was reading, so both are
            // checked again before the dialog is shown.
            if (!m_host || m_closed)
                return;
            QPointer<CostEstimatePanelState> self(this);
            m_host->showBudgetTransfer(transfer, [self](const CostBudgetTransfer& chosen) {
                if (self)
                    self->applyTransfer(chosen);
            });
        },
        storeFailed(QStringLiteral("Budget vorbereiten")));
}

// `loaded` is called only on success and while the panel is open; on a failure the user gets a
// message and the callback stays silent.
void CostEstimatePanelState::budgetMapping(bool withRisk, std::function<void(QList<BudgetMapItem>)> loaded)
{
    const std::optional<CostResult>& r = result();
    if (!r || m_closed)
        return;
    ++m_pending;
    ZarnAsync::run(
        this,
        [copy = *r, withRisk] {
            return CostEstimateRepository(ZarnDatabase::instance()).budgetMapping(copy, withRisk);
        },
        [this, loaded = std::move(loaded)](QList<BudgetMapItem> mapping) {
            --m_pending;
            if (loaded && !m_closed)
                loaded(std::move(mapping));
        },
        storeFailed(QStringLiteral("Budget vorbereiten")));
}

// Checks canApply() again, so an incomplete transfer is refused here whatever the caller allowed.
// Estimate and lines are not written, which is why no reload follows.
void CostEstimatePanelState::applyTransfer(const CostBudgetTransfer& transfer)
{
    if (!m_current || m_closed || !transfer.canApply())
        return;
    ++m_pending;
    const QMap<QString, double> amounts = transfer.amounts();
    ZarnAsync::run(
        this,
        [projectId = m_params.projectId, amounts, replace = transfer.replace, approved = transfer.approved,
         reason = transfer.reason.trimmed(), title = QStringLiteral("Budget aus ") + m_current->title] {
            // The budgets and the new revision in one transaction: a failing revision undoes them.
            return ZarnDatabase::instance().database().transaction([&](ZarnExecutor&) {
                const double total =
                    CostEstimateRepository(ZarnDatabase::instance()).applyBudget(projectId, amounts, replace);
                if (approved)
                    CostControllingRepository(ZarnDatabase::instance()).approveCurrentBudget(projectId, reason, title);
                return total;
            });
        },
        [this, count = amounts.size(), approved = transfer.approved](double total) {
            // The count is the number of positions written, not of mapped items: three items on
            // two positions are reported as 2.
            --m_pending;
            snack(QStringLiteral("Budget ") + money(total) + QStringLiteral(" auf ") + QString::number(count) +
                  QStringLiteral(" Controlling-Positionen übernommen") +
                  (approved ? QStringLiteral(" – neue Budgetfassung angelegt") : QString()) + QStringLiteral("."));
        },
        storeFailed(QStringLiteral("Budget übernehmen")));
}

// Cannot be undone, as nothing sets m_closed back. Store calls already running still finish and
// count m_pending down, but they no longer reload or show messages.
void CostEstimatePanelState::close()
{
    m_closed = true;
    m_head.clear();
    m_line.clear();
}
