// `cad show`: the CAD viewer page in a window of its own, step by step; `cad markups list` and
// `cad fmt`.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "cad/cad_viewer_page.h"
#include "core/cad/cad_format.h"
#include "core/cad/cad_markup_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "shell/plans/shell_bim.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

// In probe_cad_edit.cpp: the operations of `cad edit` on a session, positions in file coordinates.
void probeCadRunEditOps(CadEditSession& s, const ordered_json& ops);

namespace {

using ZarnJson::str;

const QStringList cadShowOptions = {QStringLiteral("file"), QStringLiteral("pdf"), QStringLiteral("project"),
                                    QStringLiteral("theme")};
const QStringList cadShowOps = {QStringLiteral("unit"),    QStringLiteral("dark"), QStringLiteral("layers"),
                                QStringLiteral("markups"), QStringLiteral("pdf"),  QStringLiteral("fit"),
                                QStringLiteral("back"),    QStringLiteral("env"),  QStringLiteral("edit")};

ordered_json cadOptional(const std::optional<QString>& text)
{
    return text ? ordered_json(str(*text)) : ordered_json(nullptr);
}

ordered_json cadStateJson(const CadViewerState& s)
{
    const CadEditSession* session = s.session();
    return {{"status", str(s.status())},
            {"error", cadOptional(s.error())},
            {"converterMissing", s.converterMissing()},
            {"name", str(s.title())},
            {"subtitle", str(s.subtitle())},
            {"unitName", str(s.unitName())},
            {"metersPerUnit", s.metersPerUnit() ? ordered_json(*s.metersPerUnit()) : ordered_json(nullptr)},
            {"pdfPath", cadOptional(s.pdfPath())},
            {"showPdf", s.showPdf()},
            {"showLayers", s.showLayers()},
            {"showMarkups", s.showMarkups()},
            {"dark", s.dark()},
            {"markups", s.markups().size()},
            {"changeCount", session ? session->changeCount() : 0},
            {"undoLabel", session ? cadOptional(session->undoLabel()) : ordered_json(nullptr)},
            {"redoLabel", session ? cadOptional(session->redoLabel()) : ordered_json(nullptr)},
            {"tool", str(cadToolName(s.tool()))},
            {"closed", s.closed()}};
}

// One room operation on the state, or none while it waits for the drawing.
std::optional<std::function<void()>> cadShowOp(const std::shared_ptr<CadViewerState>& state, const QString& call)
{
    const QString name = call.section(QLatin1Char(':'), 0, 0);
    const QString value = call.section(QLatin1Char(':'), 1);
    if (name == u"env") {
        const QString key = value.section(QLatin1Char('='), 0, 0);
        if (key.isEmpty() || !value.contains(QLatin1Char('=')))
            throw ZarnError(QStringLiteral("env erwartet „NAME=Wert“."));
        return [key, setting = value.section(QLatin1Char('='), 1)] {
            qputenv(key.toUtf8().constData(), setting.toUtf8());
        };
    }
    if (name == u"back")
        return [state] { state->requestLeave(); };
    // The rest acts on the drawing once it is there.
    if (!state->session())
        return std::nullopt;
    if (name == u"unit") {
        bool ok = false;
        const double meters = value.toDouble(&ok);
        if (!ok || !(meters > 0))
            throw ZarnError(QStringLiteral("unit erwartet Meter je Zeichnungseinheit über 0, nicht „%1“.").arg(value));
        return [state, meters] { state->setMetersPerUnit(meters); };
    }
    if (name == u"dark")
        return [state] { state->toggleDark(); };
    if (name == u"layers")
        return [state] { state->toggleLayers(); };
    if (name == u"markups")
        return [state] { state->toggleMarkups(); };
    if (name == u"pdf")
        return [state] { state->setShowPdf(!state->showPdf()); };
    if (name == u"fit")
        return [state] { state->requestFit(); };
    // edit:<ops.json>
    QFile file(value);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(value));
    return [state, ops = ZarnJson::parse(file.readAll())] {
        if (CadEditSession* session = state->session()) {
            probeCadRunEditOps(*session, ops);
            state->notifyEdited();
        }
    };
}

ordered_json cadShow(const QStringList& arguments)
{
    QStringList words = arguments;
    const QSize size = ProbeStepCall::takeLeadingSize(words, cadShowOptions, QSize(1024, 700));
    const ProbeStepCall call = ProbeStepCall::parse(words, cadShowOptions, cadShowOps);
    const QString file = call.option(QStringLiteral("file")).value_or(QString());
    if (file.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --file angeben, welche Zeichnung sich öffnen soll."));
    CadViewerArgs args;
    args.filePath = QFileInfo(file).absoluteFilePath();
    args.cacheDir = ShellBim::cadCacheDir();
    args.pdfPath = call.option(QStringLiteral("pdf"));
    args.projectId = call.option(QStringLiteral("project")).value_or(QString());
    const bool dark = call.darkTheme();
    ProbeFileDialogs::install();
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    QPointer<CadViewerPage> page;
    std::shared_ptr<CadViewerState> state;
    ordered_json last;
    probeRunOnWindow(
        [&] {
            page = new CadViewerPage(args);
            state = page->state();
            QObject::connect(page, &CadViewerPage::left, page, [] { ZarnTool::printJsonLine({{"closed", true}}); });
            return page.data();
        },
        size, dark, call.steps,
        [&state, settled = ProbeThemeSettled()] {
            return state && (state->scene() || state->error() || state->converterMissing()) && settled();
        },
        [&] {
            if (state)
                last = cadStateJson(*state);
        },
        [&state](const ProbeStep& step) -> std::optional<std::function<void()>> {
            if (!state)
                return std::nullopt;
            if (step.name == u"dump" && step.value == u"cad.state")
                return [state] { ZarnTool::printJsonLine({{"dump", "cad.state"}, {"state", cadStateJson(*state)}}); };
            if (step.name != u"op")
                return std::nullopt;
            return cadShowOp(state, step.value);
        });
    last["steps"] = call.steps.size();
    return last;
}

ordered_json cadMarkupJson(const CadMarkup& m)
{
    return {{"id", str(m.id)},
            {"projectId", str(m.projectId)},
            {"fileKey", str(m.fileKey)},
            {"fileName", str(m.fileName)},
            {"kind", str(CadMarkupKinds::name(m.kind))},
            {"color", QStringLiteral("%1").arg(m.color, 8, 16, QLatin1Char('0')).toUpper().toStdString()},
            {"points", m.points},
            {"text", str(m.text)},
            {"author", str(m.author)},
            {"createdAt", str(m.createdAt.toIso8601())}};
}

ordered_json cadMarkups(const ZarnToolArgs& args)
{
    if (args.positional(0, QStringLiteral("list")) != u"list")
        throw ZarnError(QStringLiteral("cad markups kennt nur „list <Zeichnung>“."));
    const QString drawing = args.positional(1, QStringLiteral("<Zeichnung>"));
    ordered_json list = ordered_json::array();
    for (const CadMarkup& markup : CadMarkupRepository::forFile(ZarnDatabase::instance().database(), drawing))
        list.push_back(cadMarkupJson(markup));
    return {{"fileKey", str(ZarnDatabase::pathKey(drawing))}, {"markups", list}};
}

ordered_json cadFmt(const ZarnToolArgs& args)
{
    const QString text = args.positional(0, QStringLiteral("<Zahl>"));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("„%1“ ist keine Zahl.").arg(text));
    int decimals = 2;
    if (args.positional().size() > 1) {
        decimals = args.positional(1, QStringLiteral("[Nachkommastellen]")).toInt(&ok);
        if (!ok || decimals < 0 || decimals > 12)
            throw ZarnError(QStringLiteral("Die Nachkommastellen sind eine ganze Zahl von 0 bis 12."));
    }
    return str(CadFormat::fmt(value, decimals));
}

} // namespace

// The verbs of `cad` this file answers; none for another verb.
std::optional<ordered_json> probeCadViewer(const QString& verb, const QStringList& rest)
{
    if (verb == u"show")
        return cadShow(rest);
    if (verb == u"markups")
        return cadMarkups(ZarnToolArgs::parse(rest));
    if (verb == u"fmt")
        return cadFmt(ZarnToolArgs::parse(rest));
    return std::nullopt;
}
