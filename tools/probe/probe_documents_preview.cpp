// The document readers (DOCX, XLSX, CSV) and the preview of a file as the document manager
// shows it.
#include "probe_steps.h"
#include "zarn_tool.h"

#include "core/cloud/cloud_files.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/documents/document_csv.h"
#include "core/documents/docx_reader.h"
#include "core/files/xlsx_reader.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "documents/previews/document_preview.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using ZarnJson::str;

// Nests one array per row and one string per cell, in the order given. Rows keep their own
// lengths: a row of three cells followed by a row of one gives arrays of three and one. Starting
// from array() makes an empty list or an empty row come out as [] instead of null.
ordered_json previewRowsJson(const QList<QStringList>& rows)
{
    ordered_json result = ordered_json::array();
    for (const QStringList& row : rows) {
        ordered_json cells = ordered_json::array();
        for (const QString& cell : row)
            cells.push_back(str(cell));
        result.push_back(std::move(cells));
    }
    return result;
}

// Picks the reader by kind and answers with "blocks", "sheets" or "rows". A ZarnError from a
// reader becomes an "error" entry in a normal answer, so the caller sees it as a result of the
// read, while a missing file or an unknown kind is thrown on to the caller.
ordered_json readDocument(const ZarnToolArgs& args)
{
    const QString kind = args.positional(1, QStringLiteral("<docx|xlsx|csv>"));
    const QString file = args.positional(2, QStringLiteral("<Datei>"));
    // Tested before the kind, so a wrong kind together with a missing file reports the file. A
    // directory is refused as well.
    if (!QFileInfo(file).isFile())
        throw ZarnError(QStringLiteral("Die Datei „%1“ ist nicht vorhanden.").arg(file));
    const auto failed = [](const QString& leadIn, const ZarnError& error) {
        return ordered_json{{"error", str(leadIn + error.message())}};
    };
    if (kind == QLatin1String("docx")) {
        try {
            ordered_json blocks = ordered_json::array();
            for (const DocxBlock& block : DocxReader::readDocxBlocksOfFile(file)) {
                // The presence of rows decides that a block is a table. The other branch relies on
                // text being set.
                if (block.rows)
                    blocks.push_back({{"table", previewRowsJson(*block.rows)}});
                else
                    blocks.push_back(
                        {{"text", str(*block.text)}, {"heading", block.heading}, {"listItem", block.listItem}});
            }
            return {{"blocks", std::move(blocks)}};
        } catch (const ZarnError& error) {
            return failed(QStringLiteral("DOCX konnte nicht gelesen werden: "), error);
        }
    }
    if (kind == QLatin1String("xlsx")) {
        try {
            ordered_json sheets = ordered_json::array();
            for (const XlsxNamedSheet& sheet : XlsxReader::readXlsxSheetsOfFile(file))
                sheets.push_back({{"name", str(sheet.name)}, {"rows", previewRowsJson(sheet.rows)}});
            return {{"sheets", std::move(sheets)}};
        } catch (const ZarnError& error) {
            return failed(QStringLiteral("XLSX konnte nicht gelesen werden: "), error);
        }
    }
    if (kind == QLatin1String("csv")) {
        try {
            return {{"rows", previewRowsJson(DocumentCsv::readCsvRows(DocumentCsv::readPreviewText(file)))}};
        } catch (const ZarnError& error) {
            return failed(QStringLiteral("CSV konnte nicht gelesen werden: "), error);
        }
    }
    // Reached only for an unknown kind, because each branch above returns from both its try and
    // its catch.
    throw ZarnError(QStringLiteral("read liest docx, xlsx oder csv, nicht „%1“.").arg(kind));
}

// What the preview shows: the kinds of its views (outermost first), the texts and tabs shown,
// and the shown table's size.
ordered_json previewJson(const QWidget& root)
{
    ordered_json kinds = ordered_json::array();
    // isVisibleTo asks whether the widget would show if the root did, so the answer doesn't depend
    // on the window being on screen. A view that was hidden to be replaced is left out.
    const auto kindOf = [&](const QWidget* widget) {
        const QVariant kind = widget->property(DocumentPreviews::kindProperty);
        if (kind.isValid() && widget->isVisibleTo(&root))
            kinds.push_back(str(kind.toString()));
    };
    for (const QWidget* child : root.findChildren<QWidget*>())
        kindOf(child);
    ordered_json texts = ordered_json::array();
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root))
            continue;
        // text() gives a label's text as it was set, markup included, so a "plainText" property
        // goes first. It wins even when empty: such a label is then dropped, with no fall back to
        // text().
        const QVariant plain = label->property("plainText");
        const QString text = plain.isValid() ? plain.toString() : label->text();
        if (!text.isEmpty())
            texts.push_back(str(text));
    }
    ordered_json tabs = ordered_json::array();
    // Lists each tab of a visible bar, not just the selected one.
    for (const QTabBar* bar : root.findChildren<QTabBar*>())
        if (bar->isVisibleTo(&root))
            for (int i = 0; i < bar->count(); ++i)
                tabs.push_back(str(bar->tabText(i)));
    ordered_json result{{"kinds", std::move(kinds)}, {"texts", std::move(texts)}, {"tabs", std::move(tabs)}};
    // There is no break, so with several visible tables the last one found sets the size. With
    // none, "rows" and "columns" are absent from the result.
    for (const ScrollableTablePreview* table : root.findChildren<ScrollableTablePreview*>())
        if (table->isVisibleTo(&root)) {
            result["rows"] = table->rows();
            result["columns"] = table->columns();
        }
    ordered_json wordTables = ordered_json::array();
    for (const QTableView* table : root.findChildren<QTableView*>(QStringLiteral("documents.preview.docxTable")))
        if (table->isVisibleTo(&root))
            wordTables.push_back({{"rows", table->model()->rowCount()}, {"columns", table->model()->columnCount()}});
    // The key is added only when a visible Word table was found, so readers must expect it to be
    // missing rather than empty.
    if (!wordTables.empty())
        result["wordTables"] = std::move(wordTables);
    for (const QPlainTextEdit* text : root.findChildren<QPlainTextEdit*>(QStringLiteral("documents.preview.text")))
        if (text->isVisibleTo(&root))
            result["textLength"] = text->toPlainText().size();
    return result;
}

// True while a read or a conversion of the preview runs.
bool previewLoading(const QWidget& root)
{
    // Visibility isn't asked here, unlike in previewJson: a hidden loading view counts until it is
    // deleted. A widget without the property yields an empty string and never matches.
    for (const QWidget* child : root.findChildren<QWidget*>())
        if (child->property(DocumentPreviews::kindProperty).toString() == QLatin1String("loading"))
            return true;
    return false;
}

const QStringList previewOptions{QStringLiteral("theme")};

// Shows the file in a probe window, runs the steps on it and returns the state captured by the
// callback that fills "last", plus the number of steps. The file has to come first, before a size
// and the options.
ordered_json showPreview(const QStringList& arguments)
{
    QStringList words = arguments.mid(1);
    if (words.isEmpty() || words.first().startsWith(QLatin1String("--")))
        throw ZarnError(QStringLiteral("preview erwartet die Datei als erstes Wort."));
    const QString file = words.takeFirst();
    const QSize size = ProbeStepCall::takeLeadingSize(words, previewOptions, QSize(1024, 700));
    const ProbeStepCall call = ProbeStepCall::parse(words, previewOptions, {QStringLiteral("settle")});
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    // A made-up revision with just an id, a name and a path, so the preview needs no stored
    // document.
    DocumentRevision revision;
    revision.id = QStringLiteral("docrev_probe");
    revision.fileName = QFileInfo(file).fileName();
    // An empty file word leaves the path empty instead of resolving it. A relative path is
    // resolved against the current directory.
    revision.localPath = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    QPointer<QWidget> page;
    ordered_json last;
    probeRunOnWindow(
        [&]() -> QWidget* {
            page = new QWidget;
            auto* previews = new DocumentPreviews(page);
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            // The lambda build is copied into the fetch handler and its callbacks. The shared slot
            // lets every copy see, and replace, the view that another copy put there.
            auto shown = std::make_shared<QPointer<QWidget>>();
            // Each build replaces the view, as the page's redraw does.
            const auto build = [column, shown, previews, revision, page = page] {
                // A fetch can answer after the window has gone; the captured QPointer is then null
                // and nothing is built.
                if (!page)
                    return;
                // Hiding takes the old view out of the layout and out of previewJson at once,
                // while deleteLater lets code still running inside it finish.
                if (*shown) {
                    (*shown)->hide();
                    (*shown)->deleteLater();
                }
                *shown = previews->previewWidget(revision, page);
                column->addWidget(*shown);
            };
            // After the cloud's answer the page is drawn again.
            previews->setFetch([build](const QString& path, std::function<void(bool)> done) {
                ZarnTool::printJsonLine({{"fetch", str(path)}});
                CloudFiles().ensureLocal(path, [build, done](bool local) {
                    ZarnTool::printJsonLine({{"fetched", local}});
                    // The previews hear the outcome before the view is rebuilt, so the new view is
                    // made with the answer already delivered.
                    done(local);
                    build();
                });
            });
            // The first build comes after setFetch, so a fetch it asks for already finds the
            // handler.
            build();
            return page.data();
        },
        size, call.darkTheme(), call.steps,
        [&page, settled = ProbeThemeSettled()] { return page && !previewLoading(*page) && settled(); },
        [&] {
            if (page)
                last = previewJson(*page);
        },
        [&page](const ProbeStep& step) -> std::optional<std::function<void()>> {
            if (!page)
                return std::nullopt;
            if (step.name == u"dump" && step.value == u"documents.preview")
                return [page] {
                    ZarnTool::printJsonLine({{"dump", "documents.preview"}, {"state", previewJson(*page)}});
                };
            if (step.name == u"op" && step.value == u"settle") {
                // "settle" has nothing to do itself: it gives no action while something loads and
                // an empty one afterwards.
                if (previewLoading(*page))
                    return std::nullopt;
                return [] {};
            }
            return std::nullopt;
        });
    // If the page was gone before the capture, "last" is still null, and this assignment turns it
    // into an object holding only "steps".
    last["steps"] = call.steps.size();
    return last;
}

} // namespace

// The read and preview commands of "documents"; none for another command.
std::optional<ordered_json> probeDocumentsPreview(const QStringList& arguments)
{
    // value(0) gives an empty string for an empty list, so a call without arguments ends in
    // nullopt too.
    const QString command = arguments.value(0);
    if (command == QLatin1String("preview"))
        return showPreview(arguments);
    if (command == QLatin1String("read"))
        return readDocument(ZarnToolArgs::parse(arguments, {}));
    return std::nullopt;
}
