// The built-in manual: its articles, the search, the markdown blocks, a check of links and pictures,
// and an article shown on screen with its picture zoom.
#include "probe_steps.h"
#include "probe_theme.h"
#include "zarn_tool.h"

#include "core/data/workspace/workspace_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/help/help_block.h"
#include "core/help/help_library.h"
#include "core/help/help_videos.h"
#include "core/platform/file_opener.h"
#include "core/util/zarn_error.h"
#include "help/help_center_page.h"
#include "help/help_markdown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using ZarnJson::str;

// Starts from an explicit array, so an empty list prints as [] and not as null.
ordered_json helpStrings(const QStringList& list)
{
    ordered_json out = ordered_json::array();
    for (const QString& text : list)
        out.push_back(str(text));
    return out;
}

// Collects the picture paths, which an "img" block keeps in its extra part. Order and repeats are
// kept, so a picture used twice appears twice.
QStringList helpImagesOf(const QString& body)
{
    QStringList images;
    for (const HelpBlock& block : HelpBlock::parse(body))
        if (block.kind == QLatin1String("img"))
            images.append(block.extra);
    return images;
}

// Collects the link targets of the running text in reading order, repeats included. Picture blocks
// are left out; their paths come from helpImagesOf, which lets helpCheck test links and pictures
// separately.
QStringList helpLinksOf(const QString& body)
{
    QStringList links;
    for (const HelpBlock& block : HelpBlock::parse(body)) {
        if (block.kind == QLatin1String("img"))
            continue;
        for (const HelpSpan& span : HelpSpan::split(block.text))
            if (span.kind == HelpSpan::Kind::link)
                links.append(span.target);
    }
    return links;
}

// Reads the whole file as UTF-8. A file that does not open throws, so an empty result can only
// mean a file without text.
QString helpReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ lässt sich nicht lesen.").arg(path));
    return QString::fromUtf8(file.readAll());
}

// An article file gives its body; any other text is taken as markdown as it stands.
QString helpMarkdownOf(const QString& text)
{
    // Blank lines before the "---" are ignored for the decision, but the text is handed on
    // unchanged. Plain markdown that opens with a "---" rule is therefore also read as an article.
    if (text.trimmed().startsWith(QLatin1String("---")))
        return HelpArticle::parse(text).body;
    return text;
}

// Lists each built-in article with its header values and the pictures and links found in its body.
// The body itself is only given by its length, counted in UTF-16 units, so an emoji counts as two.
ordered_json helpArticles()
{
    const HelpLibrary& library = HelpLibrary::builtIn();
    ordered_json articles = ordered_json::array();
    for (const HelpArticle& article : library.articles)
        articles.push_back({{"id", str(article.id)},
                            {"title", str(article.title)},
                            {"chapter", str(article.chapter)},
                            {"order", article.order},
                            {"video", str(article.video)},
                            {"keywords", helpStrings(article.keywords)},
                            {"bodyChars", article.body.size()},
                            {"images", helpStrings(helpImagesOf(article.body))},
                            {"links", helpStrings(helpLinksOf(article.body))}});
    return {{"chapters", helpStrings(library.chapters())}, {"articles", articles}};
}

// The words are joined with single blanks, so a search of several words needs no quotes on the
// command line. The hits keep the order in which the library returns them.
ordered_json helpSearch(const QStringList& words)
{
    const QString query = words.join(QLatin1Char(' '));
    ordered_json hits = ordered_json::array();
    for (const HelpHit& hit : HelpLibrary::builtIn().search(query))
        hits.push_back({{"id", str(hit.article.id)}, {"score", hit.score}, {"snippet", str(hit.snippet)}});
    return hits;
}

// Shows how the parser cuts a file into blocks, in file order. The text passes through
// helpMarkdownOf first, so for an article file the header does not turn up as blocks.
ordered_json helpBlocks(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words);
    const QString markdown = helpMarkdownOf(helpReadText(args.positional(0, QStringLiteral("<Datei>"))));
    ordered_json blocks = ordered_json::array();
    for (const HelpBlock& block : HelpBlock::parse(markdown))
        blocks.push_back({{"kind", str(block.kind)}, {"extra", str(block.extra)}, {"text", str(block.text)}});
    return blocks;
}

// The built-in manual, or the article files of a folder (for a manual being written).
HelpLibrary helpLibraryOf(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words);
    if (args.positional().isEmpty())
        return HelpLibrary::builtIn();
    const QDir folder(args.positional(0, QStringLiteral("<Ordner>")));
    if (!folder.exists())
        throw ZarnError(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(folder.path()));
    QList<HelpArticle> articles;
    // Only the .md files directly in the folder are read. Sorting by name makes the order of the
    // articles, and with it the list of problems, the same on each run.
    for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        articles.append(HelpArticle::parse(helpReadText(folder.filePath(name))));
    return HelpLibrary(std::move(articles));
}

// Tests each article's "help:" links against the library and each picture by loading it. Both
// kinds are listed as problems, but only broken links make the command fail.
ordered_json helpCheck(const QStringList& words)
{
    // Held by value because helpLibraryOf may have built the library from a folder, and then
    // nothing else owns it.
    const HelpLibrary library = helpLibraryOf(words);
    ordered_json problems = ordered_json::array();
    int broken = 0;
    for (const HelpArticle& article : library.articles) {
        for (const QString& link : helpLinksOf(article.body)) {
            // Other targets, such as web addresses, are not tested. The 5 is the length of
            // "help:", so "help:start" looks up the article "start".
            if (!link.startsWith(QLatin1String("help:")) || library.byId(link.mid(5)))
                continue;
            problems.push_back({{"article", str(article.id)}, {"kind", "link"}, {"detail", str(link)}});
            ++broken;
        }
        for (const QString& image : helpImagesOf(article.body))
            if (HelpImage::load(image).isNull())
                problems.push_back({{"article", str(article.id)}, {"kind", "picture"}, {"detail", str(image)}});
    }
    const ordered_json result = {{"problems", problems}};
    // The list is printed before the throw because the exception replaces the return value;
    // otherwise the caller would learn the number of broken links but not which ones.
    if (broken > 0) {
        ZarnTool::printJson(result);
        throw ZarnError(QStringLiteral("Das Handbuch hat %1 defekte Verweise.").arg(broken));
    }
    return result;
}

// Sends a left click to the centre of a widget. sendEvent delivers straight to the widget and
// returns after its handlers have run, so neither the mouse pointer nor the window's focus
// matters. The release carries no pressed buttons, because at that moment the button is already
// up.
void helpClick(QWidget* widget)
{
    const QPoint centre = widget->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Puts one article into a scrolling window, reports its blocks, links and pictures, and on request
// plays the picture zoom from opening to closing. The window lives on the stack and owns the
// widgets below it, so they all go when the function returns.
ordered_json helpShow(const QStringList& words)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(words, {QStringLiteral("theme"), QStringLiteral("size"),
                                                          QStringLiteral("shot"), QStringLiteral("zoom"),
                                                          QStringLiteral("zoom-shot"), QStringLiteral("zoom-factor")});
    probeApplyThemeOption(args);
    const QString source = args.positional(0, QStringLiteral("<Artikel-id oder Datei>"));
    QString title;
    QString markdown;
    // An article id is tried first and a file path second, so a file named exactly like an article
    // is only reached by a path that differs from the id, such as "./start". A file has no title
    // here, so no heading is built.
    if (const std::optional<HelpArticle> article = HelpLibrary::builtIn().byId(source)) {
        title = article->title;
        markdown = article->body;
    } else {
        markdown = helpMarkdownOf(helpReadText(source));
    }

    // Filled by the link callback of the view, which holds a reference to it. It stands before the
    // window so that it outlives the view.
    QStringList clicked;
    QWidget window;
    window.setObjectName(QStringLiteral("help.probe"));
    window.setWindowTitle(title.isEmpty() ? source : title);
    // The backslashes escape the dot in the object name; in a style sheet an unescaped dot would
    // begin a class selector. Naming the object keeps the background from spreading to the child
    // widgets.
    window.setStyleSheet(
        QStringLiteral("QWidget#help\\.probe { background: %1; }").arg(zarn().background.toQColor().name()));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    // Lets the page follow the width of the window, so text wraps there instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("help.probe.page"));
    page->setStyleSheet(
        QStringLiteral("QWidget#help\\.probe\\.page { background: %1; }").arg(zarn().surface.toQColor().name()));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 24, 32, 24);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, page);
        heading->setFont(zarnFont(22, 800));
        heading->setWordWrap(true);
        pageLayout->addWidget(heading);
        pageLayout->addSpacing(12);
    }
    auto* view = new HelpMarkdown(
        markdown, [&clicked](const QString& target) { clicked.append(target); }, page);
    pageLayout->addWidget(view);
    scroll->setWidget(page);
    layout->addWidget(scroll);
    window.resize(args.option(QStringLiteral("size")) ? ProbeStepCall::parseSize(*args.option(QStringLiteral("size")))
                                                      : QSize(1024, 700));
    // Shown, and its events run, before anything is read or grabbed, because layout and sizes are
    // only settled then.
    window.show();
    QCoreApplication::processEvents();

    ordered_json images = ordered_json::array();
    // "loaded" tells for each picture of the view whether it was found, in contrast to helpCheck,
    // which loads the pictures without a view.
    for (HelpImage* image : view->findChildren<HelpImage*>())
        images.push_back({{"path", str(image->path())}, {"loaded", image->loaded()}});
    ordered_json result = {
        {"blocks", HelpBlock::parse(markdown).size()}, {"links", helpStrings(view->links())}, {"images", images}};
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot")))
        if (!window.grab().save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));

    if (const std::optional<QString> path = args.option(QStringLiteral("zoom"))) {
        // The object name of a picture ends in its path, so --zoom takes the path exactly as the
        // article writes it.
        HelpImage* image = view->findChild<HelpImage*>(QStringLiteral("help.image.") + *path);
        if (!image)
            throw ZarnError(QStringLiteral("Der Artikel zeigt kein Bild „%1“.").arg(*path));
        scroll->ensureWidgetVisible(image);
        QCoreApplication::processEvents();
        // The click returns only when the picture's handler has returned. The steps below
        // therefore need a zoom that opens without waiting for its own end.
        helpClick(image);
        QCoreApplication::processEvents();
        // The zoom is looked for as the active modal widget first and then among the window's
        // children, so it is found whichever way the platform reports it.
        auto* zoom = qobject_cast<HelpImageZoom*>(QApplication::activeModalWidget());
        if (!zoom)
            zoom = window.findChild<HelpImageZoom*>();
        if (!zoom)
            throw ZarnError(QStringLiteral("Der Klick auf das Bild hat keine Vergrösserung geöffnet."));
        if (const std::optional<QString> factor = args.option(QStringLiteral("zoom-factor")))
            zoom->setZoom(factor->toDouble());
        QCoreApplication::processEvents();
        auto* close = zoom->findChild<QPushButton*>(QStringLiteral("help.image.close"));
        // Read after the factor was set and the events ran, so "zoom" is the value the widget
        // really took, which can be compared with the one asked for.
        result["zoom"] = {{"open", zoom->isVisible()},
                          {"zoom", zoom->zoom()},
                          {"close", close ? str(close->text()) : ordered_json()}};
        if (const std::optional<QString> shot = args.option(QStringLiteral("zoom-shot")))
            if (!window.grab().save(*shot, "PNG") || !zoom->grab().save(*shot, "PNG"))
                throw ZarnError(QStringLiteral("Das Bild „%1“ wurde nicht geschrieben.").arg(*shot));
        if (close)
            close->click();
        QCoreApplication::processEvents();
        result["zoom"]["closed"] = !zoom->isVisible();
    }
    result["clicked"] = helpStrings(clicked);
    return result;
}

// What the help centre shows: the article, the history, and the sidebar's chapters or hits.
ordered_json helpCenterShown(const HelpCenterPage& page)
{
    const HelpCenterState& state = page.state();
    // The sidebar shows either chapters or search hits, so the JSON has exactly one of the two
    // keys, and a reader can tell the mode from the key.
    ordered_json sidebar;
    if (state.showsChapters()) {
        sidebar = {{"chapters", helpStrings(state.library().chapters())}};
    } else {
        ordered_json hits = ordered_json::array();
        for (const HelpHit& hit : state.hits())
            hits.push_back({{"id", str(hit.article.id)}, {"snippet", str(hit.snippet)}});
        sidebar = {{"hits", hits}};
    }
    return {{"article", str(state.article().id)},
            {"title", str(state.article().title)},
            {"video", str(state.article().video)},
            {"history", helpStrings(state.history())},
            {"query", str(state.query())},
            {"page", str(page.page())},
            {"sidebar", sidebar}};
}

// The help centre over a window, step by step; every link it hands to the desktop is printed as
// {"opened": …} and opens nothing.
ordered_json helpCenter(const QStringList& arguments)
{
    // A changeable copy: the leading size is taken from these words before the step parser sees
    // the rest.
    QStringList words = arguments;
    const QStringList optionNames{QStringLiteral("theme"), QStringLiteral("article"), QStringLiteral("page"),
                                  QStringLiteral("website")};
    const QSize size = ProbeStepCall::takeLeadingSize(words, optionNames, QSize(1024, 700));
    const ProbeStepCall call =
        ProbeStepCall::parse(words, optionNames, {QStringLiteral("link"), QStringLiteral("back")});
    const QString articleId = call.option(QStringLiteral("article")).value_or(QString());
    const QString label = call.option(QStringLiteral("page")).value_or(QStringLiteral("Heute"));
    // Makes an error log in the database's data folder only when none is running, so an existing
    // one is kept.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());
    // The program's website, stored as the setting before the page opens (empty: none).
    if (const std::optional<QString> website = call.option(QStringLiteral("website")))
        WorkspaceRepository(ZarnDatabase::instance()).write(HelpVideos::websiteSetting, *website);
    ProbeFileDialogs::install();
    // Stays in force until the end of the function and so covers the whole run. Returning true
    // tells the caller that the target was opened, so the page goes on as it would on a desktop.
    const FileOpener::Override opener([](const QString& target, QString*) {
        ZarnTool::printJsonLine({{"opened", str(target)}});
        return true;
    });
    // Becomes null by itself when the page is deleted. The callbacks below run at different times,
    // so they test it before use.
    QPointer<HelpCenterPage> page;
    ordered_json last;
    probeRunOnWindow(
        [&page, articleId, label] {
            auto* below = new QWidget;
            below->setObjectName(QStringLiteral("help.probe.below"));
            // Opened from the event loop and not right here, because the widget below has yet to
            // be returned and placed in its window. With that widget as context the call is
            // dropped if it is destroyed first.
            QTimer::singleShot(0, below, [&page, below, articleId, label] {
                page = HelpCenterPage::open(below, articleId, label);
                // Kept when the run closes it, for the summary at the end.
                page->setAttribute(Qt::WA_DeleteOnClose, false);
            });
            return below;
        },
        size, call.darkTheme(), call.steps,
        [&page, settled = ProbeThemeSettled()] { return page && page->isVisible() && settled(); },
        [&] {
            // Without a page the last snapshot is kept, so the final output still describes the
            // state before it went.
            if (page)
                last = helpCenterShown(*page);
        },
        [&page](const ProbeStep& step) -> std::optional<std::function<void()>> {
            // Only "op" steps are handled here; an empty answer leaves the others to the common
            // step runner.
            if (step.name != QLatin1String("op"))
                return std::nullopt;
            // Splits at the first colon only: "link:help:start" gives the member "link" and the
            // value "help:start", so targets keep their own colons.
            const QString member = step.value.section(QLatin1Char(':'), 0, 0);
            const QString value = step.value.section(QLatin1Char(':'), 1);
            if (!page)
                throw ZarnError(QStringLiteral("Das Hilfe-Center ist nicht offen."));
            if (member == QLatin1String("link"))
                return [&page, value] {
                    if (page)
                        page->followLink(value);
                };
            return [&page] {
                // Presses the real button, so a disabled or missing back button leaves the page as
                // it is.
                if (auto* back = page ? page->findChild<QAbstractButton*>(QStringLiteral("help.back")) : nullptr)
                    back->click();
            };
        });
    // Also works when no snapshot was taken: writing a key turns the null value into an object.
    last["steps"] = call.steps.size();
    return last;
}

// Picks the subcommand by its first word and passes the rest on. Without any word value(0) gives
// an empty text, which matches none of the names and ends in the error that lists them.
ordered_json help(const QStringList& arguments)
{
    const QString sub = arguments.value(0);
    if (sub == QLatin1String("articles"))
        return helpArticles();
    if (sub == QLatin1String("search"))
        return helpSearch(arguments.mid(1));
    if (sub == QLatin1String("blocks"))
        return helpBlocks(arguments.mid(1));
    if (sub == QLatin1String("check"))
        return helpCheck(arguments.mid(1));
    if (sub == QLatin1String("show"))
        return helpShow(arguments.mid(1));
    if (sub == QLatin1String("center"))
        return helpCenter(arguments.mid(1));
    throw ZarnError(
        QStringLiteral("Unbekannter Hilfebefehl „%1“: articles, search, blocks, check, show oder center.").arg(sub));
}

} // namespace

// The usage text is written by hand, so a new subcommand or option has to be added here as well as
// in the function that reads it. Only the step options come from ProbeStepCall.
QList<ZarnToolCommand> probeHelpCommands()
{
    return {
        {QStringLiteral("help"),
         QStringLiteral(
             "help articles | search <Suche> | blocks <Datei> | check [<Ordner>] | show <Artikel-id|Datei> "
             "[--theme light|dark] [--size BxH] [--shot PNG] [--zoom <Bildpfad> [--zoom-factor F] "
             "[--zoom-shot PNG]] | center [--size BxH] [--theme light|dark] [--article <Artikel-id>] [--page <Seite>] "
             "[--website <Adresse>] "
             "[--op link:<Ziel>] [--op back] ") +
             ProbeStepCall::usage(),
         QStringLiteral(
             "das Handbuch: Artikel mit Kapiteln, Suche mit Ausschnitten, Markdown-Blöcke, Prüfung der "
             "Verweise und Bilder, ein Artikel auf dem Bildschirm mit der Bildvergrösserung, das Hilfe-Center "
             "Schritt für Schritt (jeder Verweis an den Desktop erscheint als {\"opened\": …})"),
         help},
    };
}
