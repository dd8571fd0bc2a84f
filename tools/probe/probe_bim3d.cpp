// The embedded 3D view on its viewer page (needs a display with GLX, such as xvfb-run with
// QT_QPA_PLATFORM=xcb) and the loopback file server over a mesh cache folder.
#include "probe_clock.h"
#include "probe_steps.h"
#include "zarn_tool.h"

#include "bim/bim_3d_view.h"
#include "bim/bim_3d_window.h"
#include "bim/ifc_3d_4d_tab.h"
#include "bim/ifc_3d_bcf.h"
#include "bim/ifc_3d_element_tab.h"
#include "bim/ifc_3d_page.h"
#include "core/bim/bim_3d_server.h"
#include "core/bim/ifc_mesh_cache.h"
#include "core/data/bim/bim_issue_repository.h"
#include "core/data/issues/project_issue_repository.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_json.h"
#include "core/ui/zarn_page_scaffold.h"
#include "core/util/zarn_error.h"
#include "help/help_center_page.h"
#include "support/bim_page_driver.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QWindow>

namespace {

using ZarnJson::str;

// Converts a Qt value to the tool's JSON by way of text. QJsonDocument accepts only an array or an
// object at the top, so the value is wrapped in an array and taken out again: the number 5 becomes
// "[5]", and at(0) gives back 5.
ordered_json jsonOf(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return ordered_json::parse(text.constData()).at(0);
}

// The event as printed: a snapshot's picture only by its length.
ordered_json eventLine(QJsonObject event)
{
    // The event is a copy, so the picture is taken out of the printed line only; view() still
    // finds it in the stored event for --shot. The number put in its place counts the characters
    // of the encoded text, not the bytes of the decoded image.
    if (event.contains(QStringLiteral("png"))) {
        event.insert(QStringLiteral("pngBytes"), event.value(QStringLiteral("png")).toString().size());
        event.remove(QStringLiteral("png"));
    }
    return {{"event", jsonOf(event)}};
}

// Reads "<width>x<height>", with 1100x800 when the option is absent. Both sides must lie between
// 50 and 8000 inclusive.
QSize sizeOption(const ZarnToolArgs& args)
{
    const QString text = args.option(QStringLiteral("size")).value_or(QStringLiteral("1100x800"));
    const QStringList parts = text.split(QLatin1Char('x'));
    bool w = false, h = false;
    const QSize size(parts.value(0).toInt(&w), parts.value(1).toInt(&h));
    // value(1) gives an empty string when the x is missing, which toInt() refuses. The count check
    // is needed for the other direction: "800x600x2" has two good numbers but three parts.
    if (parts.size() != 2 || !w || !h || size.width() < 50 || size.height() < 50 || size.width() > 8000 ||
        size.height() > 8000)
        throw ZarnError(QStringLiteral("--size braucht Breite x Höhe in Pixeln, etwa 1100x800."));
    return size;
}

// Needs exactly two whole numbers. They aren't compared with the size of the view, so "-5,10"
// passes.
QPoint pointOption(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool x = false, y = false;
    const QPoint point(parts.value(0).toInt(&x), parts.value(1).toInt(&y));
    if (parts.size() != 2 || !x || !y)
        throw ZarnError(QStringLiteral("--pick braucht x,y in Pixeln der Ansicht, etwa 400,300."));
    return point;
}

// Opens the viewer page, waits for it to report, and then works in a fixed order: commands, picks,
// state, picture. The order among several --cmd or several --pick is kept, but a pick typed before
// a command still runs after it.
ordered_json view(const ZarnToolArgs& args)
{
    // These two platforms are turned away before a page is built, with a message that names a
    // working call, instead of letting the wait run out.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        throw ZarnError(QStringLiteral("Die 3D-Ansicht braucht einen Bildschirm mit OpenGL, etwa "
                                       "„QT_QPA_PLATFORM=xcb xvfb-run -a zarn_probe bim3d view …“."));
    const QString folder = args.requireOption(QStringLiteral("cache"));
    const QString key = args.requireOption(QStringLiteral("key"));
    // This limit covers only the wait for the page's first report; the snapshot below has its own
    // limit of 30 seconds.
    const int waitMs = args.intOption(QStringLiteral("wait-ready")).value_or(60000);
    if (waitMs <= 0)
        throw ZarnError(QStringLiteral("--wait-ready braucht Millisekunden über 0."));
    // Commands and picks are all parsed before the page is opened, so a typing error is reported
    // at once and not after the model has loaded.
    std::vector<QJsonObject> commands;
    for (const QString& text : args.options(QStringLiteral("cmd"))) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (!document.isObject())
            throw ZarnError(QStringLiteral("--cmd braucht ein JSON-Objekt, etwa {\"cmd\":\"fit\"}: %1").arg(text));
        commands.push_back(document.object());
    }
    std::vector<QPoint> picks;
    for (const QString& text : args.options(QStringLiteral("pick")))
        picks.push_back(pointOption(text));

    BimPageDriver page(folder, key, sizeOption(args));
    // Counts the events already printed. flush() continues from there, so an event is printed once
    // and in order of arrival however often flush() is called. It must be called after each step
    // that can let events in, or they'd appear behind later output.
    std::size_t printed = 0;
    const auto flush = [&] {
        for (; printed < page.eventCount(); ++printed)
            ZarnTool::printJsonLine(eventLine(page.events()[printed]));
    };
    const std::optional<QJsonObject> start = page.waitForStart(waitMs);
    // Comes before the check, so whatever the page did report is printed even when the start
    // failed.
    flush();
    if (!start) {
        // The view's own error text is preferred; the message about the time limit is used only
        // when the view has none.
        const QString error = page.view->errorText();
        throw ZarnError(error.isEmpty() ? QStringLiteral("Die 3D-Ansicht hat sich in %1 ms nicht gemeldet.").arg(waitMs)
                                        : error);
    }
    // The starting event may be of another type than ready. The run then goes on all the same and
    // reports ready as false at the end.
    const bool ready = start->value(QStringLiteral("type")).toString() == QLatin1String("ready");
    for (const QJsonObject& command : commands) {
        // Waits for each command to settle before the next one is sent, so the events printed
        // after it belong to the commands so far.
        page.sendAndSettle(command);
        flush();
    }
    for (const QPoint& at : picks) {
        // An answer that isn't a number becomes -1, so a pick prints a line in either case.
        const int index = page.evalJson(QStringLiteral("zarn.pickAt(%1, %2)").arg(at.x()).arg(at.y())).toInt(-1);
        ZarnTool::printJsonLine({{"pick", {{"x", at.x()}, {"y", at.y()}, {"index", index}}}});
    }
    if (args.flag(QStringLiteral("state")))
        ZarnTool::printJsonLine({{"state", jsonOf(page.evalJson(QStringLiteral("zarn.state()")))}});
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        // Remembers how many events there were before the request. waitFor() looks only from there
        // on, so a snapshot that a --cmd asked for earlier isn't mistaken for this one.
        const std::size_t from = page.eventCount();
        page.send(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("snapshot")},
                              {QStringLiteral("id"), QStringLiteral("shot")}});
        const std::optional<QJsonObject> answer = page.waitFor(QStringLiteral("snapshot"), 30000, from);
        flush();
        // Without an answer in time the text is empty, which decodes to a null image and ends in
        // the error below.
        const QString png = answer ? answer->value(QStringLiteral("png")).toString() : QString();
        // Takes the part after the first comma, which drops the head of a data URL. Without a
        // comma indexOf() gives -1 and mid(0) keeps the whole text.
        const QImage image =
            QImage::fromData(QByteArray::fromBase64(png.mid(png.indexOf(QLatin1Char(',')) + 1).toLatin1()), "PNG");
        if (image.isNull() || !image.save(*shot, "PNG"))
            throw ZarnError(
                QStringLiteral("Das Bild der 3D-Ansicht konnte nicht nach „%1“ geschrieben werden.").arg(*shot));
        ZarnTool::printJsonLine({{"shot", str(*shot)}, {"width", image.width()}, {"height", image.height()}});
    }
    // Prints what arrived during the picks or the state query, so that the count returned below
    // matches the lines printed.
    flush();
    return {{"ready", ready}, {"events", qint64(page.eventCount())}};
}

// Runs the file server over the folder for a set time, 60 seconds by default, and prints its
// address first so that a caller can connect while it runs. With --socket the traffic of the
// WebSocket is printed line by line as well.
ordered_json serve(const ZarnToolArgs& args)
{
    const QString folder = args.requireOption(QStringLiteral("cache"));
    const int seconds = args.intOption(QStringLiteral("seconds")).value_or(60);
    // Zero is allowed: the server starts, prints its address and stops as soon as the event loop
    // handles the timer.
    if (seconds < 0)
        throw ZarnError(QStringLiteral("--seconds braucht eine Zahl ab 0."));
    // Done before the server starts, so that the viewer page is in the folder by the time a client
    // can ask for it.
    Bim3dView::ensureViewerFile(folder);
    Bim3dFileServer server;
    // The signals are connected before start(), so a client that connects early is reported too.
    if (args.flag(QStringLiteral("socket"))) {
        QObject::connect(&server, &Bim3dFileServer::socketConnected, [] {
            ZarnTool::printJsonLine({{"socket", "connected"}});
        });
        QObject::connect(&server, &Bim3dFileServer::socketGone, [] { ZarnTool::printJsonLine({{"socket", "gone"}}); });
        QObject::connect(&server, &Bim3dFileServer::socketMessage, [](const QJsonObject& message) {
            ZarnTool::printJsonLine({{"message", jsonOf(message)}});
        });
    }
    server.start(folder);
    // The socket address is the base with "ws" appended and no separator added, so it relies on
    // how base() ends.
    ZarnTool::printJsonLine({{"base", str(server.base())}, {"socket", str(server.base() + QStringLiteral("ws"))}});
    // The loop keeps this function, and with it the local server object, alive until the timer
    // ends it. Without a running loop the timer wouldn't fire.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return {{"stopped", str(server.base())}};
}

// ---- The 3D workspace page in a window, step by step ----

const QStringList openOptions = {QStringLiteral("ifc"),         QStringLiteral("cache"), QStringLiteral("project"),
                                 QStringLiteral("model"),       QStringLiteral("name"),  QStringLiteral("select"),
                                 QStringLiteral("select-many"), QStringLiteral("theme"), QStringLiteral("now")};
// The operations that belong to this page. Each has its own branch in the step callback of
// openPage(). Those with an argument carry it after the first colon, and checkOpenSteps() checks
// it for event, createIssue and exportBcf.
const QStringList openOps = {QStringLiteral("ifc3d.reload"),       QStringLiteral("ifc3d.event"),
                             QStringLiteral("ifc3d.createIssue"),  QStringLiteral("ifc3d.attach"),
                             QStringLiteral("ifc3d.importBcf"),    QStringLiteral("ifc3d.exportBcf"),
                             QStringLiteral("ifc3d.muteSnapshots")};

// Gives nothing for broken JSON and also for valid JSON that isn't an object, such as an array.
// openPage() dereferences the result without testing it and relies on checkOpenSteps() having
// called this on the same text.
std::optional<QJsonObject> jsonObjectOf(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// "x,y" in pixels of the view, or "center".
std::optional<QPointF> viewPointOf(const QString& text)
{
    // The pair -1,-1 is a marker for the centre, handed on to gestureScript() and not worked out
    // here. Typing "-1,-1" therefore means the same as "center".
    if (text == u"center")
        return QPointF(-1, -1);
    const QStringList parts = text.split(QLatin1Char(','));
    bool x = false, y = false;
    const QPointF point(parts.value(0).toDouble(&x), parts.value(1).toDouble(&y));
    if (parts.size() != 2 || !x || !y)
        return std::nullopt;
    return point;
}

// Checks the steps' values before a window exists, so a mistake in the last step is reported
// before the first one runs. The step callback in openPage() builds on this and dereferences the
// parsed values directly; a looser check here must be matched there.
void checkOpenSteps(const QList<ProbeStep>& steps)
{
    for (const ProbeStep& step : steps) {
        // Builds the error but doesn't throw it, so each case below shows its own throw.
        const auto bad = [&](const QString& expected) {
            return ZarnError(QStringLiteral("--%1 erwartet %2, nicht „%3“.").arg(step.name, expected, step.value));
        };
        // toInt() gives 0 for text that isn't a number, so this refuses "abc" as well as 0 and
        // negative values.
        if (step.name == u"wait-ready" && step.value.toInt() <= 0)
            throw bad(QStringLiteral("Millisekunden über 0"));
        if (step.name == u"view-cmd" && !jsonObjectOf(step.value))
            throw bad(QStringLiteral("ein JSON-Objekt wie {\"cmd\":\"fit\"}"));
        if (step.name == u"click-view" && !viewPointOf(step.value))
            throw bad(QStringLiteral("„x,y“ oder „center“"));
        if (step.name == u"drag-view") {
            const QStringList ends = step.value.split(QLatin1Char(':'));
            // Only the second end may be "center": "10,10:center" passes, "center:10,10" doesn't.
            if (ends.size() != 2 || !viewPointOf(ends[0]) || !viewPointOf(ends[1]) || ends[0] == u"center")
                throw bad(QStringLiteral("„x1,y1:x2,y2“"));
        }
        if (step.name == u"slide") {
            // Splits at the first equals sign, so in "bim4d.slider=12" the value is "12". The word
            // "max" is the only value accepted that isn't a number.
            const QString value = step.value.section(QLatin1Char('='), 1);
            bool number = false;
            value.toDouble(&number);
            if (!step.value.contains(QLatin1Char('=')) || (!number && value != u"max"))
                throw bad(QStringLiteral("„Schlüssel=Wert“ oder „Schlüssel=max“"));
        }
        // Takes everything after the first colon, so the colons inside the JSON stay:
        // ifc3d.event:{"type":"ready"} leaves {"type":"ready"}.
        if (step.name == u"op" && step.value.startsWith(QLatin1String("ifc3d.event")) &&
            !jsonObjectOf(step.value.section(QLatin1Char(':'), 1)))
            throw bad(QStringLiteral("„ifc3d.event:{…}“ mit einem JSON-Objekt"));
        // The export has no default, so the bare operation is refused along with unknown endings.
        // The step callback can then test for ":open" alone and treat the rest as all.
        if (step.name == u"op" && step.value.startsWith(QLatin1String("ifc3d.exportBcf")) &&
            step.value != u"ifc3d.exportBcf:open" && step.value != u"ifc3d.exportBcf:all")
            throw bad(QStringLiteral("„ifc3d.exportBcf:open“ oder „ifc3d.exportBcf:all“"));
        // The GUID is only checked for being present after trimming; whether the model has such an
        // element isn't known yet.
        if (step.name == u"op" && step.value.startsWith(QLatin1String("ifc3d.createIssue")) &&
            step.value.section(QLatin1Char(':'), 1).trimmed().isEmpty())
            throw bad(QStringLiteral("„ifc3d.createIssue:<GUID>“ mit der GUID eines Bauteils"));
    }
}

// The issues at elements of the page's model, with what the dialog gave them.
ordered_json modelIssues(const Ifc3dPageArgs& args)
{
    ordered_json issues = ordered_json::array();
    // The page can be opened without --project or --model; there is then nothing to look up, and
    // the list stays empty.
    if (args.projectId.isEmpty() || args.modelId.isEmpty())
        return issues;
    ZarnDatabase& database = ZarnDatabase::instance();
    for (const BimElementIssue& listed : BimIssueRepository(database).issuesOfModel(args.projectId, args.modelId)) {
        ordered_json entry = {
            {"displayId", str(listed.displayId)}, {"title", str(listed.title)}, {"guid", str(listed.guid)}};
        // When the full issue isn't found, the entry is still listed, with display id, title and
        // guid only.
        if (const std::optional<ProjectIssue> issue =
                ProjectIssueRepository(database).get(args.projectId, listed.issueId)) {
            entry["trade"] = str(issue->trade);
            entry["company"] = str(issue->company());
            entry["priority"] = str(name(issue->priority));
            entry["createdAt"] = str(issue->createdAt.toLocal().toIso8601());
            entry["dueAt"] = issue->dueAt ? ordered_json(str(issue->dueAt->toLocal().toIso8601())) : ordered_json();
            entry["createdBy"] = str(issue->createdBy);
            entry["location"] =
                issue->locations.isEmpty() ? ordered_json() : ordered_json(str(issue->locations.first().label));
            entry["payload"] = issue->payload;
        }
        issues.push_back(entry);
    }
    return issues;
}

// Gives each row as a two-item array [label, value] and not as an object key, so that rows with
// the same label both survive.
ordered_json tabRowsJson(const QList<Ifc3dTabRow>& rows)
{
    ordered_json list = ordered_json::array();
    for (const Ifc3dTabRow& row : rows)
        list.push_back({str(row.label), str(row.value)});
    return list;
}

// What the tab "Bauteil" shows.
ordered_json elementTabJson(QWidget* window)
{
    // There are three answers: null when the window or the tab doesn't exist, a hint when no
    // element is selected, and the full content otherwise. The content is taken from the tab
    // itself, so it's what the tab was last given, not a fresh calculation from the model.
    const auto* tab = window ? window->findChild<Ifc3dElementTab*>() : nullptr;
    if (!tab)
        return nullptr;
    const Ifc3dElementTabContent& c = tab->content();
    if (c.guid.isEmpty())
        return {{"hint", "Bauteil im Modell anklicken."}};
    ordered_json targets = ordered_json::array();
    for (const QString& guid : c.room.targets)
        targets.push_back(str(guid));
    ordered_json issues = ordered_json::array();
    for (const Ifc3dIssueLine& issue : c.issues)
        issues.push_back({{"displayId", str(issue.displayId)}, {"title", str(issue.title)}, {"done", issue.done}});
    // "properties" is null when the tab holds none at all, which is different from an empty list
    // of rows.
    return {{"guid", str(c.guid)},
            {"name", str(c.name)},
            {"rows", tabRowsJson(c.rows)},
            {"room",
             {{"value", str(c.room.value)},
              {"button", str(c.room.button)},
              {"unlink", c.room.linked},
              {"targets", targets}}},
            {"issues", issues},
            {"quantities", tabRowsJson(c.quantities)},
            {"properties", c.properties ? tabRowsJson(*c.properties) : ordered_json()}};
}

// The log's lines of the BCF actions.
ordered_json bcfLog()
{
    ordered_json lines = ordered_json::array();
    // Without a log the answer is an empty list. Only the lines that tail() returns are searched,
    // and the match includes the space before BCF, so the letters inside a longer word don't
    // count.
    if (const ErrorLog* log = ErrorLog::current())
        for (const QString& line : log->tail())
            if (line.contains(QLatin1String(" BCF")))
                lines.push_back(str(line));
    return lines;
}

// What the tab "Termine" shows.
ordered_json scheduleTabJson(Ifc3dPageState& state, QWidget* window)
{
    // As in elementTabJson(), a missing window or tab gives null, and a tab without tasks gives
    // only its hint.
    const auto* tab = window ? window->findChild<Ifc3d4dTab*>() : nullptr;
    if (!tab)
        return nullptr;
    const Ifc3d4dState& d = Ifc3d4dLinks::of(state).data();
    if (d.tasks.isEmpty())
        return {{"hint", str(Ifc3d4dRules::emptyHint())}};
    // Looks a label up by object name and reads its text, so the output shows what is displayed. A
    // label that isn't there gives null, which tells it apart from one with empty text.
    const auto textOf = [tab](const QString& name) -> ordered_json {
        const auto* label = tab->findChild<QLabel*>(name);
        return label ? ordered_json(str(label->text())) : ordered_json();
    };
    const auto* slider = tab->findChild<QSlider*>(QStringLiteral("bim4d.slider"));
    ordered_json legend = ordered_json::array();
    // One entry for each state, in the order of all(), so an entry is identified by its position.
    // The label's name is put together from a fixed prefix and the state's name.
    for (Bim4dState each : Bim4dStateText::all())
        legend.push_back(textOf(QStringLiteral("bim4d.count.") + Bim4dStateText::name(each)));
    ordered_json rows = ordered_json::array();
    for (const Ifc3d4dRow& row : tab->rows()) {
        ordered_json entry = {{"code", str(row.code)},
                              {"label", str(row.label)},
                              {"color", str(row.color)},
                              {"count", str(row.count)},
                              {"line", str(row.subline)}};
        // The key "open" exists only for a row that is expanded, so its presence tells that state
        // as well.
        if (row.open)
            entry["open"] = {{"link", str(row.linkText)}, {"canLink", row.canLink}, {"canUnlink", row.canUnlink}};
        rows.push_back(entry);
    }
    return {{"day", textOf(QStringLiteral("bim4d.day"))},
            {"range", textOf(QStringLiteral("bim4d.range"))},
            {"slider", slider ? ordered_json({slider->value(), slider->maximum()}) : ordered_json()},
            {"paint", d.paint},
            {"legend", legend},
            {"countLine", textOf(QStringLiteral("bim4d.countLine"))},
            {"tasks", rows}};
}

// Collects the page's state and visible texts into one object. Values come from the page state
// where it holds them, label texts from the window's widgets, and issues from the database. Each
// part copes with a null window, which is possible once the scaffold is gone.
ordered_json pageSummary(Ifc3dPageState& s, QWidget* window)
{
    ordered_json storeys = ordered_json::array();
    // The entry for all storeys is added only when the model has storeys; otherwise the list stays
    // empty.
    if (!s.model().storeys.isEmpty()) {
        storeys.push_back("Alle Geschosse");
        for (const QJsonObject& storey : s.model().storeys)
            storeys.push_back(str(Ifc3dPageState::storeyLabel(storey)));
    }
    ordered_json selection = ordered_json::array();
    for (const QString& guid : s.selection())
        selection.push_back(str(guid));
    const auto textOf = [window](const QString& name) -> ordered_json {
        // A label is missing from the window in some states of the page, so null here means not
        // shown and isn't an error.
        const auto* label = window ? window->findChild<QLabel*>(name) : nullptr;
        return label ? ordered_json(str(label->text())) : ordered_json();
    };
    return {{"title", textOf(QStringLiteral("ifc3d.title"))},
            {"subtitle", textOf(QStringLiteral("ifc3d.subtitle"))},
            {"storeys", storeys},
            {"ready", s.ready()},
            {"meshKey", s.meshKey() ? ordered_json(str(*s.meshKey())) : ordered_json()},
            {"measureMode", str(s.measureMode())},
            {"measureValue", textOf(QStringLiteral("ifc3d.measure.value"))},
            {"clipLabel", textOf(QStringLiteral("ifc3d.clip.label"))},
            {"rooms", textOf(QStringLiteral("ifc3d.rooms"))},
            {"autoRooms", window && window->findChild<QWidget*>(QStringLiteral("ifc3d.autoRooms")) != nullptr},
            {"roomLinks", textOf(QStringLiteral("ifc3d.roomLinks"))},
            {"selection", selection},
            {"element", elementTabJson(window)},
            {"issues", modelIssues(s.args())},
            {"quantities", jsonOf(s.quantitiesSummary())},
            {"busy", s.busy()},
            {"bcfLog", bcfLog()},
            {"schedule", scheduleTabJson(s, window)},
            {"error", s.errorText().isEmpty() ? ordered_json() : ordered_json(str(s.errorText()))}};
}

// Opens the 3D page of an IFC file in a window and plays the steps in the order given, printing
// messages and events as they happen. Options and steps are checked first, then the state and its
// listeners are set up, and only then does probeRunOnWindow() build the page. The summary it
// returns is taken from the page while that call runs.
ordered_json openPage(const QStringList& arguments)
{
    QStringList words = arguments;
    // Takes a leading size out of `words`, so it has to run before the remaining words are parsed.
    const QSize size = ProbeStepCall::takeLeadingSize(words, openOptions, QSize(1024, 700));
    const ProbeStepCall call = ProbeStepCall::parse(words, openOptions, openOps);
    checkOpenSteps(call.steps);
    const QString ifc = call.option(QStringLiteral("ifc")).value_or(QString());
    if (ifc.isEmpty())
        throw ZarnError(QStringLiteral("Bitte mit --ifc angeben, welches IFC-Modell sich öffnen soll."));
    // isFile() also refuses a folder, which a plain test for existence would let through.
    if (!QFileInfo(ifc).isFile())
        throw ZarnError(QStringLiteral("Die IFC-Datei „%1“ gibt es nicht.").arg(ifc));
    const bool dark = call.darkTheme();
    // Kept in a variable until the function returns, because the override ends with this object.
    // It's made before the state and the page, so these are already built under the given time.
    const std::unique_ptr<ZarnClock::Override> clock = fixedClock(call.option(QStringLiteral("now")));
    Ifc3dPageArgs args;
    // Made absolute, so the path no longer depends on the working directory.
    args.ifcPath = QFileInfo(ifc).absoluteFilePath();
    args.cacheFolder = call.option(QStringLiteral("cache")).value_or(IfcMeshCache::defaultFolder());
    args.projectId = call.option(QStringLiteral("project")).value_or(QString());
    args.modelId = call.option(QStringLiteral("model")).value_or(QString());
    args.modelName = call.option(QStringLiteral("name")).value_or(QFileInfo(ifc).completeBaseName());
    args.selectGuid = call.option(QStringLiteral("select")).value_or(QString());
    // Empty parts are skipped, so "a,,b" selects two elements and a trailing comma does no harm.
    if (const std::optional<QString> many = call.option(QStringLiteral("select-many")))
        args.selectGuids = many->split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Starts a log only when the process has none yet; bcfLog() needs one to find the lines of the
    // BCF actions.
    if (!ErrorLog::current())
        ErrorLog::initWindow(ZarnDatabase::instance().dataDirectory());

    // Shared, because the page's factory, the ready test and the actions of the steps each hold
    // the state.
    auto state = std::make_shared<Ifc3dPageState>(args);
    // The first pair counts the ready and error events received, the second how many of them a
    // wait-ready has used up. After one ready the counts are 1 and 0, so the first wait-ready
    // passes and sets the second to 1; the next one then waits until a reload brings the count to
    // 2.
    int readies = 0, errors = 0, takenReadies = 0, takenErrors = 0;
    QObject::connect(state.get(), &Ifc3dPageState::sending, state.get(), [](const QJsonObject& message) {
        ZarnTool::printJsonLine({{"sent", jsonOf(message)}});
    });
    // Connected before the page is built, so the first ready isn't missed. The slot refers to the
    // counters above by reference, so it may run only while this function does.
    QObject::connect(state.get(), &Ifc3dPageState::received, state.get(), [&](const QJsonObject& event) {
        const QString type = event.value(QStringLiteral("type")).toString();
        readies += type == u"ready";
        errors += type == u"error";
        ZarnTool::printJsonLine(eventLine(event));
    });
    // The page takes this window at its first detach; what it starts is logged.
    auto* window = new Bim3dExternalWindow(args.cacheFolder, state.get());
    QObject::connect(window, &Bim3dExternalWindow::launched, window,
                     [](const QString& program, const QStringList& arguments) {
                         ordered_json list = ordered_json::array();
                         for (const QString& argument : arguments)
                             list.push_back(str(argument));
                         ZarnTool::printJsonLine({{"window", {{"program", str(program)}, {"args", list}}}});
                     });
    // The pointer clears itself when the scaffold is destroyed, so later steps and the summary see
    // null and not a dead widget.
    QPointer<ZarnPageScaffold> scaffold;
    // Looks the page up anew on each call, because it isn't there until the scaffold has made it.
    // The result is null before that, and for a page of another type.
    const auto page = [&scaffold]() -> Ifc3dPage* {
        return scaffold ? qobject_cast<Ifc3dPage*>(scaffold->page()) : nullptr;
    };
    // Stands in for the program around the page: what the page asks of it is printed as a JSON
    // line. Closing is only reported and doesn't end the run.
    Ifc3dPageHost host;
    host.close = [] { ZarnTool::printJsonLine({{"closed", true}}); };
    host.snack = [](const QString& text) { ZarnTool::printJsonLine({{"snack", str(text)}}); };
    host.snackFor = [](const QString& text, int milliseconds) {
        ZarnTool::printJsonLine({{"snack", str(text)}, {"ms", milliseconds}});
    };
    // The function behind the action is dropped, so the label is printed but the action never runs
    // from here.
    host.actionSnack = [](const QString& text, const QString& label, const std::function<void()>&) {
        ZarnTool::printJsonLine({{"snack", str(text)}, {"action", str(label)}});
    };
    // The one callback that does more than print: it opens the help page too, so steps can work
    // with it.
    host.openHelp = [](QWidget* over, const QString& article, const QString& label) {
        ZarnTool::printJsonLine({{"help", str(article)}, {"label", str(label)}});
        HelpCenterPage::open(over, article, label);
    };
    ordered_json last;
    // The arguments are, in order: the factory of the window, its size, theme and steps, the test
    // for being ready to begin, the summary, and the page's own steps. The lambdas use locals by
    // reference, which works because the results are used after this call has returned.
    probeRunOnWindow(
        [&] {
            scaffold = new ZarnPageScaffold([state, host]() -> QWidget* { return new Ifc3dPage(state, host); });
            return scaffold.data();
        },
        size, dark, call.steps,
        [state, settled = ProbeThemeSettled()] {
            // Either a mesh key or an error text is enough, so a model that fails to load lets the
            // steps begin as well instead of waiting without end.
            return (state->meshKey() || !state->errorText().isEmpty()) && settled();
        },
        [&] { last = pageSummary(*state, scaffold ? scaffold->window() : nullptr); },
        [&](const ProbeStep& step) -> std::optional<std::function<void()>> {
            // Returns the action to run, or nothing when the step can't run yet. A step or
            // operation without a branch here also ends in nothing.
            const QString& name = step.name;
            const QString& value = step.value;
            if (name == u"wait-ready") {
                // An error ends the wait as well as a ready, so a failed load doesn't hold up the
                // steps behind it.
                if (readies <= takenReadies && errors <= takenErrors)
                    return std::nullopt;
                // Both counters are brought up to date only when the step runs. Several events
                // that came before it are used up together, so the next wait-ready needs a new
                // one.
                return [&] {
                    takenReadies = readies;
                    takenErrors = errors;
                };
            }
            if (name == u"shot") {
                // From the screen: the viewer draws with OpenGL, which a widget's own picture leaves out.
                QWidget* window = scaffold ? scaffold->window() : nullptr;
                // Without a native window handle there is no screen to grab from, so the step
                // waits.
                if (!window || !window->windowHandle())
                    return std::nullopt;
                // Window and page are held as weak pointers in this and the later actions, because
                // they may be destroyed between this check and the run.
                return [window = QPointer<QWidget>(window), value] {
                    if (!window)
                        return;
                    const QPixmap picture = window->windowHandle()->screen()->grabWindow(window->winId());
                    if (picture.isNull() || !picture.save(value, "PNG"))
                        throw ZarnError(
                            QStringLiteral("Das Bild konnte nicht nach „%1“ geschrieben werden.").arg(value));
                    ZarnTool::printJsonLine(
                        {{"shot", str(value)}, {"width", picture.width()}, {"height", picture.height()}});
                };
            }
            if (name == u"view-cmd")
                return [state, message = *jsonObjectOf(value)] { state->send(message); };
            // Gives the event to the state as though the viewer page had sent it, so reactions can
            // be tried without the page raising it.
            if (name == u"op" && value.startsWith(QLatin1String("ifc3d.event")))
                return [state, event = *jsonObjectOf(value.section(QLatin1Char(':'), 1))] { state->onMessage(event); };
            if (name == u"op" && value.startsWith(QLatin1String("ifc3d.createIssue"))) {
                // Once the model's elements are read.
                Ifc3dPage* shown = page();
                // A mesh key shows that the model's data is there; before that the GUID has
                // nothing to refer to.
                if (!shown || !state->meshKey())
                    return std::nullopt;
                return [shown = QPointer<Ifc3dPage>(shown), guid = value.section(QLatin1Char(':'), 1).trimmed()] {
                    if (shown)
                        shown->createIssue(guid);
                };
            }
            if (name == u"op" && value == u"ifc3d.muteSnapshots")
                return [state] { state->setSnapshotsMuted(true); };
            if (name == u"op" && value.startsWith(QLatin1String("ifc3d.importBcf"))) {
                // Once the model's elements are read and an action before has ended.
                if (!page() || !state->meshKey() || state->busy())
                    return std::nullopt;
                // Everything after the first colon is the file, so a path with further colons
                // stays whole. Without a colon or with a blank name the file dialog isn't answered
                // in advance.
                const qsizetype colon = value.indexOf(QLatin1Char(':'));
                return [state, file = colon < 0 ? QString() : value.mid(colon + 1).trimmed()] {
                    // Has to come before importBcf(), so that the answer is in place when the
                    // import asks for a file.
                    if (!file.isEmpty())
                        ProbeFileDialogs::answerNext(file);
                    Ifc3dBcf::of(*state).importBcf();
                };
            }
            if (name == u"op" && value.startsWith(QLatin1String("ifc3d.exportBcf"))) {
                // Waits for the viewer to be ready, where the import needs only the mesh key, and
                // for an earlier action to end.
                if (!page() || !state->ready() || state->busy())
                    return std::nullopt;
                return [state, openOnly = value.endsWith(QLatin1String(":open"))] {
                    Ifc3dBcf::of(*state).exportBcf(openOnly);
                };
            }
            if (name == u"op" && value == u"ifc3d.attach") {
                Ifc3dPage* shown = page();
                if (!shown)
                    return std::nullopt;
                return [shown = QPointer<Ifc3dPage>(shown)] {
                    if (shown)
                        shown->attach();
                };
            }
            if (name == u"slide") {
                // The part before the equals sign is the slider's object name. A slider that
                // exists but is hidden, for example on a tab that isn't in front, makes the step
                // wait until it's shown.
                QSlider* slider =
                    scaffold ? scaffold->findChild<QSlider*>(value.section(QLatin1Char('='), 0, 0)) : nullptr;
                if (!slider || !slider->isVisibleTo(scaffold->window()))
                    return std::nullopt;
                return [slider = QPointer<QSlider>(slider), to = value.section(QLatin1Char('='), 1)] {
                    // "1.5" becomes 150 for the section slider, while "12" stays 12 for one whose
                    // name begins with bim4d. Rounding matters, since a product just under a whole
                    // number would otherwise lose a centimetre. setValue() limits the result to
                    // the slider's range.
                    if (slider)
                        // The section slider moves in centimetres, the key day's in days.
                        slider->setValue(to == u"max" ? slider->maximum()
                                         : slider->objectName().startsWith(u"bim4d.")
                                             ? to.toInt()
                                             : int(std::lround(to.toDouble() * 100)));
                };
            }
            const bool gesture = name == u"click-view" || name == u"drag-view";
            // From here only the two gestures and the reload remain; they share the need for a
            // loaded viewer page.
            if (!gesture && !(name == u"op" && value == u"ifc3d.reload"))
                return std::nullopt;
            Ifc3dPage* shown = page();
            Bim3dView* view = shown ? shown->view() : nullptr;
            if (!view || !view->isPageLoaded())
                return std::nullopt;
            // Reloads the page inside the view while the page state stays. A wait-ready placed
            // after it can then wait for the ready of the reloaded page.
            if (!gesture)
                return [view = QPointer<Bim3dView>(view)] {
                    if (view)
                        view->runScript(QStringLiteral("location.reload()"));
                };
            // A click has one end and a drag two. For a click both points are the same, so one
            // script serves both kinds.
            const QStringList ends = value.split(QLatin1Char(':'));
            const QPointF from = *viewPointOf(ends[0]);
            const QPointF to = ends.size() > 1 ? *viewPointOf(ends[1]) : from;
            return [view = QPointer<Bim3dView>(view), script = BimPageDriver::gestureScript(from, to)] {
                if (!view)
                    return;
                // The focus is set before the gesture runs. When the view names a focus proxy,
                // that widget is the one that receives input, so it's given the focus directly.
                view->setFocus();
                if (QWidget* proxy = view->focusProxy())
                    proxy->setFocus();
                view->runScript(script);
            };
        });
    // Added after the run, since the summary assigns `last` as a whole and would drop a key set
    // earlier.
    last["steps"] = call.steps.size();
    return last;
}

// For `view` and `serve` the first list names the options with a value and the second the plain
// flags. `open` gets its words unparsed, because its steps must keep the order in which they were
// typed.
ordered_json bim3d(const QStringList& words)
{
    const QString verb = words.value(0);
    const QStringList rest = words.mid(1);
    if (verb == u"view")
        return view(ZarnToolArgs::parse(rest,
                                        {QStringLiteral("cache"), QStringLiteral("key"), QStringLiteral("size"),
                                         QStringLiteral("wait-ready"), QStringLiteral("cmd"), QStringLiteral("pick"),
                                         QStringLiteral("shot")},
                                        {QStringLiteral("state")}));
    if (verb == u"open")
        return openPage(rest);
    if (verb == u"serve")
        return serve(ZarnToolArgs::parse(rest, {QStringLiteral("cache"), QStringLiteral("seconds")},
                                         {QStringLiteral("socket")}));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: view, open oder serve.").arg(verb));
}

} // namespace

// The usage text is put together when the command list is built: the general steps come from
// ProbeStepCall::usage(), so only the page's own options and operations are kept by hand here.
// They have to match openOptions, openOps and the lists in bim3d().
QList<ZarnToolCommand> probeBim3dCommands()
{
    return {
        {QStringLiteral("bim3d"),
         QStringLiteral(
             "bim3d view --cache <Ordner> --key <Schlüssel> [--size <B>x<H>] [--wait-ready <ms>] "
             "[--cmd <JSON>]… [--pick <x>,<y>]… [--state] [--shot <png>] | "
             "open --ifc <Datei> [--cache <Ordner>] [--project <id>] [--model <id>] [--name <Name>] "
             "[--select <GUID>] [--select-many <GUID>,…] [--now <Zeit>] [--size <B>x<H>] [--theme light|dark] "
             "[--wait-ready <ms>] [--view-cmd <JSON>] [--click-view <x>,<y>|center] "
             "[--drag-view <x1>,<y1>:<x2>,<y2>] [--slide <Schlüssel>=<Wert>|max] "
             "[--op ifc3d.reload|ifc3d.event:<JSON>|ifc3d.createIssue:<GUID>|ifc3d.attach|"
             "ifc3d.importBcf[:<Datei>]|ifc3d.exportBcf:open|all|ifc3d.muteSnapshots] ") +
             ProbeStepCall::usage() + QStringLiteral(" | serve --cache <Ordner> [--seconds <N>] [--socket]"),
         QStringLiteral("3D-Ansicht: die Viewer-Seite in der eingebetteten Ansicht (braucht einen Bildschirm mit "
                        "OpenGL) mit ihren Ereignissen als JSON-Zeilen, Befehle, Auswahl unter einem Punkt, Zustand "
                        "und Bild; die 3D-Arbeitsseite eines IFC-Modells Schritt für Schritt, mit jedem Befehl an "
                        "die Ansicht ({\"sent\":…}), jedem Ereignis ({\"event\":…}) und dem gestarteten 3D-Fenster "
                        "({\"window\":…}); der Dateiserver über dem Netzcache-Ordner, mit --socket auch jede "
                        "Nachricht seines WebSockets"),
         bim3d},
    };
}
