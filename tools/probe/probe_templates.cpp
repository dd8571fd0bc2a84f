// The text templates: the files of the standard and of a firm, the preview and the templates page
// in a window.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/platform/durable_file.h"
#include "core/settings/text_template_preview.h"
#include "core/templates/rich_template.h"
#include "core/templates/rich_template_codec.h"
#include "core/templates/template_store.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/util/zarn_error.h"
#include "settings/print_layout_panel.h"
#include "settings/rich_template_editor.h"
#include "settings/templates_page.h"
#include "settings/text_templates_panel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>
#include <memory>

namespace {

using ZarnJson::str;

// Reads, changes and tests text templates, either directly through the template store or through
// the live templates page. The store commands pick a template by id and a firm by name, where an
// empty firm stands for the standard; those that write answer with what the store holds
// afterwards. The window run builds the page in a scaffold, turns each op step into a delayed
// action on the page and reads the panel's state at the end.
ordered_json pathOrNull(const QString& path)
{
    return QFileInfo::exists(path) ? ordered_json(str(path)) : ordered_json();
}

// Tells a template file from plain text. A word that does not end in .json, or has no regular file
// behind it, gives nullopt and the caller decides what that means. Once a file is there it must be
// readable and parse as a template; otherwise the call throws, so a broken template is never
// stored as text.
std::optional<RichTemplate> richTemplateIn(const QString& path)
{
    if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive) || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    const std::optional<RichTemplate> rich = RichTemplate::tryParse(QString::fromUtf8(file.readAll()));
    if (!rich)
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist keine Vorlage mit Formatierung.").arg(path));
    return rich;
}

// What the store now holds of the template for the firm (the standard for none).
ordered_json stored(const TemplateStore& store, const QString& id, const QString& company)
{
    const QString plainPath = store.file(id, company);
    QFile plain(plainPath);
    // The file is opened without text mode, so the line ends arrive as they are on disk. A file
    // that cannot be opened counts as empty, which makes crlf false.
    const QByteArray bytes = plain.open(QIODevice::ReadOnly) ? plain.readAll() : QByteArray();
    const RichTemplate rich = store.loadRich(id, company);
    // Every line break a CR LF, and no CR doubled.
    const qsizetype lineFeeds = bytes.count('\n');
    // Three tests are needed. CR LF twice gives 2 line feeds and 2 pairs, so true; one CR LF and
    // one bare LF give 2 and 1, so false. A doubled CR before a LF gives 1 and 1, and only the
    // last test catches it. A text without line breaks is false too.
    const bool crlf = lineFeeds > 0 && bytes.count("\r\n") == lineFeeds && !bytes.contains("\r\r\n");
    return {{"id", str(id)},
            {"company", str(company)},
            {"folder", str(store.folder(company))},
            {"txt", pathOrNull(plainPath)},
            {"json", pathOrNull(store.richFile(id, company))},
            {"crlf", crlf},
            {"hasCompanyVersion", store.hasCompanyVersion(id, company)},
            {"font", str(rich.font())},
            {"size", rich.size()},
            {"formatted", rich.isFormatted()},
            {"plainText", str(store.load(id, company))}};
}

// Runs one action on the store in the data folder. Options are parsed once for all actions, but
// what an action needs is asked for only in its own branch.
ordered_json templates(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(
            QStringLiteral("Es fehlt die Aktion: ensure, rich, save, reset, company, preview oder roundtrip."));
    const QString verb = arguments.first();
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments.mid(1), {QStringLiteral("id"), QStringLiteral("company")});
    const TemplateStore store = TemplateStore::inDataFolder();
    const QString company = args.option(QStringLiteral("company")).value_or(QString());
    // A lambda rather than a value, because ensure and roundtrip work without --id and must not
    // fail for lack of it. The id is trimmed and looked up in byId before use; the entry found is
    // dropped here.
    const auto id = [&] {
        const QString given = args.requireOption(QStringLiteral("id")).trimmed();
        TemplateStore::byId(given);
        return given;
    };
    if (verb == u"ensure") {
        // Runs before the folders are listed, so files it has just created appear in the answer.
        store.ensureDefaults();
        ordered_json files = ordered_json::array();
        // Lists the files directly in the root first, then those of the standard folder with a
        // Standard/ prefix, which keeps equal names in the two folders apart. Each group is sorted
        // by name, and other subfolders are not entered.
        const QDir root(store.root());
        for (const QString& name : root.entryList(QDir::Files, QDir::Name))
            files.push_back(str(name));
        for (const QString& name : QDir(store.folder()).entryList(QDir::Files, QDir::Name))
            files.push_back(str(QStringLiteral("Standard/") + name));
        return {{"root", str(store.root())}, {"files", files}};
    }
    // Reads only, and shows the rich form. Unlike the answer after a save or a reset it tells
    // nothing about the files.
    if (verb == u"rich") {
        const QString which = id();
        const RichTemplate rich = store.loadRich(which, company);
        return {{"id", str(which)},
                {"font", str(rich.font())},
                {"size", rich.size()},
                {"formatted", rich.isFormatted()},
                {"plainText", str(rich.plainText())}};
    }
    if (verb == u"save") {
        const QString which = id();
        // The same word is either the text itself or the path of a template file; richTemplateIn
        // decides which.
        const QString text = args.positional(0, QStringLiteral("<Text|vorlage.json>"));
        // A rich template file is saved as the panel saves, the rich file first; text as the plain file.
        if (const std::optional<RichTemplate> rich = richTemplateIn(text))
            store.saveRich(which, *rich, company);
        else
            store.save(which, text, company);
        // The answer is read back from the store, not built from the input, so it shows what the
        // save left behind.
        return stored(store, which, company);
    }
    if (verb == u"reset") {
        const QString which = id();
        // Without --company this works on the standard, since the firm is then the empty string.
        store.reset(which, company);
        return stored(store, which, company);
    }
    if (verb == u"company") {
        const QString which = id();
        // An empty firm would mean the standard, for which the question makes no sense, so a blank
        // one is refused. The test trims, but the name goes on as given.
        if (company.trimmed().isEmpty())
            throw ZarnError(QStringLiteral("Es fehlt --company <Firma>."));
        return {{"id", str(which)},
                {"company", str(company)},
                {"folder", str(store.folder(company))},
                {"hasCompanyVersion", store.hasCompanyVersion(which, company)}};
    }
    // Builds the PDF from the stored template, so a change has to be saved before it can be seen
    // here.
    if (verb == u"preview") {
        const QString which = id();
        const QString out = args.positional(0, QStringLiteral("<out.pdf>"));
        const DocumentTemplate& entry = TemplateStore::byId(which);
        const QByteArray bytes = TextTemplatePreview::build(store.loadRich(which, company), entry.title);
        QString error;
        // The write must succeed before the file is opened again below; the reason for a failure
        // goes into the message.
        if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
            throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
        // The page count comes from the written file, so it also tests that the PDF can be read.
        // If it cannot be opened the count is 0, while bytes still gives the size that was built.
        const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(out, PdfEngine::Use::reader);
        return {{"file", str(out)},
                {"id", str(which)},
                {"title", str(entry.title)},
                {"bytes", bytes.size()},
                {"pages", pdf ? pdf->pageCount() : 0}};
    }
    if (verb == u"roundtrip") {
        const QString path = args.positional(0, QStringLiteral("<vorlage.json>"));
        const std::optional<RichTemplate> rich = richTemplateIn(path);
        // Plain text is no valid input for this action, so the nullopt that save accepts is an
        // error here.
        if (!rich)
            throw ZarnError(QStringLiteral("Die Datei „%1“ ist keine Vorlage mit Formatierung.").arg(path));
        const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(*rich);
        // Font and size are handed over from the original template; the blocks come from the
        // document.
        const RichTemplate back = RichTemplateCodec::toTemplate(*document, rich->font(), rich->size());
        // Both sides are encoded by the same method before they are compared, so it is the two
        // templates that must match, not the bytes of the file.
        return {{"file", str(path)},
                {"identical", back.encode() == rich->encode()},
                {"blocks", document->blockCount()},
                {"template", back.toJson()}};
    }
    throw ZarnError(
        QStringLiteral("Unbekannte Aktion „%1“: ensure, rich, save, reset, company, preview oder roundtrip.")
            .arg(verb));
}

// What the texts tab shows at the end of a run.
ordered_json textsShown(const TemplatesPage& page, const QStringList& failures)
{
    // The values come from the live panel, including edits not yet saved, and not from the store.
    // The failures are those collected over the whole run.
    const TextTemplatesPanel& panel = *page.textsPanel();
    ordered_json failed = ordered_json::array();
    for (const QString& text : failures)
        failed.push_back(str(text));
    return {{"tab", page.currentTab() == TemplatesPage::textsTab ? "texts" : "layout"},
            {"template", str(panel.current().id)},
            {"companyMode", panel.companyMode()},
            {"company", str(panel.company())},
            {"font", str(panel.baseFont())},
            {"size", panel.baseSize()},
            {"changed", panel.changed()},
            {"hasCompanyVersion", panel.hasCompanyVersion()},
            {"message", panel.message() ? ordered_json(str(*panel.message())) : ordered_json()},
            {"formatted", panel.content().isFormatted()},
            {"plainText", str(panel.content().plainText())},
            {"previewBytes", panel.previewBytes().size()},
            {"failures", failed}};
}

} // namespace

// Opens the templates page in a window, carries out the steps and returns the state at the end.
// The first word of the arguments is skipped.
ordered_json probeTemplatesWindow(const QStringList& arguments)
{
    QStringList words = arguments.mid(1);
    const QStringList optionNames{QStringLiteral("theme")};
    // Takes the size out of the words, so it must come before the parse; 1024 by 700 applies when
    // none is given.
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1024, 700));
    // The names accepted as op steps. A new name needs a branch in the step handler below as well,
    // because the last return there runs the preview for any name not matched before it.
    const QStringList ops{QStringLiteral("tab"),    QStringLiteral("template"), QStringLiteral("mode"),
                          QStringLiteral("font"),   QStringLiteral("size"),     QStringLiteral("select"),
                          QStringLiteral("bold"),   QStringLiteral("save"),     QStringLiteral("reset"),
                          QStringLiteral("preview")};
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames, ops);
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    QPointer<TemplatesPage> shown;
    // Shared, because the callback of each page built keeps its own hold on the list. Failures
    // reported before a theme switch therefore stay in the result.
    auto failures = std::make_shared<QStringList>();
    ordered_json last;
    probeRunOnWindow(
        [&shown, failures] {
            // Built again after a switch of the theme, as a page of the program is.
            return new ZarnPageScaffold([&shown, failures] {
                TemplatesPageInputs inputs;
                inputs.failure = [failures](const QString& text) { failures->append(text); };
                // Every rebuild moves the pointer to the new page, so the lambdas below that
                // capture it by reference find the current one.
                shown = new TemplatesPage(std::move(inputs));
                return shown.data();
            });
        },
        size, call.darkTheme(), call.steps,
        [&shown, settled = ProbeThemeSettled()] {
            // The page is ready only when it exists, the texts are loaded and the layout is no
            // longer loading. The theme test stands last, so it is first asked once all that
            // holds.
            return shown && shown->textsPanel()->loaded() && !shown->layoutPanel()->loading() && settled();
        },
        [&] {
            if (shown)
                last = textsShown(*shown, *failures);
        },
        [&shown](const ProbeStep& step) -> std::optional<std::function<void()>> {
            // Returns nullopt, meaning no action from here, for steps other than op and while
            // there is no page.
            if (step.name != QLatin1String("op") || !shown)
                return std::nullopt;
            // Splits at the first colon only: select:3:8 gives the op select and the value 3:8, so
            // a value may hold colons itself.
            const QString op = step.value.section(QLatin1Char(':'), 0, 0);
            const QString value = step.value.section(QLatin1Char(':'), 1);
            // Copied by value because the returned action runs after this lambda has ended. If the
            // page is gone by then, the copy is null and the action does nothing.
            const QPointer<TemplatesPage> page = shown;
            // Wraps an act on the texts panel with that test, so the branches below need not
            // repeat it.
            const auto onPanel = [page](std::function<void(TextTemplatesPanel&)> act) -> std::function<void()> {
                return [page, act] {
                    if (page)
                        act(*page->textsPanel());
                };
            };
            // Any value other than texts opens the layout tab; mode works alike, where anything
            // but company means the standard.
            if (op == u"tab")
                return [page, value] {
                    if (page)
                        page->showTab(value == u"texts" ? TemplatesPage::textsTab : TemplatesPage::layoutTab);
                };
            if (op == u"template")
                return onPanel([value](TextTemplatesPanel& panel) { panel.choose(value); });
            if (op == u"mode")
                return onPanel([value](TextTemplatesPanel& panel) { panel.chooseMode(value == u"company"); });
            if (op == u"font")
                return onPanel([value](TextTemplatesPanel& panel) { panel.chooseFont(value); });
            if (op == u"size")
                return onPanel([size = QString(value).replace(u',', u'.').toDouble()](TextTemplatesPanel& panel) {
                    panel.chooseSize(size);
                });
            if (op == u"select") {
                // The flags are needed because toInt gives 0 on failure, and 0 is also a valid
                // start. The value 3:8 gives 3 and 8; a lone 3 leaves the end empty and is
                // refused.
                bool okStart = false;
                bool okEnd = false;
                const int start = value.section(QLatin1Char(':'), 0, 0).toInt(&okStart);
                const int end = value.section(QLatin1Char(':'), 1, 1).toInt(&okEnd);
                if (!okStart || !okEnd)
                    throw ZarnError(QStringLiteral("Eine Auswahl ist „Anfang:Ende“, nicht „%1“.").arg(value));
                // The panel may have no editor at that moment; the step then changes nothing. The
                // same holds for bold.
                return onPanel([start, end](TextTemplatesPanel& panel) {
                    if (panel.editor())
                        panel.editor()->select(start, end);
                });
            }
            if (op == u"bold")
                return onPanel([](TextTemplatesPanel& panel) {
                    if (panel.editor())
                        panel.editor()->toggleInline("bold");
                });
            if (op == u"save")
                return onPanel([](TextTemplatesPanel& panel) { panel.save(); });
            if (op == u"reset")
                return onPanel([](TextTemplatesPanel& panel) { panel.reset(); });
            // Reached for preview, the one name in the list without a test of its own.
            return onPanel([](TextTemplatesPanel& panel) { panel.preview(); });
        });
    // Adds the count to the state read above, or makes a new object if the page was gone and last
    // is still null.
    last["steps"] = call.steps.size();
    return last;
}

// Registers the store actions only; the window run is a function of its own outside this list.
QList<ZarnToolCommand> probeTemplateCommands()
{
    return {
        {QStringLiteral("templates"),
         QStringLiteral("templates ensure | rich --id <ID> [--company <Firma>] | save --id <ID> [--company <Firma>] "
                        "<Text|vorlage.json> | reset --id <ID> [--company <Firma>] | company --id <ID> --company "
                        "<Firma> | preview --id <ID> [--company <Firma>] <out.pdf> | roundtrip <vorlage.json>"),
         QStringLiteral("Textvorlagen: Standardvorlagen anlegen, die Vorlage einer Firma lesen, als Text oder mit "
                        "Formatierung speichern, zurücksetzen, nach einer Firmenvorlage fragen, als PDF mit "
                        "Musterwerten ansehen, eine Vorlage über das Editor-Dokument und zurück"),
         templates},
    };
}
