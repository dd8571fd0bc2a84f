// Issue exchange archives (BCF 2.1): reading, writing and the round trip of archive files, and the
// exchange of topics with the issue store of the program's database (APPDATA).
#include "zarn_tool.h"

#include "core/bim/bcf.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/data/bim/bim_bcf_repository.h"
#include "core/format/zarn_json.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <cmath>

namespace {

using ZarnJson::orNull;
using ZarnJson::str;

// Loads the whole file into memory. An unreadable file throws, so an empty result means that the
// file itself gave no bytes.
QByteArray bcfProbeRead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(path));
    return file.readAll();
}

// QSaveFile writes to a temporary file and replaces the target on commit. If opening, writing or
// committing fails, an existing target keeps its old content. The size comparison catches a short
// write before the commit.
void bcfProbeWrite(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
}

// Converts to UTC so the output does not depend on the machine's time zone. The round trip
// compares these texts, and 12:00 at +02:00 and 10:00 UTC must come out alike there.
ordered_json timeJson(const ZarnDateTime& time)
{
    return str(time.toUtc().toIso8601());
}

ordered_json optTimeJson(const std::optional<ZarnDateTime>& time)
{
    return time ? timeJson(*time) : ordered_json();
}

ordered_json vectorJson(const std::array<double, 3>& v)
{
    return ordered_json::array({v[0], v[1], v[2]});
}

ordered_json textsJson(const QStringList& texts)
{
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(str(text));
    return list;
}

// Null stands for "no camera", which is also what cameraOf reads back as none. The key names here
// and there have to stay the same.
ordered_json cameraJson(const std::optional<BcfCamera>& camera)
{
    if (!camera)
        return nullptr;
    return {{"viewPoint", vectorJson(camera->viewPoint)},
            {"direction", vectorJson(camera->direction)},
            {"upVector", vectorJson(camera->upVector)},
            {"fieldOfView", camera->fieldOfView}};
}

// Keeps three states apart: true, false and, as null, not stated.
ordered_json optBoolJson(const std::optional<bool>& value)
{
    return value ? ordered_json(*value) : ordered_json();
}

// The default is a plain bool and is printed as one; the three flags for spaces, boundaries and
// openings may be unset and then appear as null.
ordered_json visibilityJson(const BcfVisibility& visibility)
{
    return {{"defaultVisibility", visibility.defaultVisibility},
            {"exceptions", textsJson(visibility.exceptions)},
            {"spacesVisible", optBoolJson(visibility.spacesVisible)},
            {"spaceBoundariesVisible", optBoolJson(visibility.spaceBoundariesVisible)},
            {"openingsVisible", optBoolJson(visibility.openingsVisible)}};
}

ordered_json coloringJson(const QList<BcfColoring>& coloring)
{
    ordered_json list = ordered_json::array();
    for (const BcfColoring& group : coloring)
        list.push_back({{"color", str(group.color)}, {"components", textsJson(group.components)}});
    return list;
}

// Serves both as the printed form and as the basis of the round trip's comparison. A field of
// BcfTopic that is left out here is therefore not compared there either.
ordered_json topicJson(const BcfTopic& topic)
{
    ordered_json comments = ordered_json::array();
    for (const BcfComment& comment : topic.comments)
        comments.push_back({{"guid", str(comment.guid)},
                            {"author", str(comment.author)},
                            {"date", timeJson(comment.date)},
                            {"text", str(comment.text)}});
    // Stays null without a picture. With one, size and hash stand in for the bytes: the output
    // stays short, and a changed picture still shows up as a difference. Note that topicOf expects
    // a file name under this key, so a printed snapshot does not serve as input as it is.
    ordered_json snapshot;
    if (topic.snapshot)
        snapshot = {{"size", topic.snapshot->size()},
                    {"sha1", ZarnJson::toStd(QString::fromLatin1(
                                 QCryptographicHash::hash(*topic.snapshot, QCryptographicHash::Sha1).toHex()))}};
    return {{"guid", str(topic.guid)},
            {"title", str(topic.title)},
            {"description", str(topic.description)},
            {"topicType", str(topic.topicType)},
            {"topicStatus", str(topic.topicStatus)},
            {"priority", str(topic.priority)},
            {"creationAuthor", str(topic.creationAuthor)},
            {"creationDate", timeJson(topic.creationDate)},
            {"modifiedDate", optTimeJson(topic.modifiedDate)},
            {"dueDate", optTimeJson(topic.dueDate)},
            {"assignedTo", str(topic.assignedTo)},
            {"labels", textsJson(topic.labels)},
            {"comments", comments},
            {"selection", textsJson(topic.selection)},
            {"visibility", visibilityJson(topic.visibility)},
            {"coloring", coloringJson(topic.coloring)},
            {"camera", cameraJson(topic.camera)},
            {"snapshot", snapshot},
            {"viewpointGuid", orNull(topic.viewpointGuid)},
            {"referenceLink", str(topic.referenceLink)}};
}

// Wraps the list in an object with "topics", one of the two shapes topicsOfFile accepts.
ordered_json topicsJson(const QList<BcfTopic>& topics)
{
    ordered_json list = ordered_json::array();
    for (const BcfTopic& topic : topics)
        list.push_back(topicJson(topic));
    return {{"topics", list}};
}

ordered_json parseJsonText(const QByteArray& text, const QString& what)
{
    // The last argument turns exceptions off, so bad JSON yields a discarded value instead of a
    // parse exception. It is turned into a ZarnError that names the source, either the file or the
    // camera option.
    ordered_json value = ordered_json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (value.is_discarded())
        throw ZarnError(QStringLiteral("%1 ist kein gültiges JSON.").arg(what));
    return value;
}

// An empty text counts as no time, while a text that cannot be parsed throws. Callers that fall
// back to the current time with value_or thus do so for a missing date, not for a mistyped one.
std::optional<ZarnDateTime> timeOf(const ordered_json& object, std::string_view key)
{
    const QString text = ZarnJson::readText(object, key);
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(text);
    if (!parsed)
        throw ZarnError(QStringLiteral("„%1“ ist keine Zeitangabe.").arg(text));
    return parsed->toLocal();
}

// Whole numbers are accepted as well as fractions. A missing vector arrives here as null, fails
// the array test and gives the same error as one of the wrong length.
std::array<double, 3> vectorOf(const ordered_json& value)
{
    if (!value.is_array() || value.size() != 3 || !value[0].is_number() || !value[1].is_number() ||
        !value[2].is_number())
        throw ZarnError(QStringLiteral("Ein Kameravektor hat drei Zahlen."));
    return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
}

std::optional<BcfCamera> cameraOf(const ordered_json& value)
{
    if (value.is_null())
        return std::nullopt;
    // Needed before the calls to value() below, which throw the JSON library's own exception on
    // anything but an object.
    if (!value.is_object())
        throw ZarnError(QStringLiteral("Die Kamera ist ein Objekt mit viewPoint, direction und upVector."));
    BcfCamera camera;
    // The three vectors are required, because the null default for a missing key makes vectorOf
    // throw.
    camera.viewPoint = vectorOf(value.value("viewPoint", ordered_json()));
    camera.direction = vectorOf(value.value("direction", ordered_json()));
    camera.upVector = vectorOf(value.value("upVector", ordered_json()));
    // The field of view is the lenient part: missing or not a number, it becomes 45. A quoted "60"
    // therefore also gives 45, not 60.
    const ordered_json fov = value.value("fieldOfView", ordered_json(45.0));
    camera.fieldOfView = fov.is_number() ? fov.get<double>() : 45.0;
    return camera;
}

// Anything but an array under the key counts as an empty list rather than an error, and items that
// are not strings are turned into text. The object itself must be a JSON object, since value()
// throws otherwise; the callers check that first.
QStringList textsOf(const ordered_json& object, const char* key)
{
    QStringList texts;
    const ordered_json list = object.value(key, ordered_json::array());
    if (list.is_array()) {
        for (const ordered_json& item : list)
            texts.append(ZarnJson::textForm(item));
    }
    return texts;
}

// A missing key and an explicit null both mean "not stated". Other types throw, so 0, 1 or "true"
// are not taken for a boolean.
std::optional<bool> optBoolOf(const ordered_json& object, const char* key)
{
    const ordered_json value = object.value(key, ordered_json());
    if (value.is_null())
        return std::nullopt;
    if (!value.is_boolean())
        throw ZarnError(QStringLiteral("„%1“ ist true, false oder null.").arg(QLatin1String(key)));
    return value.get<bool>();
}

BcfVisibility visibilityOf(const ordered_json& value)
{
    BcfVisibility visibility;
    // Null, which is also what a missing key gives, leaves the values BcfVisibility starts with.
    // An object without "defaultVisibility" gets true instead.
    if (value.is_null())
        return visibility;
    if (!value.is_object())
        throw ZarnError(QStringLiteral("Die Sichtbarkeit ist ein Objekt mit defaultVisibility und exceptions."));
    visibility.defaultVisibility = optBoolOf(value, "defaultVisibility").value_or(true);
    visibility.exceptions = textsOf(value, "exceptions");
    visibility.spacesVisible = optBoolOf(value, "spacesVisible");
    visibility.spaceBoundariesVisible = optBoolOf(value, "spaceBoundariesVisible");
    visibility.openingsVisible = optBoolOf(value, "openingsVisible");
    return visibility;
}

QList<BcfColoring> coloringOf(const ordered_json& value)
{
    QList<BcfColoring> coloring;
    if (value.is_null())
        return coloring;
    if (!value.is_array())
        throw ZarnError(QStringLiteral("Die Einfärbung ist eine Liste von Objekten mit color und components."));
    // One entry that is not an object rejects the whole list. Within an entry, a "components"
    // value that is not an array simply gives a group without components.
    for (const ordered_json& item : value) {
        if (!item.is_object())
            throw ZarnError(QStringLiteral("Die Einfärbung ist eine Liste von Objekten mit color und components."));
        coloring.append({ZarnJson::readText(item, "color"), textsOf(item, "components")});
    }
    return coloring;
}

// A topic of the JSON that `read` prints; "snapshot" names a PNG file, relative to `folder`.
BcfTopic topicOf(const ordered_json& object, const QString& folder)
{
    // Checked first because the value() calls further down need an object.
    if (!object.is_object())
        throw ZarnError(QStringLiteral("Jedes Thema ist ein JSON-Objekt."));
    BcfTopic topic;
    topic.guid = ZarnJson::readText(object, "guid");
    // A topic without a GUID gets a new one, so writing the same JSON twice gives two different
    // topics unless the GUID is stated.
    if (topic.guid.isEmpty())
        topic.guid = Bcf::newGuid();
    topic.title = ZarnJson::readText(object, "title");
    topic.description = ZarnJson::readText(object, "description");
    topic.topicType = ZarnJson::readText(object, "topicType", QStringLiteral("Issue"));
    topic.topicStatus = ZarnJson::readText(object, "topicStatus", QStringLiteral("Open"));
    topic.priority = ZarnJson::readText(object, "priority");
    topic.creationAuthor = ZarnJson::readText(object, "creationAuthor");
    // The creation date falls back to the current time; the modified and due dates stay unset when
    // missing.
    topic.creationDate = timeOf(object, "creationDate").value_or(ZarnClock::nowLocal());
    topic.modifiedDate = timeOf(object, "modifiedDate");
    topic.dueDate = timeOf(object, "dueDate");
    topic.assignedTo = ZarnJson::readText(object, "assignedTo");
    topic.labels = textsOf(object, "labels");
    topic.selection = textsOf(object, "selection");
    topic.visibility = visibilityOf(object.value("visibility", ordered_json()));
    topic.coloring = coloringOf(object.value("coloring", ordered_json()));
    const ordered_json comments = object.value("comments", ordered_json::array());
    // A "comments" value that is not an array is passed over, and the topic then has no comments.
    // Comments without a GUID or date get a new GUID and the current time, as the topic itself
    // does.
    if (comments.is_array()) {
        for (const ordered_json& item : comments) {
            BcfComment comment;
            comment.guid = ZarnJson::readText(item, "guid");
            if (comment.guid.isEmpty())
                comment.guid = Bcf::newGuid();
            comment.author = ZarnJson::readText(item, "author");
            comment.date = timeOf(item, "date").value_or(ZarnClock::nowLocal());
            comment.text = ZarnJson::readText(item, "text");
            topic.comments.append(comment);
        }
    }
    topic.camera = cameraOf(object.value("camera", ordered_json()));
    const QString snapshot = ZarnJson::readText(object, "snapshot");
    // A relative name is joined to the folder: "pic.png" with the folder "/data" reads
    // "/data/pic.png", while "/img/pic.png" is read as given. A file that cannot be read throws
    // and stops the whole command.
    if (!snapshot.isEmpty())
        topic.snapshot = bcfProbeRead(QFileInfo(snapshot).isAbsolute() ? snapshot : folder + u'/' + snapshot);
    // Read as an optional, because a topic without a viewpoint GUID is treated differently from
    // one that has it, as roundTrip shows.
    topic.viewpointGuid = ZarnJson::readOptText(object, "viewpointGuid");
    topic.referenceLink = ZarnJson::readText(object, "referenceLink");
    return topic;
}

QList<BcfTopic> topicsOfFile(const QString& path)
{
    const ordered_json root = parseJsonText(bcfProbeRead(path), path);
    // Accepts an object with "topics" or a bare array. An object without that key gives null and,
    // like a plain number or text at the top, fails the test below.
    const ordered_json list = root.is_object() ? root.value("topics", ordered_json()) : root;
    if (!list.is_array())
        throw ZarnError(QStringLiteral("„%1“ enthält keine Liste „topics“.").arg(path));
    QList<BcfTopic> topics;
    // Passes the folder of the JSON file, so picture names resolve beside that file and not in the
    // directory the tool was started from.
    for (const ordered_json& item : list)
        topics.append(topicOf(item, QFileInfo(path).absolutePath()));
    return topics;
}

// What a read-back topic keeps of the one written: dates to the second, empty authors as the
// writer fills them, camera numbers to six decimals, blank comments already gone.
BcfTopic asWritten(BcfTopic topic)
{
    // Cuts to the full second downwards, also before 1970. The C++ remainder of a negative number
    // is negative, so it is shifted into 0 to 999999 first: for -1 the remainder becomes 999999
    // and the result -1000000, where plain % would give 0. For 2500000 it is 500000, leaving
    // 2000000.
    const auto second = [](const ZarnDateTime& t) {
        const qint64 micros = t.microsSinceEpoch();
        return ZarnDateTime::fromMicrosSinceEpoch(micros - ((micros % 1000000) + 1000000) % 1000000, false);
    };
    topic.creationDate = second(topic.creationDate);
    if (topic.modifiedDate)
        topic.modifiedDate = second(*topic.modifiedDate);
    if (topic.dueDate)
        topic.dueDate = second(*topic.dueDate);
    // Has to match the name the writer puts in, here and for the comments below; otherwise each
    // empty author would be reported as a difference.
    if (topic.creationAuthor.isEmpty())
        topic.creationAuthor = QStringLiteral("ZARNOVA");
    for (BcfComment& comment : topic.comments) {
        comment.date = second(comment.date);
        if (comment.author.isEmpty())
            comment.author = QStringLiteral("ZARNOVA");
    }
    if (topic.camera) {
        // For example, 0.12345678 becomes 123456.78, is rounded to 123457 and ends as 0.123457.
        const auto six = [](double v) { return std::round(v * 1e6) / 1e6; };
        // Loops over pointers so that the camera's own vectors are changed; a list of the arrays
        // themselves would hold copies.
        for (auto* vector : {&topic.camera->viewPoint, &topic.camera->direction, &topic.camera->upVector}) {
            for (double& v : *vector)
                v = six(v);
        }
        topic.camera->fieldOfView = six(topic.camera->fieldOfView);
    }
    return topic;
}

ordered_json roundTrip(const QString& in, const QString& out, const QString& ifc, const QString& project)
{
    const QList<BcfTopic> first = Bcf::readFile(in);
    const QByteArray written = Bcf::write(first, ifc, project);
    bcfProbeWrite(out, written);
    // Reads the file back from disk instead of decoding the bytes in memory, so the file writing
    // is part of the test.
    const QList<BcfTopic> second = Bcf::readFile(out);
    ordered_json differences = ordered_json::array();
    if (first.size() != second.size())
        differences.push_back(
            str(QStringLiteral("Themen: %1 gelesen, %2 zurückgelesen").arg(first.size()).arg(second.size())));
    // Pairs topics by position and stops at the shorter list. With 5 read and 4 read back, four
    // pairs are compared and the missing one shows in the count message above. A changed order
    // would appear as differences in the fields.
    for (qsizetype i = 0; i < std::min(first.size(), second.size()); ++i) {
        // Just the first reading is adjusted to what the format keeps. The second is taken as it
        // is, so a loss beyond the expected ones becomes visible.
        ordered_json before = topicJson(asWritten(first[i]));
        ordered_json after = topicJson(second[i]);
        // A topic without a viewpoint gets none written; one without a viewpoint GUID gets a new one.
        if (!first[i].hasViewpoint())
            before["viewpointGuid"] = nullptr;
        else if (!first[i].viewpointGuid)
            before["viewpointGuid"] = after["viewpointGuid"];
        // Both sides come from topicJson and have the same keys, so going through one side covers
        // them all. A difference is reported as GUID and field name, without the two values.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (after[it.key()] != it.value())
                differences.push_back(
                    str(QStringLiteral("%1: %2").arg(first[i].guid, QString::fromStdString(it.key()))));
        }
    }
    ordered_json entries = ordered_json::array();
    // Lists the names inside the archive from the bytes just written, so the output also shows how
    // the archive is laid out.
    SafeZipArchive archive = SafeZip::decode(written);
    for (const SafeZipArchive::Entry& entry : archive.entries())
        entries.push_back(str(entry.name));
    return {{"topics", second.size()}, {"bytes", written.size()}, {"entries", entries}, {"differences", differences}};
}

// The elements of the model's mesh metadata by GUID, with their storeys' names.
QHash<QString, BcfModelElement> elementsOfMeta(const QString& path)
{
    // The metadata uses one-letter keys. The storeys are gone through first because an element
    // carries its storey's GUID but not its name.
    const Ifc3dModelData meta = Ifc3dModelData::fromJson(bcfProbeRead(path));
    QHash<QString, QString> storeyNames;
    for (const QJsonObject& storey : meta.storeys)
        storeyNames.insert(storey.value(QStringLiteral("g")).toString(), storey.value(QStringLiteral("n")).toString());
    QHash<QString, BcfModelElement> elements;
    for (const QJsonObject& object : meta.elements) {
        BcfModelElement element;
        element.guid = object.value(QStringLiteral("g")).toString();
        element.name = object.value(QStringLiteral("n")).toString();
        element.typeName = Ifc3dPageState::typeName(object.value(QStringLiteral("t")).toString());
        element.storeyGuid = object.value(QStringLiteral("s")).toString();
        // An element whose storey is not in the list gets an empty storey name, not an error.
        element.storeyName = storeyNames.value(element.storeyGuid);
        // Elements without a GUID are left out, as they could not be looked up. If a GUID occurs
        // twice, the later element replaces the earlier one.
        if (!element.guid.isEmpty())
            elements.insert(element.guid, element);
    }
    return elements;
}

// The one view every element gets: the camera (inline JSON or a file) and the picture given.
BcfViewSource fixedView(const ZarnToolArgs& args)
{
    BcfView view;
    if (const std::optional<QString> png = args.option(QStringLiteral("png")))
        view.png = bcfProbeRead(*png);
    if (const std::optional<QString> camera = args.option(QStringLiteral("camera"))) {
        // A text that begins with "{" after trimming is taken as the JSON itself, anything else as
        // a file name. So {"viewPoint": …} is parsed directly and camera.json is opened.
        const QByteArray text = camera->trimmed().startsWith(u'{') ? camera->toUtf8() : bcfProbeRead(*camera);
        view.camera = cameraOf(parseJsonText(text, QStringLiteral("Die Kamera")));
    }
    // Captures the view by value because the local one is gone when the function is called. Files
    // are read once above, so a bad picture or camera fails before any topic is fetched. The GUID
    // passed in is ignored.
    return [view](const QString&) { return view; };
}

ordered_json bcf(const QStringList& words)
{
    // value(0) gives an empty text when no words were passed, where indexing would be out of
    // bounds.
    const QString verb = words.value(0);
    // One set of options serves all the verbs, so an option that a verb does not use is accepted
    // and has no effect.
    const ZarnToolArgs args = ZarnToolArgs::parse(
        words.mid(1),
        {QStringLiteral("ifc"), QStringLiteral("project"), QStringLiteral("model"), QStringLiteral("model-name"),
         QStringLiteral("meta"), QStringLiteral("actor"), QStringLiteral("png"), QStringLiteral("camera"),
         QStringLiteral("project-name"), QStringLiteral("out")},
        {QStringLiteral("open-only")});
    // read, write and roundtrip work on files alone and return before the project and model are
    // demanded.
    if (verb == u"read")
        return topicsJson(Bcf::readFile(args.positional(0, QStringLiteral("<Datei>"))));
    if (verb == u"write") {
        // The topics are built completely before the target is written, so an error in the JSON
        // leaves an existing archive untouched.
        const QList<BcfTopic> topics = topicsOfFile(args.positional(0, QStringLiteral("<topics.json>")));
        const QString out = args.positional(1, QStringLiteral("<Ziel.bcfzip>"));
        const QByteArray bytes = Bcf::write(topics, args.option(QStringLiteral("ifc")).value_or(QString()),
                                            args.option(QStringLiteral("project")).value_or(QString()));
        bcfProbeWrite(out, bytes);
        return {{"file", str(out)}, {"topics", topics.size()}, {"bytes", bytes.size()}};
    }
    if (verb == u"roundtrip")
        return roundTrip(args.positional(0, QStringLiteral("<Quelle>")), args.positional(1, QStringLiteral("<Ziel>")),
                         args.option(QStringLiteral("ifc")).value_or(QString()),
                         args.option(QStringLiteral("project")).value_or(QString()));

    // Demanded before the remaining verbs are told apart. A mistyped verb without these two
    // options therefore reports the missing option, not the unknown action.
    const QString project = args.requireOption(QStringLiteral("project"));
    const QString model = args.requireOption(QStringLiteral("model"));
    BimBcfRepository repo;
    if (verb == u"import") {
        // The archive is read before the store is called, so an unreadable file imports nothing.
        const QList<BcfTopic> topics = Bcf::readFile(args.positional(0, QStringLiteral("<Datei>")));
        const BcfImportResult result =
            repo.importTopics(project, model, args.requireOption(QStringLiteral("model-name")), topics,
                              elementsOfMeta(args.requireOption(QStringLiteral("meta"))),
                              args.option(QStringLiteral("actor")).value_or(QStringLiteral("zarn_probe")));
        return {{"created", result.created},
                {"skipped", result.skipped},
                {"atElement", result.atElement},
                {"withoutElement", result.withoutElement}};
    }
    // Uses the same selection and the same fixed view as export, so it shows which topics an
    // export with these options would take.
    if (verb == u"topics")
        return topicsJson(repo.topicsOfModel(project, model, args.flag(QStringLiteral("open-only")), fixedView(args)));
    if (verb == u"export") {
        // Demanded before the store is queried, so a forgotten target ends the command early.
        const QString out = args.requireOption(QStringLiteral("out"));
        const QList<BcfTopic> topics =
            repo.topicsOfModel(project, model, args.flag(QStringLiteral("open-only")), fixedView(args));
        // Here --project already holds the ID used for the query, so the name for the archive
        // comes from --project-name. For write and roundtrip, --project is that name.
        const QByteArray bytes = Bcf::write(topics, args.option(QStringLiteral("ifc")).value_or(QString()),
                                            args.option(QStringLiteral("project-name")).value_or(QString()));
        bcfProbeWrite(out, bytes);
        return {{"file", str(out)}, {"topics", topics.size()}, {"bytes", bytes.size()}};
    }
    throw ZarnError(
        QStringLiteral("Unbekannte Aktion „%1“: read, write, roundtrip, import, topics oder export.").arg(verb));
}

} // namespace

// Registers a single command; bcf() picks the action by its first word. A new action needs its
// branch there, its options in the parse call and its line in the usage text here.
QList<ZarnToolCommand> probeBcfCommands()
{
    return {
        {QStringLiteral("bcf"),
         QStringLiteral("bcf read <Datei> | write <topics.json> [--ifc <Name>] [--project <Name>] <Ziel.bcfzip> | "
                        "roundtrip <Quelle> <Ziel> [--ifc <Name>] [--project <Name>] | "
                        "import --project <P> --model <M> --model-name <N> --meta <json> [--actor <A>] <Datei> | "
                        "topics --project <P> --model <M> [--open-only] [--png <Datei>] [--camera <json>] | "
                        "export --project <P> --model <M> [--open-only] [--png <Datei>] [--camera <json>] "
                        "[--ifc <Name>] [--project-name <Name>] --out <Datei>"),
         QStringLiteral("BCF-Archive: Themen lesen (Bild als Grösse und SHA-1), aus JSON schreiben, lesen-schreiben-"
                        "lesen mit den Abweichungen; Themen als Vorgänge einlesen und die Vorgänge an Bauteilen eines "
                        "Modells als Themen ausgeben"),
         bcf},
    };
}
