// The embedded 3D view on its viewer page (needs a display with GLX, such as xvfb-run with
// QT_QPA_PLATFORM=xcb) and the loopback file server over a mesh cache folder.
#include "zarn_tool.h"

#include "bim/bim_3d_view.h"
#include "core/bim/bim_3d_server.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "support/bim_page_driver.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QTimer>

namespace {

using ZarnJson::str;

ordered_json jsonOf(const QJsonValue& value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return ordered_json::parse(text.constData()).at(0);
}

// The event as printed: a snapshot's picture only by its length.
ordered_json eventLine(QJsonObject event)
{
    if (event.contains(QStringLiteral("png"))) {
        event.insert(QStringLiteral("pngBytes"), event.value(QStringLiteral("png")).toString().size());
        event.remove(QStringLiteral("png"));
    }
    return {{"event", jsonOf(event)}};
}

QSize sizeOption(const ZarnToolArgs& args)
{
    const QString text = args.option(QStringLiteral("size")).value_or(QStringLiteral("1100x800"));
    const QStringList parts = text.split(QLatin1Char('x'));
    bool w = false, h = false;
    const QSize size(parts.value(0).toInt(&w), parts.value(1).toInt(&h));
    if (parts.size() != 2 || !w || !h || size.width() < 50 || size.height() < 50 || size.width() > 8000 ||
        size.height() > 8000)
        throw ZarnError(QStringLiteral("--size braucht Breite x Höhe in Pixeln, etwa 1100x800."));
    return size;
}

QPoint pointOption(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool x = false, y = false;
    const QPoint point(parts.value(0).toInt(&x), parts.value(1).toInt(&y));
    if (parts.size() != 2 || !x || !y)
        throw ZarnError(QStringLiteral("--pick braucht x,y in Pixeln der Ansicht, etwa 400,300."));
    return point;
}

ordered_json view(const ZarnToolArgs& args)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        throw ZarnError(QStringLiteral("Die 3D-Ansicht braucht einen Bildschirm mit OpenGL, etwa "
                                       "„QT_QPA_PLATFORM=xcb xvfb-run -a zarn_probe bim3d view …“."));
    const QString folder = args.requireOption(QStringLiteral("cache"));
    const QString key = args.requireOption(QStringLiteral("key"));
    const int waitMs = args.intOption(QStringLiteral("wait-ready")).value_or(60000);
    if (waitMs <= 0)
        throw ZarnError(QStringLiteral("--wait-ready braucht Millisekunden über 0."));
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
    std::size_t printed = 0;
    const auto flush = [&] {
        for (; printed < page.eventCount(); ++printed)
            ZarnTool::printJsonLine(eventLine(page.events()[printed]));
    };
    const std::optional<QJsonObject> start = page.waitForStart(waitMs);
    flush();
    if (!start) {
        const QString error = page.view->errorText();
        throw ZarnError(error.isEmpty() ? QStringLiteral("Die 3D-Ansicht hat sich in %1 ms nicht gemeldet.").arg(waitMs)
                                        : error);
    }
    const bool ready = start->value(QStringLiteral("type")).toString() == QLatin1String("ready");
    for (const QJsonObject& command : commands) {
        page.sendAndSettle(command);
        flush();
    }
    for (const QPoint& at : picks) {
        const int index = page.evalJson(QStringLiteral("zarn.pickAt(%1, %2)").arg(at.x()).arg(at.y())).toInt(-1);
        ZarnTool::printJsonLine({{"pick", {{"x", at.x()}, {"y", at.y()}, {"index", index}}}});
    }
    if (args.flag(QStringLiteral("state")))
        ZarnTool::printJsonLine({{"state", jsonOf(page.evalJson(QStringLiteral("zarn.state()")))}});
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        const std::size_t from = page.eventCount();
        page.send(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("snapshot")},
                              {QStringLiteral("id"), QStringLiteral("shot")}});
        const std::optional<QJsonObject> answer = page.waitFor(QStringLiteral("snapshot"), 30000, from);
        flush();
        const QString png = answer ? answer->value(QStringLiteral("png")).toString() : QString();
        const QImage image =
            QImage::fromData(QByteArray::fromBase64(png.mid(png.indexOf(QLatin1Char(',')) + 1).toLatin1()), "PNG");
        if (image.isNull() || !image.save(*shot, "PNG"))
            throw ZarnError(
                QStringLiteral("Das Bild der 3D-Ansicht konnte nicht nach „%1“ geschrieben werden.").arg(*shot));
        ZarnTool::printJsonLine({{"shot", str(*shot)}, {"width", image.width()}, {"height", image.height()}});
    }
    flush();
    return {{"ready", ready}, {"events", qint64(page.eventCount())}};
}

ordered_json serve(const ZarnToolArgs& args)
{
    const QString folder = args.requireOption(QStringLiteral("cache"));
    const int seconds = args.intOption(QStringLiteral("seconds")).value_or(60);
    if (seconds < 0)
        throw ZarnError(QStringLiteral("--seconds braucht eine Zahl ab 0."));
    Bim3dView::ensureViewerFile(folder);
    Bim3dFileServer server;
    server.start(folder);
    ZarnTool::printJsonLine({{"base", str(server.base())}});
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return {{"stopped", str(server.base())}};
}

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
    if (verb == u"serve")
        return serve(ZarnToolArgs::parse(rest, {QStringLiteral("cache"), QStringLiteral("seconds")}));
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: view oder serve.").arg(verb));
}

} // namespace

QList<ZarnToolCommand> probeBim3dCommands()
{
    return {
        {QStringLiteral("bim3d"),
         QStringLiteral("bim3d view --cache <Ordner> --key <Schlüssel> [--size <B>x<H>] [--wait-ready <ms>] "
                        "[--cmd <JSON>]… [--pick <x>,<y>]… [--state] [--shot <png>] | "
                        "serve --cache <Ordner> [--seconds <N>]"),
         QStringLiteral("3D-Ansicht: die Viewer-Seite in der eingebetteten Ansicht (braucht einen Bildschirm mit "
                        "OpenGL) mit ihren Ereignissen als JSON-Zeilen, Befehle, Auswahl unter einem Punkt, Zustand "
                        "und Bild; der Dateiserver über dem Netzcache-Ordner"),
         bim3d},
    };
}
