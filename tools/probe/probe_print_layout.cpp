// The print layout: the files of the standard and a firm, the sample page of a report kind, and
// the layout panel in a window.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/platform/durable_file.h"
#include "core/reports/print_layout_sample.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "settings/print_layout_panel.h"
#include "settings/rich_template_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QSlider>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

// settings templates: the templates page in a window (probe_templates.cpp).
ordered_json probeTemplatesWindow(const QStringList& arguments);

namespace {

using ZarnJson::str;

// Reads, saves and resets print layouts, writes a sample PDF, and drives the layout panel and the
// rich text editor in a window by scripted steps. The file verbs come in through probePrintLayout
// and work on a PrintLayoutStore over the data folder; the window commands come in through
// settingsCommand. Each window command parses its steps, then gives probeRunOnWindow callbacks
// that build the page, say when it is ready, record the result and turn a step into an action.
// These callbacks share the local variables of the command, above all a QPointer to the widget
// currently shown.
PrintLayoutStore printLayoutFiles()
{
    return PrintLayoutStore(TemplateStore::inDataFolder());
}

ordered_json printLayoutJson(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("firm")});
    // Without --firm the name stays empty, and the store is asked with that empty name. The save
    // and reset verbs do the same.
    const QString firm = args.option(QStringLiteral("firm")).value_or(QString());
    const PrintLayoutStore store = printLayoutFiles();
    return {{"file", str(store.file(firm))},
            {"exists", QFileInfo::exists(store.file(firm))},
            {"hasCompanyVersion", store.hasCompanyVersion(firm)},
            {"layout", store.load(firm).toJson()}};
}

ordered_json printLayoutSave(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("firm")});
    const QString firm = args.option(QStringLiteral("firm")).value_or(QString());
    // Index 1, because the verb itself is still in the arguments at index 0. The text may be the
    // JSON or the path of a file holding it; an existing file of that name wins.
    QString text = args.positional(1, QStringLiteral("<json>"));
    if (QFileInfo(text).isFile()) {
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly))
            throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(text));
        text = QString::fromUtf8(file.readAll());
    }
    const ordered_json json = ZarnJson::parse(text);
    // Valid JSON such as [1,2] or 5 parses without error, so the shape is checked before a layout
    // is made from it.
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Das Druckbild muss ein JSON-Objekt sein."));
    const PrintLayoutStore store = printLayoutFiles();
    // A default layout is passed along, not the one stored for the firm; what was saved before is
    // not loaded and does not flow into the new file.
    const PrintLayout layout = PrintLayout::fromJson(json, PrintLayout());
    store.save(layout, firm);
    // Reads the file back instead of printing the layout in memory, so the output shows what is
    // really on disk after the save.
    QFile written(store.file(firm));
    if (!written.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Das gespeicherte Druckbild kann nicht gelesen werden."));
    return {{"file", str(store.file(firm))}, {"text", str(QString::fromUtf8(written.readAll()))}};
}

ordered_json printLayoutReset(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("firm")});
    const QString firm = args.option(QStringLiteral("firm")).value_or(QString());
    const PrintLayoutStore store = printLayoutFiles();
    // Has to be asked before the reset, since afterwards it could no longer tell whether there was
    // a file to delete. The layout in the result is loaded after the reset and so shows what
    // applies from then on.
    const bool existed = QFileInfo::exists(store.file(firm));
    store.reset(firm);
    return {{"file", str(store.file(firm))}, {"deleted", existed}, {"layout", store.load(firm).toJson()}};
}

ordered_json printLayoutSampleFile(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, {QStringLiteral("firm"), QStringLiteral("report")});
    const QString out = args.positional(1, QStringLiteral("<out.pdf>"));
    const QString key = args.requireOption(QStringLiteral("report"));
    CompanyProfile profile = CompanyProfileRepository().load();
    // Replaces the name in this copy of the profile only; the other company data in the sample
    // stay as stored. The layout is then loaded by that same name, so name and layout belong
    // together.
    if (const std::optional<QString> firm = args.option(QStringLiteral("firm")))
        profile.name = *firm;
    const PrintLayout layout = printLayoutFiles().load(profile.name);
    const QByteArray bytes = PrintLayoutSample::build(key, layout, profile, ZarnClock::nowLocal());
    QString error;
    // The PDF is complete in memory before it is written, and the atomic write keeps a failure
    // from leaving half a file under the target name.
    if (!ZarnPlatform::writeFileAtomically(out, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(out, error));
    // Page count and sizes come from opening the written file again, which also proves that the
    // engine can read it.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(out, PdfEngine::Use::reader);
    ordered_json sizes = ordered_json::array();
    // Whole points are enough to tell formats apart: an A4 page of 595.28 by 841.89 points is
    // given as 595 and 842.
    for (const QSizeF& size : pdf->pageSizes())
        sizes.push_back(ordered_json::array({std::lround(size.width()), std::lround(size.height())}));
    return {
        {"file", str(out)},      {"report", str(key)},        {"title", str(PrintLayoutSample::reportInfo(key).label)},
        {"bytes", bytes.size()}, {"pages", pdf->pageCount()}, {"pageSizes", sizes}};
}

// What the panel shows at the end of a run.
ordered_json printLayoutShown(const PrintLayoutPanel& panel, const QStringList& failures)
{
    ordered_json failed = ordered_json::array();
    for (const QString& text : failures)
        failed.push_back(str(text));
    // A panel without a message gives null here. Both branches are spelled as ordered_json because
    // the conditional needs one common type.
    return {{"layout", panel.layout().toJson()},
            {"forCompany", panel.forCompany()},
            {"hasOwn", panel.hasOwn()},
            {"report", str(panel.report())},
            {"dirty", panel.dirty()},
            {"message", panel.message() ? ordered_json(str(*panel.message())) : ordered_json()},
            {"previewCount", panel.previewCount()},
            {"buildsStarted", panel.buildsStarted()},
            {"failures", failed}};
}

ordered_json printLayoutWindow(const QStringList& arguments)
{
    // Drops the word "layout", which settingsCommand leaves in place at index 0.
    QStringList words = arguments.mid(1);
    const QStringList optionNames{QStringLiteral("theme")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1024, 700));
    const QStringList ops{QStringLiteral("slider"), QStringLiteral("scope"), QStringLiteral("report")};
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames, ops);
    // Sets up the error log in the data directory if none is running yet; an existing one is left
    // alone.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // Becomes null by itself when the panel is destroyed, for example while a theme switch
    // rebuilds the page. The callbacks below therefore test it before they use it, and it is set
    // anew with each build.
    QPointer<PrintLayoutPanel> shown;
    // Held by shared_ptr since the failure callback lives inside the panel; each rebuilt panel
    // adds to the same list, so failures from before a theme switch are kept.
    auto failures = std::make_shared<QStringList>();
    ordered_json last;
    // The callbacks are, in order: build the page, is it ready, record the state, resolve a step.
    // Ready means a panel exists, it is no longer loading and the theme has settled. Several of
    // them refer to locals of this function, so they must not be called after it returns.
    probeRunOnWindow(
        [&shown, failures] {
            // Built again after a switch of the theme, as a page of the program is.
            auto* scaffold = new ZarnPageScaffold([&shown, failures] {
                auto* host = new QWidget;
                host->setObjectName(QStringLiteral("layout.window"));
                auto* column = new QVBoxLayout(host);
                column->setContentsMargins(20, 20, 20, 20);
                PrintLayoutPanelInputs inputs;
                inputs.failure = [failures](const QString& text) { failures->append(text); };
                shown = new PrintLayoutPanel(std::move(inputs), host);
                column->addWidget(shown);
                return host;
            });
            return scaffold;
        },
        size, call.darkTheme(), call.steps,
        [&shown, settled = ProbeThemeSettled()] { return shown && !shown->loading() && settled(); },
        [&] {
            // Without a panel the previous record stays as it is, so a moment between two builds
            // does not wipe it.
            if (shown)
                last = printLayoutShown(*shown, *failures);
        },
        [&shown](const ProbeStep& step) -> std::optional<std::function<void()>> {
            // Only op steps are resolved here, and only while a panel exists; otherwise no action
            // is returned.
            if (step.name != QLatin1String("op") || !shown)
                return std::nullopt;
            const QString op = step.value.section(QLatin1Char(':'), 0, 0);
            // Takes everything after the first colon, further colons included: "scope:company"
            // gives the operation scope and the value company.
            const QString value = step.value.section(QLatin1Char(':'), 1);
            // The actions carry their own copy of the pointer, as shown may point to a newly built
            // panel by the time they run.
            const QPointer<PrintLayoutPanel> panel = shown;
            if (op == QLatin1String("scope"))
                return [panel, value] { panel->chooseScope(value == QLatin1String("company")); };
            if (op == QLatin1String("report"))
                return [panel, value] { panel->chooseReport(value); };
            // slider:<id>=<position>, as a drag of the slider leaves it.
            const QString id = value.section(QLatin1Char('='), 0, 0);
            // For the value "a=3" this looks for the slider named "layout.a" and the position 3.
            // An unknown name or a position that is no whole number is reported while the step is
            // resolved, before anything is moved.
            bool ok = false;
            const int position = value.section(QLatin1Char('='), 1).toInt(&ok);
            auto* slider = panel->findChild<QSlider*>(QStringLiteral("layout.") + id);
            if (!slider || !ok)
                throw ZarnError(QStringLiteral("Unbekannter Regler oder Wert: %1").arg(value));
            // Runs later than the lookup, so the slider is held by QPointer and nothing happens if
            // it is gone by then. QSlider limits the position to its own range.
            return [slider = QPointer<QSlider>(slider), position] {
                if (slider)
                    slider->setValue(position);
            };
        });
    // Added after the run. If nothing was recorded, last is still null, and the index operator
    // turns it into an object holding just steps.
    last["steps"] = call.steps.size();
    return last;
}

RichTemplate richTemplateFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    // tryParse returns nothing for text that is not a rich template; that case gets its own
    // message, apart from a file that cannot be opened.
    const std::optional<RichTemplate> rich = RichTemplate::tryParse(QString::fromUtf8(file.readAll()));
    if (!rich)
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist keine Vorlage mit Formatierung.").arg(path));
    return *rich;
}

std::pair<int, int> selectionOf(const QString& text)
{
    bool okStart = false;
    bool okEnd = false;
    // "2:5" gives 2 and 5. With "2" alone the second part is empty, its conversion fails and the
    // error is raised; parts after the second are ignored.
    const int start = text.section(QLatin1Char(':'), 0, 0).toInt(&okStart);
    const int end = text.section(QLatin1Char(':'), 1, 1).toInt(&okEnd);
    if (!okStart || !okEnd)
        throw ZarnError(QStringLiteral("Eine Auswahl ist „Anfang:Ende“, nicht „%1“.").arg(text));
    return {start, end};
}

// The tool bar's operations of the editor window, by name and value.
std::optional<std::function<void()>> richEditorOp(const QPointer<RichTemplateEditor>& editor, const QString& op,
                                                  const QString& value)
{
    // Values are checked while the step is resolved, so a bad selection, size or color stops the
    // run at once, while the editor is touched only when the returned function is called.
    if (op == u"select") {
        const std::pair<int, int> range = selectionOf(value);
        return [editor, range] { editor->select(range.first, range.second); };
    }
    // The operation names double as the keys toggleInline expects, so renaming one here changes
    // what reaches the editor.
    if (op == u"bold" || op == u"italic" || op == u"underline" || op == u"strike")
        return [editor, key = op.toStdString()] { editor->toggleInline(key); };
    if (op == u"font")
        return [editor, value] {
            // "Grundschrift" stands for no font of its own and is passed as nullopt; other values
            // are passed on as the font name.
            editor->chooseFont(value == u"Grundschrift" ? std::nullopt : std::optional<QString>(value));
        };
    if (op == u"size") {
        bool ok = false;
        const int points = value.toInt(&ok);
        // Not being a number is allowed for the word "Grundgrösse" alone. ok then stays false and
        // the action passes nullopt, while "12" passes 12.
        if (!ok && value != u"Grundgrösse")
            throw ZarnError(QStringLiteral("Eine Grösse ist eine Zahl oder „Grundgrösse“, nicht „%1“.").arg(value));
        return [editor, ok, points] { editor->chooseSize(ok ? std::optional<int>(points) : std::nullopt); };
    }
    if (op == u"color") {
        // QColor understands "#rrggbb" and also color names such as "red"; what it cannot read is
        // invalid and rejected.
        const QColor color(value);
        if (!color.isValid())
            throw ZarnError(QStringLiteral("Unbekannte Farbe: %1").arg(value));
        return [editor, color] { editor->chooseColor(color); };
    }
    if (op == u"clear")
        return [editor] { editor->clearFormatting(); };
    if (op == u"align")
        return [editor, value] { editor->align(value); };
    if (op == u"heading")
        return [editor, level = value.toInt()] { editor->chooseHeading(level); };
    if (op == u"list")
        return [editor, value] { editor->toggleList(value); };
    // The sign gives the direction, so "-1" is passed on as minus one.
    if (op == u"indent")
        return [editor, by = value.toInt()] { editor->indent(by); };
    if (op == u"placeholder")
        return [editor, value] { editor->pressPlaceholder(value); };
    // Rich text as the clipboard brings it, through the view's own paste.
    return [editor, value] {
        // The clipboard takes ownership of the mime data, so it is not deleted here. The plain
        // text is derived from the same HTML, which keeps both forms equal in content. Running
        // this replaces what the user had on the clipboard.
        auto* mime = new QMimeData;
        mime->setHtml(value);
        mime->setText(QTextDocumentFragment::fromHtml(value).toPlainText());
        QApplication::clipboard()->setMimeData(mime);
        editor->editView()->paste();
    };
}

ordered_json richEditorWindow(const QStringList& arguments)
{
    QStringList words = arguments.mid(1);
    const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("template"), QStringLiteral("select"),
                                  QStringLiteral("placeholders")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1024, 700));
    // parse is given this list of operation names. richEditorOp has to know the same names, since
    // it treats any name it does not recognize as a paste.
    const QStringList ops{QStringLiteral("select"),    QStringLiteral("bold"),        QStringLiteral("italic"),
                          QStringLiteral("underline"), QStringLiteral("strike"),      QStringLiteral("font"),
                          QStringLiteral("size"),      QStringLiteral("color"),       QStringLiteral("clear"),
                          QStringLiteral("align"),     QStringLiteral("heading"),     QStringLiteral("list"),
                          QStringLiteral("indent"),    QStringLiteral("placeholder"), QStringLiteral("paste-html")};
    const ProbeStepCall call = ProbeStepCall::parse(words, optionNames, ops);
    const std::optional<QString> path = call.option(QStringLiteral("template"));
    // Without --template the editor starts from an empty plain text.
    const RichTemplate rich = path ? richTemplateFile(*path) : RichTemplate::fromPlain(QString());
    // Converted before the window opens, so a malformed --select fails early.
    const std::optional<std::pair<int, int>> firstSelection =
        call.option(QStringLiteral("select")) ? std::optional(selectionOf(*call.option(QStringLiteral("select"))))
                                              : std::nullopt;
    // Empty parts are skipped: "a,,b" gives the two placeholders a and b.
    const QStringList placeholders = call.option(QStringLiteral("placeholders"))
                                         .value_or(QStringLiteral("Projekt,Auftraggeber,Leistung,Datum"))
                                         .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // The owner's document outlives every editor built on it (a theme switch builds the page anew).
    const std::shared_ptr<QTextDocument> document = RichTemplateCodec::document(rich);
    QPointer<RichTemplateEditor> shown;
    // Counts across rebuilds, because each editor gets a callback that raises the same shared
    // number.
    auto changes = std::make_shared<int>(0);
    ordered_json last;
    probeRunOnWindow(
        [&shown, document, rich, placeholders, firstSelection, changes] {
            auto* scaffold = new ZarnPageScaffold([&shown, document, rich, placeholders, firstSelection, changes] {
                auto* host = new QWidget;
                host->setObjectName(QStringLiteral("templates.window"));
                auto* column = new QVBoxLayout(host);
                column->setContentsMargins(20, 20, 20, 20);
                // The editor receives a bare pointer and does not keep the document alive; the
                // shared_ptr held by the callbacks and by this function does.
                shown = new RichTemplateEditor(
                    document.get(), rich.font(), rich.size(), QColor(0x10, 0x2A, 0x43), placeholders,
                    [changes] { ++*changes; }, host);
                // Part of the build, so after a theme switch the new editor starts with the
                // selection from --select again and not with the last one made.
                if (firstSelection)
                    shown->select(firstSelection->first, firstSelection->second);
                column->addWidget(shown);
                return host;
            });
            return scaffold;
        },
        size, call.darkTheme(), call.steps, [&shown, settled = ProbeThemeSettled()] { return shown && settled(); },
        [&] {
            // Reads the document and not the editor, so the template can be recorded even while no
            // editor exists. Font and size are the same base values the editor was built with. The
            // selection stays null if there is no editor or it reports none.
            const RichTemplate back = RichTemplateCodec::toTemplate(*document, rich.font(), rich.size());
            ordered_json selection;
            if (shown)
                if (const RichTemplateSelection range = shown->selection())
                    selection = ordered_json::array({range->first, range->second});
            last = {{"changes", *changes}, {"selection", selection}, {"template", back.toJson()}};
        },
        [&shown](const ProbeStep& step) -> std::optional<std::function<void()>> {
            if (step.name != QLatin1String("op") || !shown)
                return std::nullopt;
            // Splits at the first colon only: "select:2:5" gives select and "2:5", and pasted HTML
            // keeps the colons in its styles.
            return richEditorOp(shown, step.value.section(QLatin1Char(':'), 0, 0),
                                step.value.section(QLatin1Char(':'), 1));
        });
    last["steps"] = call.steps.size();
    return last;
}

ordered_json settingsCommand(const QStringList& arguments)
{
    // value(0) gives an empty string for an empty list, so a bare "settings" ends in the error
    // below instead of reading past the end. The window functions get the full list, this word
    // included.
    const QString what = arguments.value(0);
    if (what == QLatin1String("layout"))
        return printLayoutWindow(arguments);
    if (what == QLatin1String("editor"))
        return richEditorWindow(arguments);
    if (what == QLatin1String("templates"))
        return probeTemplatesWindow(arguments);
    throw ZarnError(QStringLiteral("Unbekannter Befehl: settings %1").arg(what));
}

} // namespace

// Names the same verbs that probePrintLayout handles. Ask this first, since that function does not
// reject an unknown word; a new verb has to be added in both places.
bool probeIsPrintLayoutVerb(const QString& word)
{
    return word == QLatin1String("json") || word == QLatin1String("save") || word == QLatin1String("reset") ||
           word == QLatin1String("sample");
}

// Whatever is not json, save or reset is treated as sample. The arguments are passed on whole,
// which is why the functions count their own positionals from 1.
ordered_json probePrintLayout(const QStringList& arguments)
{
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("json"))
        return printLayoutJson(arguments);
    if (verb == QLatin1String("save"))
        return printLayoutSave(arguments);
    if (verb == QLatin1String("reset"))
        return printLayoutReset(arguments);
    return printLayoutSampleFile(arguments);
}

// Registers only the settings command with its windows; the file verbs are not in this table and
// are reached through probePrintLayout.
QList<ZarnToolCommand> probePrintLayoutCommands()
{
    return {
        {QStringLiteral("settings"),
         QStringLiteral("settings layout [--theme light|dark] [--size <B>x<H>] [--op scope:standard|company] [--op "
                        "report:<Schlüssel>] [--op slider:<id>=<Stufe>] ") +
             ProbeStepCall::usage() +
             QStringLiteral(" | settings editor [--template <Datei>] [--select A:B] [--placeholders a,b,…] [--theme "
                            "light|dark] [--op select:A:B] [--op bold|italic|underline|strike|clear] [--op "
                            "font:<Name>|Grundschrift] [--op size:<pt>|Grundgrösse] [--op color:<#rrggbb>] [--op "
                            "align:left|center|right|justify] [--op heading:<0-3>] [--op list:ordered|bullet] [--op "
                            "indent:<±1>] [--op placeholder:<Name>] [--op paste-html:<HTML>] … | settings templates "
                            "[--theme light|dark] [--op tab:layout|texts] [--op template:<ID>] [--op "
                            "mode:standard|company] [--op font:<Name>] [--op size:<pt>] [--op select:A:B] [--op bold] "
                            "[--op save|reset|preview] …"),
         QStringLiteral(
             "das Druckbild-Fenster mit Schritten; am Ende das bearbeitete Druckbild, ungespeichert oder "
             "nicht, die Meldung und die fertigen Vorschauen; der Vorlagen-Editor mit Schritten, am Ende "
             "die Vorlage aus dem Dokument; die Seite „Vorlagen“ mit Schritten, am Ende der Stand der Texte"),
         settingsCommand},
    };
}
