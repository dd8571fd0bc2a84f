/*
 * Turns the scenario file daten.json into a training project in two stages. prepareWorkspace
 * writes the plans, model, tenders and photos below the data folder and returns records that point
 * at them; seed takes these parts and fills the stores through the commercial and site seeds. Text
 * assets have their names replaced while loading, so what is parsed or written later already
 * carries the replaced names. Scenario days move by one cached offset that date() only reads, so
 * both stages set it before they use a day. Callers get a seeder from create(), which needs a
 * factory set beforehand, for instance by installBundled.
 */
#include "core/training/training_project_seeder.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/platform/data_folder.h"
#include "core/platform/durable_file.h"
#include "core/training/training_scenario_values.h"
#include "core/training/training_seed_commercial.h"
#include "core/training/training_seed_site.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_decimal.h"
#include "core/util/zarn_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QStringDecoder>
#include <cmath>

namespace {

using TrainingScenarioValues::list;
using TrainingScenarioValues::need;
using TrainingScenarioValues::numberAt;
using TrainingScenarioValues::text;
using ZarnJson::Mode;

// One slot for the whole process, empty until setFactory fills it. It is returned by reference so
// that setFactory can assign to it.
TrainingProjectSeeder::Factory& factory()
{
    static TrainingProjectSeeder::Factory made;
    return made;
}

// Tries the first ten characters as an ISO day, so "2026-10-31T08:00" gives 31 October without its
// time being looked at. Only when that fails is the full text read as a date-time; if both fail,
// the scenario is rejected.
QDate parseDay(const QString& value)
{
    QDate day = QDate::fromString(value.left(10), Qt::ISODate);
    if (!day.isValid())
        day = QDateTime::fromString(value, Qt::ISODate).date();
    if (!day.isValid())
        throw ZarnError(QStringLiteral("Ungültiges Datum im Schulungsszenario: „%1“.").arg(value));
    return day;
}

// Decides which assets _loadAsset checks as UTF-8 and runs through the name table. Others, such as
// pictures, must keep their exact bytes. The lower-cased copy makes ".IFC" count as well.
bool isTextAsset(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(u".json") || lower.endsWith(u".onlv") || lower.endsWith(u".ifc");
}

// The document folders of the training project by key.
QString documentFolder(const QString& key)
{
    static const QMap<QString, QString> folders{{QStringLiteral("02:1"), QStringLiteral("02 Modell")},
                                                {QStringLiteral("04:1"), QStringLiteral("04 Leistungsverzeichnisse")},
                                                {QStringLiteral("06:1"), QStringLiteral("06 Fotos")}};
    const auto it = folders.constFind(key);
    // A key outside the table throws instead of creating a folder on disk that no document folder
    // key stands for.
    if (it == folders.constEnd())
        throw ZarnError(QStringLiteral("Unbekannter Dokumentordner „%1“ im Schulungsprojekt.").arg(key));
    return *it;
}

} // namespace

// The day is fixed here, so a run that passes midnight still shifts all its dates by the same
// number of days.
TrainingProjectSeeder::TrainingProjectSeeder(std::optional<QDate> today, AssetLoader loader)
    : m_loader(std::move(loader)), m_today(today.value_or(ZarnClock::today()))
{
}

QString TrainingProjectSeeder::projectId()
{
    return QStringLiteral("zarnova-schulung");
}

QString TrainingProjectSeeder::projectNumber()
{
    return QStringLiteral("SCHULUNG-SKI-01");
}

QString TrainingProjectSeeder::projectName()
{
    return QStringLiteral("SCHULUNG – Skiverleih Musterdorf");
}

QString TrainingProjectSeeder::projectLocation()
{
    return QStringLiteral("6000 Musterdorf");
}

QString TrainingProjectSeeder::scenarioFolder()
{
    return QStringLiteral("assets/schulung/skiverleih");
}

QString TrainingProjectSeeder::trainingFolderName()
{
    return QStringLiteral("Schulungsprojekt");
}

QString TrainingProjectSeeder::trainingFolder()
{
    return QDir(ZarnPlatform::dataDirectory()).filePath(trainingFolderName());
}

void TrainingProjectSeeder::setFactory(Factory made)
{
    factory() = std::move(made);
}

// The first pair of parentheses fetches the slot, the second runs the stored factory. An empty
// slot and a factory that returns null both end in the same error, so the caller never receives
// null.
std::unique_ptr<TrainingProjectSeeder> TrainingProjectSeeder::create()
{
    std::unique_ptr<TrainingProjectSeeder> seeder = factory() ? factory()() : nullptr;
    if (!seeder)
        throw ZarnError(QStringLiteral("Die Schulungsdaten sind in dieser Installation nicht vorhanden."));
    return seeder;
}

// Makes the scenario available from a resource file in `folder` and sets the factory. Returns
// false, with the factory left as it was, when the data cannot be found afterwards.
bool TrainingProjectSeeder::installBundled(const QString& folder)
{
    const QString file = QDir(folder).filePath(QStringLiteral("schulung.rcc"));
    const QString probe = QStringLiteral(":/schulung/skiverleih/daten.json");
    // The order of the conditions matters: a resource that is already registered is not registered
    // again, and a missing file is no reason for a log line. Only a file that is there but cannot
    // be registered is logged.
    if (!QFile::exists(probe) && QFile::exists(file) && !QResource::registerResource(file))
        ErrorLog::info(QStringLiteral("Schulungsdaten „%1“ nicht lesbar.").arg(file));
    // Asks for the scenario file itself, since a resource can register without containing it.
    if (!QFile::exists(probe))
        return false;
    setFactory([] { return std::make_unique<TrainingProjectSeeder>(); });
    return true;
}

// Parses on the first call and keeps the result, so references into it stay usable across later
// calls.
const ordered_json& TrainingProjectSeeder::data()
{
    if (!m_data) {
        ordered_json parsed = ZarnJson::parse(_loadAsset(assetPath(QStringLiteral("daten.json"))));
        if (!parsed.is_object())
            throw ZarnError(QStringLiteral("Die Szenariodatei daten.json enthält kein JSON-Objekt."));
        // Stored only after the check. A failed load or a wrong root leaves m_data empty, and the
        // next call tries again.
        m_data = std::move(parsed);
    }
    return *m_data;
}

// Maps an asset path to its resource path by cutting the seven characters of "assets/":
// "assets/schulung/skiverleih/daten.json" is opened as ":/schulung/skiverleih/daten.json".
QByteArray TrainingProjectSeeder::_bundle(const QString& path)
{
    const QString inside = path.startsWith(u"assets/") ? path.mid(7) : path;
    QFile file(QStringLiteral(":/") + inside);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Schulungsdatei „%1“ fehlt in dieser Installation.").arg(path));
    return file.readAll();
}

// An injected loader takes the place of the bundled resource, but its text goes through the same
// UTF-8 check and name replacement. Binary assets return before both.
QByteArray TrainingProjectSeeder::_loadAsset(const QString& path) const
{
    const QByteArray bytes = m_loader ? m_loader(path) : _bundle(path);
    if (!isTextAsset(path))
        return bytes;
    // Stateless makes an incomplete sequence at the end of the data count as an error instead of
    // being held back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() gives an answer only after
    // it.
    const QString decoded = decoder(bytes);
    if (decoder.hasError())
        throw ZarnError(QStringLiteral("Die Schulungsdatei „%1“ ist kein gültiges UTF-8.").arg(path));
    return neutralText(decoded).toUtf8();
}

// The pairs are applied from top to bottom, so the order is part of the data. If the plain
// ROH-BAUHERR stood first, it would hit the opening of the longer form and leave that form's
// remaining words in the text.
const std::vector<std::pair<QString, QString>>& TrainingProjectSeeder::nameTable()
{
    // Each longer raw form stands before the shorter ones it contains.
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("ROH-BAUHERR Freizeit GmbH"), QStringLiteral("Skiverleih Musterdorf GmbH")},
        {QStringLiteral("ROH-BAUHERR-STRASSE 1, 0000 ROH-ORT"), QStringLiteral("Talstraße 12, 6000 Musterdorf")},
        {QStringLiteral("ROH-PM Projektsteuerung GmbH"), QStringLiteral("Muster Baumanagement GmbH")},
        {QStringLiteral("ROH-PM Projektsteuerung"), QStringLiteral("Muster Baumanagement")},
        {QStringLiteral("ROH-VORNAME ROH-NACHNAME"), QStringLiteral("Martin Mustermann")},
        {QStringLiteral("ROH-NACHNAME"), QStringLiteral("Mustermann")},
        {QStringLiteral("ROH-BAUMEISTER Bau GmbH"), QStringLiteral("Beispiel Bau GmbH")},
        {QStringLiteral("ROH-HOLZBAU Holzbau GmbH"), QStringLiteral("Holzbau Muster GmbH")},
        {QStringLiteral("ROH-STAHLBAU Stahlbau GmbH"), QStringLiteral("Stahlbau Beispiel GmbH")},
        {QStringLiteral("Angebot ROH-STAHLBAU Nr. 26-117"), QStringLiteral("Angebot Stahlbau Beispiel Nr. 26-117")},
        {QStringLiteral("ROH-BAUHERR"), QStringLiteral("Skiverleih Musterdorf")},
        {QStringLiteral("ROH-HERKUNFT: Daten aus der Werkplanung des Originals."),
         QStringLiteral("Die Schulungsdaten zeigen ein typisches ausgeführtes Projekt; alle Firmen, Personen und "
                        "Zahlen sind erfunden.")},
    };
    return table;
}

// Each pass works on the result of the one before. A replacement text must therefore not contain a
// raw form that comes later in the table, or it would be replaced again. Matching is
// case-sensitive.
QString TrainingProjectSeeder::neutralText(const QString& value)
{
    QString out = value;
    for (const auto& [raw, sample] : nameTable())
        out.replace(raw, sample, Qt::CaseSensitive);
    return out;
}

// Days from the scenario's reference day to m_today, cached until prepareWorkspace resets it. A
// reference day of 2026-10-01 and a today of 2026-10-11 give 10; a today before the reference day
// gives a negative offset.
int TrainingProjectSeeder::_offsetDays()
{
    if (!m_offset) {
        const QDate reference = parseDay(text(need(data(), "szenario"), "stichtag"));
        // Calendar days: a change of summer time between the two days does not shorten one.
        m_offset = int(reference.daysTo(m_today));
    }
    return *m_offset;
}

// Shifts a scenario day by the cached offset: with 10, "2026-10-31" becomes 2026-11-10. Being
// const, it cannot work the offset out itself, and without one the day comes back unshifted, so
// _offsetDays() has to run first.
QDate TrainingProjectSeeder::date(const QString& value) const
{
    return parseDay(value).addDays(m_offset.value_or(0));
}

// Maps a model point in metres to a position on the plan sheet in points. rahmen_m holds left,
// bottom, right and top of the visible section, papier_mm the sheet's width and height. With a
// frame from 0 to 20 m across 400 mm, x = 10 lies at 200 mm, about 566.9 points, and 8 is added to
// that. Both spans of the frame are divisors and must not be zero.
ordered_json TrainingProjectSeeder::planPoint(const ordered_json& plan, double x, double y)
{
    const ordered_json& frame = list(plan, "rahmen_m");
    const ordered_json& paper = list(plan, "papier_mm");
    const double x0 = numberAt(frame, 0, "rahmen_m"), y0 = numberAt(frame, 1, "rahmen_m");
    const double x1 = numberAt(frame, 2, "rahmen_m"), y1 = numberAt(frame, 3, "rahmen_m");
    const double w = numberAt(paper, 0, "papier_mm"), h = numberAt(paper, 1, "papier_mm");
    // 72 points per inch divided by 25.4 mm per inch.
    const double pointsPerMm = 2.834645669291339;
    // y is measured down from y1, because model heights grow upwards and sheet positions
    // downwards: y = y1 gives a dy of 8.
    return {{"dx", (x - x0) / (x1 - x0) * w * pointsPerMm + 8}, {"dy", (y1 - y) / (y1 - y0) * h * pointsPerMm + 8}};
}

// Reads a list of [x, y] pairs. Only the first two entries of a point are used.
std::vector<TrainingProjectSeeder::Point> TrainingProjectSeeder::_points(const ordered_json& value)
{
    std::vector<Point> result;
    if (!value.is_array())
        throw ZarnError(QStringLiteral("Im Schulungsszenario ist ein Polygon keine Liste von Punkten."));
    for (const ordered_json& point : value)
        result.emplace_back(numberAt(point, 0, "punkte_m"), numberAt(point, 1, "punkte_m"));
    return result;
}

// Shoelace formula. The corners (0,0), (4,0), (4,3), (0,3) give the terms 0, 12, 12, 0, so the sum
// is 24 and the area 12. The absolute value makes the direction of the corners irrelevant; edges
// that cross each other would cancel out parts of the area.
double TrainingProjectSeeder::polygonArea(const std::vector<Point>& points)
{
    const size_t n = points.size();
    if (n < 3)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point& a = points[i];
        // The modulo joins the last corner to the first, so the scenario need not repeat the
        // starting point.
        const Point& b = points[(i + 1) % n];
        sum += a.first * b.second - b.first * a.second;
    }
    return sum == 0 ? 0.0 : std::abs(sum / 2);
}

// Newton's method with a fixed number of steps, starting at s itself: 25 goes to 13, 7.46, 5.41,
// 5.02 and on to 5. The negated comparison also catches NaN, and zero must not get through because
// the loop divides by r.
double TrainingProjectSeeder::_sqrt(double s)
{
    if (!(s > 0))
        return 0;
    double r = s;
    for (int i = 0; i < 30; ++i)
        r = (r + s / r) * 0.5;
    return r;
}

// Includes the closing edge, so the 4 by 3 rectangle gives 14. Two points count their distance
// there and back; one point or none gives 0.
double TrainingProjectSeeder::polygonPerimeter(const std::vector<Point>& points)
{
    const size_t n = points.size();
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point& a = points[i];
        const Point& b = points[(i + 1) % n];
        const double dx = b.first - a.first, dy = b.second - a.second;
        sum += _sqrt(dx * dx + dy * dy);
    }
    return sum;
}

// "EG.01" becomes "ovrs-raum-eg-01". Whatever refers to a room has to build its id through this
// function to match the structure's record.
QString TrainingProjectSeeder::roomId(const QString& number)
{
    return QStringLiteral("ovrs-raum-") + number.toLower().replace(u'.', u'-');
}

// Only changes the case, so callers pass the key "Gruendung" rather than the displayed name, whose
// umlaut would end up in the id.
QString TrainingProjectSeeder::levelId(const QString& name)
{
    return QStringLiteral("ovrs-") + name.toLower();
}

QString TrainingProjectSeeder::planId(const QString& key)
{
    return QStringLiteral("ovrs-plan-") + key;
}

QString TrainingProjectSeeder::_eur(double amount)
{
    return ZarnFormat::number(amount, 2);
}

double TrainingProjectSeeder::_round2(double value)
{
    return ZarnDecimal(value).roundTo(2).toDouble();
}

// Reads the type from the mark in the plan number, first match first. "X-E-101" is a Grundriss,
// "X-A-201" an Ansicht, "X-A-301" a Schnitt. The 2 and 3 series count for -A- alone, so "X-T-201"
// falls through to Detail.
QString TrainingProjectSeeder::planType(const QString& number)
{
    for (const char* mark : {"-A-1", "-E-1", "-H-1", "-T-1"})
        if (number.contains(QLatin1String(mark)))
            return QStringLiteral("Grundriss");
    if (number.contains(u"-A-2"))
        return QStringLiteral("Ansicht");
    if (number.contains(u"-A-3"))
        return QStringLiteral("Schnitt");
    return QStringLiteral("Detail");
}

// A number without one of the three marks counts as Architektur, so an unknown mark raises no
// error.
QString TrainingProjectSeeder::discipline(const QString& number)
{
    if (number.contains(u"-E-"))
        return QStringLiteral("Elektro");
    if (number.contains(u"-H-"))
        return QStringLiteral("Haustechnik");
    if (number.contains(u"-T-"))
        return QStringLiteral("Tragwerk");
    return QStringLiteral("Architektur");
}

// Lower-cases the name and turns each run of characters outside a-z and 0-9 into one hyphen:
// "IFC_V03 (1).ifc" gives "ovrs-doc-ifc-v03-1-ifc". Umlauts belong to such runs. Names that differ
// only in separators share an id, so the scenario's file names need to differ in letters or
// digits.
QString TrainingProjectSeeder::documentId(const QString& fileName)
{
    QString id;
    bool other = false;
    for (const QChar c : fileName.toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            // The hyphen waits until the next kept character, which is how a run of any length
            // yields just one.
            if (other)
                id += u'-';
            other = false;
            id += c;
        } else {
            other = true;
        }
    }
    if (other)
        id += u'-';
    return QStringLiteral("ovrs-doc-") + id;
}

QString TrainingProjectSeeder::dayText(const QDate& day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

QString TrainingProjectSeeder::assetPath(const QString& relative) const
{
    return scenarioFolder() + u'/' + relative;
}

// Joins the parts below the training folder, so {"Plaene", "a.pdf"} ends up as
// Schulungsprojekt/Plaene/a.pdf, and returns the full path. The path also comes back when an
// existing file could not be replaced; only a file that is neither written nor present throws.
QString TrainingProjectSeeder::write(const QStringList& parts, const QByteArray& bytes) const
{
    const QString path = QDir(trainingFolder()).filePath(parts.join(u'/'));
    // The result is not checked here: without the folder the write below fails and reports the
    // error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (ZarnPlatform::writeFileAtomically(path, bytes, &error))
        return path;
    // Open in another program: the copy that is there serves.
    if (QFileInfo(path).isFile()) {
        ErrorLog::info(
            QStringLiteral("Schulungsprojekt: „%1“ nicht ersetzt, die vorhandene Datei bleibt: %2").arg(path, error));
        return path;
    }
    throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(path, error));
}

// Writes the files and builds the records from the paths they got. An exception partway leaves the
// files written so far on disk; a later run goes through the same paths again.
TrainingProjectParts TrainingProjectSeeder::prepareWorkspace()
{
    using ZarnJson::str;
    const ordered_json& scenario = data();
    // Discards an offset from an earlier call and computes it anew before the first date() below.
    m_offset.reset();
    _offsetDays();
    const ordered_json& frame = need(scenario, "szenario");
    const QString author = text(need(frame, "personen"), "projektleitung");
    const std::string id = projectId().toStdString();
    const QString eg = levelId(QStringLiteral("EG"));
    const QString foundation = levelId(QStringLiteral("Gruendung"));
    const QDate documentDay = date(QStringLiteral("2026-10-31"));
    TrainingProjectParts parts;

    int order = 0;
    for (const ordered_json& plan : list(scenario, "plaene")) {
        const QString key = text(plan, "id");
        const QString file = text(plan, "datei");
        const QString number = text(plan, "nummer");
        const QString path =
            write({QStringLiteral("Plaene"), file}, _loadAsset(assetPath(QStringLiteral("plaene/") + file)));
        parts.planPaths.insert(key, path);
        const QString rawIndex = text(plan, "index");
        // The record shows the index in capitals while the revision id uses lower case: index "a"
        // of plan "a101" gives revision "A" and id "ovrs-plan-a101-rev-a".
        const QString index = rawIndex == u"0" ? rawIndex : rawIndex.toUpper();
        const QString change = ZarnJson::readString(plan, "aenderung", {}, Mode::record);
        QString description = text(plan, "inhalt") + QStringLiteral(". Maßstab ") + text(plan, "massstab") +
                              QStringLiteral(", ") + text(plan, "format") + QStringLiteral(". ") +
                              text(plan, "status") + QStringLiteral(", keine geprüfte Ausführungsplanung.");
        if (!change.isEmpty())
            description += QStringLiteral(" Index ") + index + QStringLiteral(": ") + change + u'.';
        // Both the floor text and the levelId follow this flag, so they cannot name different
        // levels.
        const bool onFoundation = key == u"t101";
        parts.plans.append(ordered_json{
            {"projectId", id},
            {"planId", str(planId(key))},
            {"number", str(number)},
            {"title", str(text(plan, "titel"))},
            {"discipline", str(discipline(number))},
            {"planType", str(planType(number))},
            {"planStatus", "Freigegeben"},
            {"description", str(description)},
            {"building", "Skiverleih"},
            {"floor", onFoundation ? "Gründung" : "EG"},
            {"buildingId", "ovrs-geb"},
            {"levelId", str(onFoundation ? foundation : eg)},
            {"sortOrder", order++},
            {"revisions",
             ordered_json::array({ordered_json{{"id", str(planId(key) + QStringLiteral("-rev-") + index.toLower())},
                                               {"revision", str(index)},
                                               {"date", str(dayText(documentDay))},
                                               {"status", "Freigegeben"},
                                               {"isCurrent", true},
                                               {"localPath", str(path)},
                                               {"fileName", str(file)}}})},
        });
    }

    // Writes one file below Dokumente, appends its record to parts.documents and returns the path,
    // which the photo loop also stores under the picture's name.
    const auto document = [&](const QString& folderKey, const QString& title, const QString& fileName,
                              const QByteArray& bytes, const QDate& day, const QString& description) {
        // The key serves twice: as a folder name on disk, "02 Modell" for "02:1", and within the
        // record's folderId, "system:zarnova-schulung:02:1".
        const QString folder = documentFolder(folderKey);
        const QString path = write({QStringLiteral("Dokumente"), folder, fileName}, bytes);
        const QString docId = documentId(fileName);
        // Midnight of the shifted day, shared by the document and its first revision so that their
        // times agree.
        const ordered_json time = str(QDateTime(day, QTime(0, 0)).toString(Qt::ISODateWithMs));
        parts.documents.append(ordered_json{
            {"id", str(docId)},
            {"projectId", id},
            {"folderId", str(QStringLiteral("system:") + projectId() + u':' + folderKey)},
            {"title", str(title)},
            {"status", "Aktuell"},
            {"description", str(description.isEmpty() ? QStringLiteral("Schulungsdaten")
                                                      : description + QStringLiteral(" Schulungsdaten."))},
            {"buildingId", "ovrs-geb"},
            {"levelId", str(eg)},
            {"roomId", nullptr},
            {"planId", nullptr},
            {"createdAt", time},
            {"modifiedAt", time},
            {"createdBy", str(author)},
            {"isFavorite", false},
            {"deletedAt", nullptr},
            {"accessLevel", "Bearbeiten"},
            {"revisions", ordered_json::array({ordered_json{{"id", str(docId + QStringLiteral("-v1"))},
                                                            {"version", 1},
                                                            {"fileName", str(fileName)},
                                                            {"localPath", str(path)},
                                                            {"sizeBytes", bytes.size()},
                                                            {"createdAt", time}}})},
        });
        return path;
    };

    const QString model = text(scenario, "modell");
    const QByteArray modelBytes = _loadAsset(assetPath(QStringLiteral("modell/") + model));
    // The model is stored twice from the same bytes: under Modell for modelPath, and below as a
    // document with a record of its own.
    parts.modelPath = write({QStringLiteral("Modell"), model}, modelBytes);
    document(QStringLiteral("02:1"), QStringLiteral("IFC-Gesamtmodell V03"), model, modelBytes, documentDay,
             QStringLiteral("IFC4, Architektur, Tragwerk und Haustechnik-Entwurf. BIM-Planableitung aus Werkplanung "
                            "und Einreichplanung, keine geprüfte Ausführungsplanung."));

    // Fixed days in the code are scenario days too and must pass through date(), or they would
    // stand still while the rest of the project moves with today.
    const QDate tenderDay = date(QStringLiteral("2026-11-02"));
    for (const ordered_json& lv : list(scenario, "lvs")) {
        const QString file = text(lv, "datei");
        document(QStringLiteral("04:1"),
                 text(lv, "code") + u' ' + text(lv, "titel") + QStringLiteral(" – Ausschreibung ÖNORM A 2063"), file,
                 _loadAsset(assetPath(QStringLiteral("lv/") + file)), tenderDay,
                 QStringLiteral("Ausschreibungs-LV ohne Preise."));
    }

    // The pictures are drawn for the training, not taken on a site.
    const QDate photoDay = date(QStringLiteral("2027-05-14"));
    for (const ordered_json& entry : list(scenario, "fotos")) {
        if (!entry.is_string())
            throw ZarnError(QStringLiteral("Im Schulungsszenario ist ein Fotoname kein Text."));
        const QString name = QString::fromStdString(entry.get<std::string>());
        parts.photoPaths.insert(
            name,
            document(QStringLiteral("06:1"), QStringLiteral("Baustellenfoto ") + name, name,
                     _loadAsset(assetPath(QStringLiteral("fotos/") + name)), photoDay,
                     QStringLiteral("Bild der Gründung (Rundstützen und Leerrohre), für die Schulung gezeichnet.")));
    }

    // Adds up the unrounded room areas and rounds once after the loop, so that rounding
    // differences of single rooms do not build up.
    double area = 0;
    ordered_json rooms = ordered_json::array();
    for (const ordered_json& room : list(scenario, "raeume")) {
        area += polygonArea(_points(need(room, "punkte_m")));
        const QString number = text(room, "nummer");
        rooms.push_back({{"id", str(roomId(number))},
                         {"number", str(number)},
                         {"name", str(text(room, "name"))},
                         {"usage", str(text(room, "nutzung"))}});
    }
    // QString::number writes a point whatever the system's locale, so the replacement gives the
    // German form: 98.5 becomes "98,50".
    const QString areaText = QString::number(_round2(area), 'f', 2).replace(u'.', u',');

    // Of the figures in the description only the Nutzfläche is computed; the BGF and the number of
    // rooms are fixed text that a changed room list does not touch. colorValue needs 64 bits, as
    // 0xFF1F6F8B exceeds the signed 32-bit range.
    parts.project = ordered_json{
        {"id", id},
        {"number", str(projectNumber())},
        {"name", str(projectName())},
        {"location", str(projectLocation())},
        {"client", str(text(need(scenario, "projekt"), "bauherr"))},
        {"type", "Neubau"},
        {"phase", "Ausführung / Bau"},
        {"status", "Aktiv"},
        {"projectManager", str(author)},
        {"startDate", str(dayText(date(QStringLiteral("2026-10-30"))))},
        {"endDate", str(dayText(date(QStringLiteral("2027-08-13"))))},
        {"description", str(QStringLiteral("Schulungsprojekt. ") + text(frame, "hinweis") +
                            QStringLiteral(" Holzfertigbau auf 15 Stahlbeton-Rundstützen, Satteldach 18°, "
                                           "eingeschossig. BGF 139,4 m² laut Energieausweis, Nutzfläche ") +
                            areaText +
                            QStringLiteral(" m² in 6 Räumen. ±0,00 = OK Holzbodenplatte (abgeleitet, nicht "
                                           "vermessen)."))},
        {"imagePath", ""},
        {"colorValue", qint64(0xFF1F6F8BLL)},
        {"countryProfile", "AT"},
        {"classificationSystem", "OENORM_B1801"},
        {"librarySystem", "LB"},
        {"exchangeFormat", "A2063"},
        {"currency", "EUR"},
    };
    // Takes the id from levelId(), as the plan and document records do, so their levelId values
    // find the level in this structure.
    const auto level = [](const QString& levelKey, const char* code, const char* name, ordered_json levelRooms) {
        return ordered_json{{"id", str(levelId(levelKey))}, {"code", code}, {"name", name}, {"rooms", levelRooms}};
    };
    // The building id "ovrs-geb" is repeated in the plan and document records above and has to
    // change together with them. Only the ground floor receives the rooms.
    parts.structure = ordered_json{
        {"projectId", id},
        {"buildings", ordered_json::array({ordered_json{
                          {"id", "ovrs-geb"},
                          {"code", "GEB-01"},
                          {"name", "Skiverleih"},
                          {"levels", ordered_json::array(
                                         {level(QStringLiteral("Gruendung"), "FU", "Gründung", ordered_json::array()),
                                          level(QStringLiteral("EG"), "EG", "Erdgeschoss", rooms),
                                          level(QStringLiteral("Dach"), "DA", "Dach", ordered_json::array())})}}})},
    };
    return parts;
}

// Expects the parts that prepareWorkspace returned and hands back the collected log lines. The
// steps build on one another, and an exception in one skips those after it.
QStringList TrainingProjectSeeder::seed(const TrainingProjectParts& parts)
{
    // The stores are filled step by step from the scenario; the frame reads it and fixes the offset.
    data();
    // Keeps an offset that is already there, so the dates match those of a preceding
    // prepareWorkspace on this object; a new seeder computes it here.
    _offsetDays();
    TrainingSeedRun run(*this, ZarnDatabase::instance());
    TrainingSiteSeed site(*this, parts, ZarnDatabase::instance());
    // Firms, master items with the approved budget, the estimate and the LVs.
    TrainingSeedCommercial::companies(run);
    TrainingSeedCommercial::budgets(run);
    TrainingSeedCommercial::estimate(run);
    TrainingSeedCommercial::tenders(run);
    // The model before the offers, so they are made on the quantities it gives.
    run.log << site.model();
    // Offers with awards and contracts, change orders and invoices.
    TrainingSeedCommercial::awards(run);
    TrainingSeedCommercial::changeOrders(run);
    TrainingSeedCommercial::invoices(run);
    // The plan records, the schedule, the diary and the protocols at the end.
    run.log << site.plans() << site.schedule() << site.diary() << site.protocols();
    return run.log;
}
