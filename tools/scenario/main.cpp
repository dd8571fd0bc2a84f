// zarn_scenario <Ordner> [--daten <daten.json>]: writes the training scenario's files (plans, model,
// LVs, offers, pictures), the data file and the resource list schulung.qrc into the folder. Run
// by the build; never shipped.
#include "scenario_files.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/durable_file.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHashFunctions>
#include <cstdio>

namespace {

// Leaves a file alone when it already holds exactly these bytes, so its time stamp stays and build
// steps that depend on it need not run again. Missing parent folders are created first; a failed
// write becomes a ZarnError.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return;
    // The read handle has to go before the file is replaced, since Windows can refuse to replace a
    // file that is still open.
    old.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!ZarnPlatform::writeFileAtomically(path, bytes, &error))
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(path, error));
}

int run(const QStringList& args)
{
    QString folder;
    QString dataFile = QStringLiteral(ZARN_SCENARIO_DATA);
    for (int i = 1; i < args.size(); ++i) {
        // The value is taken only if one follows: a trailing --daten falls through to the usage
        // error, as do a second folder and an unknown option.
        if (args[i] == u"--daten" && i + 1 < args.size())
            dataFile = args[++i];
        else if (folder.isEmpty() && !args[i].startsWith(u"--"))
            folder = args[i];
        else
            throw ZarnError(QStringLiteral("Aufruf: zarn_scenario <Ordner> [--daten <daten.json>]"));
    }
    if (folder.isEmpty())
        throw ZarnError(QStringLiteral("Aufruf: zarn_scenario <Ordner> [--daten <daten.json>]"));
    QFile source(dataFile);
    if (!source.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Szenariodatei „%1“ ist nicht lesbar.").arg(dataFile));
    const QByteArray raw = source.readAll();
    const ordered_json data = ZarnJson::parse(raw);
    const QDir dir(folder);
    QStringList names{QStringLiteral("daten.json")};
    // The data file is copied byte for byte, not written back from the parsed JSON, so its
    // formatting survives.
    writeFile(dir.filePath(names.first()), raw);
    for (const auto& [name, bytes] : ScenarioFiles::all(data)) {
        writeFile(dir.filePath(name), bytes);
        names.append(name);
    }
    QByteArray qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/schulung/skiverleih\">\n";
    for (const QString& name : names)
        qrc += "    <file>" + name.toUtf8() + "</file>\n";
    qrc += "</qresource>\n</RCC>\n";
    // Written last, so an error on the way leaves no new list naming files that were not written.
    // The names stay relative because rcc resolves them against the folder of the .qrc file.
    writeFile(dir.filePath(QStringLiteral("schulung.qrc")), qrc);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The fonts' subsets are built through hash tables: a fixed seed keeps their order.
    QHashSeed::setDeterministicGlobalSeed();
    // Drawing needs fonts but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception&) {
        std::fprintf(stderr, "%s\n", ErrorLog::describe(std::current_exception()).toUtf8().constData());
        return 1;
    }
}
