/*
 * Turns BCF issue archives into topics and topics back into archives. Reading indexes the
 * archive's file entries by name, takes each markup entry in sorted order and builds one topic
 * from it, then follows the first viewpoint it lists to the viewpoint file and the snapshot in the
 * same folder. Missing or unreadable parts fall back to defaults or stay unset; a markup without a
 * usable topic yields none. Writing goes the other way: a version file, an optional project file,
 * then per topic a markup and, if there is something to show, a viewpoint file and snapshot whose
 * names and GUID match what the markup states.
 */
#include "core/bim/bcf.h"

#include "core/ava/xml_doc.h"
#include "core/ava/xml_writing.h"
#include "core/files/zip_writer.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Used both to find markups and to name them on writing. The leading slash means a markup lying at
// the top of the archive, outside a folder, does not count.
const QString markupSuffix = QStringLiteral("/markup.bcf");

// The first child element of that exact name (prefix included), or none.
int bcfChild(const XmlDoc& doc, int node, QStringView name)
{
    for (int child = doc.firstChild(node); child != XmlDoc::none; child = doc.nextSibling(child)) {
        if (doc.name(child) == name)
            return child;
    }
    return XmlDoc::none;
}

// Looks at direct children only and keeps document order. Without a match the list is empty, so
// callers loop over it or append it unchecked.
QList<int> bcfChildren(const XmlDoc& doc, int node, QStringView name)
{
    QList<int> found;
    for (int child = doc.firstChild(node); child != XmlDoc::none; child = doc.nextSibling(child)) {
        if (doc.name(child) == name)
            found.append(child);
    }
    return found;
}

// The text of the child, trimmed; empty without one.
QString bcfChildText(const XmlDoc& doc, int node, QStringView name)
{
    // A missing child and a blank one both give an empty string, so callers cannot tell them apart
    // and treat both as not given.
    const int child = bcfChild(doc, node, name);
    return child == XmlDoc::none ? QString() : doc.text(child).trimmed();
}

// A non-empty attribute value, or none.
std::optional<QString> bcfAttribute(const XmlDoc& doc, int node, QStringView name)
{
    std::optional<QString> value = doc.attribute(node, name);
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// Gives local time; Bcf::date turns it back to UTC on writing. Empty and unreadable texts both
// give none, which lets the caller decide: a creation date falls back to the time of reading, a
// due date stays unset.
std::optional<ZarnDateTime> bcfParseDate(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<ZarnDateTime> parsed = ZarnDateTime::parse(text);
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    return parsed->toLocal();
}

std::optional<double> bcfNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A camera at infinity cannot be shown or written back.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// All or nothing: one missing or unreadable axis voids the whole vector, so no half-filled
// position with zeros in the gaps reaches the camera.
std::optional<std::array<double, 3>> bcfVector(const XmlDoc& doc, int camera, QStringView name)
{
    const int vector = bcfChild(doc, camera, name);
    if (vector == XmlDoc::none)
        return std::nullopt;
    std::array<double, 3> values{};
    const QStringView axes[] = {u"X", u"Y", u"Z"};
    for (int i = 0; i < 3; ++i) {
        const int axis = bcfChild(doc, vector, axes[i]);
        if (axis == XmlDoc::none)
            return std::nullopt;
        const std::optional<double> value = bcfNumber(doc.text(axis));
        if (!value)
            return std::nullopt;
        values[size_t(i)] = *value;
    }
    return values;
}

// The error text is dropped. Callers recognise a failed parse by isNull() and must test it before
// using the root.
XmlDoc bcfParse(const QByteArray& bytes)
{
    QString error;
    return XmlDoc::parseUtf8(bytes, &error);
}

// The archive's file entries by their names with "/" for "\"; a later entry of the same name wins.
class BcfEntries {
public:
    // Keeps a reference to the archive, not a copy, so the archive must outlive this object. The
    // map's values are positions in archive.entries().
    explicit BcfEntries(SafeZipArchive& archive) : m_archive(archive)
    {
        const std::vector<SafeZipArchive::Entry>& entries = archive.entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            // Some archives separate folders with backslashes: "abc\markup.bcf" is stored as
            // "abc/markup.bcf", so the suffix test and the lookups by folder prefix work for both
            // forms.
            if (!entries[i].isDirectory)
                m_files.insert(QString(entries[i].name).replace(QLatin1Char('\\'), QLatin1Char('/')), i);
        }
    }

    QStringList markups() const
    {
        QStringList names;
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            if (it.key().endsWith(markupSuffix))
                names.append(it.key());
        }
        // A QHash has no dependable iteration order; without the sort the topics could come out in
        // a different order on each run.
        std::sort(names.begin(), names.end());
        return names;
    }

    // None means that no entry has this exact name, case included. The bytes are fetched only now,
    // so entries nobody asks for are not read through this class.
    std::optional<QByteArray> read(const QString& name) const
    {
        const auto it = m_files.constFind(name);
        if (it == m_files.cend())
            return std::nullopt;
        return m_archive.read(m_archive.entries()[*it]);
    }

private:
    SafeZipArchive& m_archive;
    QHash<QString, size_t> m_files;
};

// The non-empty IfcGuid attributes of the element's Component children.
QStringList bcfComponents(const XmlDoc& doc, int node)
{
    QStringList guids;
    for (int component : bcfChildren(doc, node, u"Component")) {
        if (const std::optional<QString> guid = bcfAttribute(doc, component, u"IfcGuid"))
            guids.append(*guid);
    }
    return guids;
}

// An xs:boolean attribute; none when absent or not one.
std::optional<bool> bcfBoolean(const XmlDoc& doc, int node, QStringView name)
{
    // The comparison is case-sensitive after trimming: "1" and " true " count as true, "TRUE"
    // gives none. None is kept apart from false because an unset hint is not written back.
    const std::optional<QString> value = doc.attribute(node, name);
    if (!value)
        return std::nullopt;
    const QString text = value->trimmed();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

// Accepts six or eight hex digits over the whole text: "FF8800" and "80FF8800" pass, "#FF8800" and
// "FFF" do not. Lower case passes too, so both callers convert to upper case first.
bool bcfIsColor(const QString& text)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?")));
    return form.match(text).hasMatch();
}

// Accepts XmlDoc::none as the node, so the result of bcfChild can be passed in directly; the topic
// then keeps its default visibility and no colours.
void readComponents(const XmlDoc& doc, int components, BcfTopic& topic)
{
    if (components == XmlDoc::none)
        return;
    if (const int hints = bcfChild(doc, components, u"ViewSetupHints"); hints != XmlDoc::none) {
        topic.visibility.spacesVisible = bcfBoolean(doc, hints, u"SpacesVisible");
        topic.visibility.spaceBoundariesVisible = bcfBoolean(doc, hints, u"SpaceBoundariesVisible");
        topic.visibility.openingsVisible = bcfBoolean(doc, hints, u"OpeningsVisible");
    }
    // Two defaults meet here: without a Visibility element the topic keeps the struct's default,
    // everything shown, while an element lacking the attribute means nothing is shown but the
    // exceptions.
    if (const int visibility = bcfChild(doc, components, u"Visibility"); visibility != XmlDoc::none) {
        // The format's default: without the attribute only the exceptions are shown.
        topic.visibility.defaultVisibility = bcfBoolean(doc, visibility, u"DefaultVisibility").value_or(false);
        for (int exceptions : bcfChildren(doc, visibility, u"Exceptions"))
            topic.visibility.exceptions += bcfComponents(doc, exceptions);
    }
    for (int coloring : bcfChildren(doc, components, u"Coloring")) {
        for (int node : bcfChildren(doc, coloring, u"Color")) {
            // A colour that is no hex colour cannot be shown nor written back.
            const QString color = doc.attribute(node, u"Color").value_or(QString()).trimmed().toUpper();
            BcfColoring group{color, bcfComponents(doc, node)};
            if (bcfIsColor(color) && !group.components.isEmpty())
                topic.coloring.append(std::move(group));
        }
    }
}

void readViewpoint(const XmlDoc& doc, BcfTopic& topic)
{
    const int root = doc.root();
    // Visits every descendant, relying on them being numbered from root + 1 up to end(root).
    // Selection is thus found at any depth, while the other parts are looked up only at their
    // fixed places.
    for (int node = root + 1; node < doc.end(root); ++node) {
        if (doc.name(node) == u"Selection")
            topic.selection += bcfComponents(doc, node);
    }
    readComponents(doc, bcfChild(doc, root, u"Components"), topic);
    const int perspective = bcfChild(doc, root, u"PerspectiveCamera");
    // Leaving here keeps the selection, visibility and colours already stored; only the camera
    // stays unset.
    if (perspective == XmlDoc::none)
        return;
    const auto viewPoint = bcfVector(doc, perspective, u"CameraViewPoint");
    const auto direction = bcfVector(doc, perspective, u"CameraDirection");
    const auto up = bcfVector(doc, perspective, u"CameraUpVector");
    // A camera needs all three vectors. With one missing the topic gets no camera at all, instead
    // of one with a zero vector.
    if (!viewPoint || !direction || !up)
        return;
    BcfCamera camera;
    camera.viewPoint = *viewPoint;
    camera.direction = *direction;
    camera.upVector = *up;
    const int fov = bcfChild(doc, perspective, u"FieldOfView");
    // 45 degrees stand in for a missing or unreadable angle. A readable one is kept as it is and
    // limited only on writing: 30 stays 30 in the topic and goes out as "45.0".
    camera.fieldOfView = (fov == XmlDoc::none ? std::nullopt : bcfNumber(doc.text(fov))).value_or(45.0);
    topic.camera = camera;
}

// The caller passes the time in, so all topics and comments without a readable date in one archive
// get the same one.
std::optional<BcfTopic> readTopic(const BcfEntries& entries, const QString& markupName, const ZarnDateTime& now)
{
    const std::optional<QByteArray> bytes = entries.read(markupName);
    if (!bytes)
        return std::nullopt;
    const XmlDoc doc = bcfParse(*bytes);
    if (doc.isNull())
        return std::nullopt;
    const int root = doc.root();
    const int topicNode = bcfChild(doc, root, u"Topic");
    if (topicNode == XmlDoc::none)
        return std::nullopt;
    // Keeps the slash at the end, ready for file names to be appended: "abc/markup.bcf" has 14
    // characters, less 10 leaves "abc/".
    const QString prefix = markupName.left(markupName.size() - QStringLiteral("markup.bcf").size());

    BcfTopic topic;
    // Without a Guid attribute the folder name serves, as "abc/" becomes "abc". The prefix is
    // copied first because remove() changes the string in place, and the prefix is needed again
    // below.
    topic.guid = bcfAttribute(doc, topicNode, u"Guid").value_or(QString(prefix).remove(QLatin1Char('/')));
    topic.topicType = bcfAttribute(doc, topicNode, u"TopicType").value_or(QStringLiteral("Issue"));
    topic.topicStatus = bcfAttribute(doc, topicNode, u"TopicStatus").value_or(QStringLiteral("Open"));
    topic.title = bcfChildText(doc, topicNode, u"Title");
    topic.description = bcfChildText(doc, topicNode, u"Description");
    topic.priority = bcfChildText(doc, topicNode, u"Priority");
    topic.creationAuthor = bcfChildText(doc, topicNode, u"CreationAuthor");
    topic.assignedTo = bcfChildText(doc, topicNode, u"AssignedTo");
    topic.referenceLink = bcfChildText(doc, topicNode, u"ReferenceLink");
    topic.creationDate = bcfParseDate(bcfChildText(doc, topicNode, u"CreationDate")).value_or(now);
    topic.modifiedDate = bcfParseDate(bcfChildText(doc, topicNode, u"ModifiedDate"));
    topic.dueDate = bcfParseDate(bcfChildText(doc, topicNode, u"DueDate"));
    // Walks all descendants of the topic, not just its children. A Labels element that has child
    // elements is passed over itself, but the walk still visits what lies inside it.
    for (int node = topicNode + 1; node < doc.end(topicNode); ++node) {
        if (doc.name(node) != u"Labels" || doc.firstChild(node) != XmlDoc::none)
            continue;
        const QString label = doc.text(node).trimmed();
        if (!label.isEmpty())
            topic.labels.append(label);
    }

    // Comments directly below the markup (2.1), then those inside the topic (later versions).
    QList<int> comments = bcfChildren(doc, root, u"Comment");
    for (int group : bcfChildren(doc, topicNode, u"Comments"))
        comments += bcfChildren(doc, group, u"Comment");
    for (int node : comments) {
        // The name occurs on two levels: the outer Comment is the entry, the inner one holds its
        // text. Entries without text, such as a bare viewpoint link, are dropped.
        const QString text = bcfChildText(doc, node, u"Comment");
        if (text.isEmpty())
            continue;
        BcfComment comment;
        // A comment without its own GUID gets a random one, so reading the same archive twice
        // gives it two different GUIDs.
        comment.guid = bcfAttribute(doc, node, u"Guid").value_or(Bcf::newGuid());
        comment.author = bcfChildText(doc, node, u"Author");
        comment.date = bcfParseDate(bcfChildText(doc, node, u"Date")).value_or(now);
        comment.text = text;
        topic.comments.append(comment);
    }

    // The same name has two meanings: directly below the markup each Viewpoints element is one
    // viewpoint, inside the topic it is a group of ViewPoint elements.
    QList<int> viewpoints = bcfChildren(doc, root, u"Viewpoints");
    for (int group : bcfChildren(doc, topicNode, u"Viewpoints"))
        viewpoints += bcfChildren(doc, group, u"ViewPoint");
    // Without a listed viewpoint the folder is not searched, so a viewpoint file or snapshot that
    // the markup does not mention is left out.
    if (viewpoints.isEmpty())
        return topic;
    // A topic holds one viewpoint. The first wins, and those directly below the markup come before
    // those inside the topic.
    const int viewpoint = viewpoints.first();
    topic.viewpointGuid = bcfAttribute(doc, viewpoint, u"Guid");
    const QString viewpointFile = bcfChildText(doc, viewpoint, u"Viewpoint");
    const QString snapshotFile = bcfChildText(doc, viewpoint, u"Snapshot");
    if (const std::optional<QByteArray> visinfo =
            entries.read(prefix + (viewpointFile.isEmpty() ? QStringLiteral("viewpoint.bcfv") : viewpointFile))) {
        const XmlDoc view = bcfParse(*visinfo);
        if (!view.isNull())
            readViewpoint(view, topic);
    }
    // Read whether or not the viewpoint file was found or could be parsed, so a picture survives a
    // damaged view. The bytes are stored without a look at their format.
    topic.snapshot = entries.read(prefix + (snapshotFile.isEmpty() ? QStringLiteral("snapshot.png") : snapshotFile));
    return topic;
}

// Keeps the author elements from being written empty. Reading such an archive back gives this
// name, not the empty author.
QString orAuthor(const QString& author)
{
    return author.isEmpty() ? QStringLiteral("ZARNOVA") : author;
}

QString bcfBooleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The caller must have started the parent element and must have written its attributes already,
// since none can follow once a child has begun.
void writeComponents(AvaXmlWriter& view, const QStringList& guids)
{
    for (const QString& guid : guids) {
        view.start(QStringLiteral("Component"));
        view.attribute(QStringLiteral("IfcGuid"), guid);
        view.end();
    }
}

} // namespace

QList<BcfTopic> Bcf::read(const QByteArray& archive)
{
    // Needs a name because the overload takes a non-const reference, and it must live until the
    // last topic is read, as the entries are fetched through it.
    SafeZipArchive opened = SafeZip::decode(archive);
    return read(opened);
}

QList<BcfTopic> Bcf::readFile(const QString& path)
{
    SafeZipArchive opened = SafeZip::readArchiveFile(path);
    return read(opened);
}

QList<BcfTopic> Bcf::read(SafeZipArchive& archive)
{
    const BcfEntries entries(archive);
    const ZarnDateTime now = ZarnClock::nowLocal();
    QList<BcfTopic> topics;
    for (const QString& markup : entries.markups()) {
        // A markup that yields no topic is skipped without a message, so the result can be shorter
        // than the list of markups.
        if (std::optional<BcfTopic> topic = readTopic(entries, markup, now))
            topics.append(std::move(*topic));
    }
    return topics;
}

// Each topic's guid names its folder, so the guids in one call must differ; two equal ones would
// give the same entry names.
QByteArray Bcf::write(const QList<BcfTopic>& topics, const QString& ifcFileName, const QString& projectName)
{
    ZipWriter zip;
    {
        AvaXmlWriter xml;
        xml.start(QStringLiteral("Version"));
        xml.attribute(QStringLiteral("VersionId"), QStringLiteral("2.1"));
        xml.text(QStringLiteral("DetailedVersion"), QStringLiteral("2.1"));
        // finish() closes the elements still open, which is why Version has no end() of its own.
        // The roots below rely on this too.
        zip.addFile(QStringLiteral("bcf.version"), xml.finish());
    }
    if (!projectName.isEmpty()) {
        AvaXmlWriter xml;
        xml.start(QStringLiteral("ProjectExtension"));
        xml.start(QStringLiteral("Project"));
        // A new ID on every call: two exports of the same project do not share it.
        xml.attribute(QStringLiteral("ProjectId"), newGuid());
        xml.text(QStringLiteral("Name"), projectName);
        xml.end();
        xml.empty(QStringLiteral("ExtensionSchema"));
        zip.addFile(QStringLiteral("project.bcfp"), xml.finish());
    }

    for (const BcfTopic& topic : topics) {
        const bool hasViewpoint = topic.hasViewpoint();
        // Settled once per topic because three places must agree on it: the link in each comment,
        // the Viewpoints entry and the viewpoint file itself.
        const QString viewpointGuid = topic.viewpointGuid.value_or(newGuid());

        AvaXmlWriter markup;
        markup.start(QStringLiteral("Markup"));
        if (!ifcFileName.isEmpty()) {
            markup.start(QStringLiteral("Header"));
            markup.start(QStringLiteral("File"));
            markup.attribute(QStringLiteral("isExternal"), QStringLiteral("true"));
            markup.text(QStringLiteral("Filename"), ifcFileName);
            markup.end();
            markup.end();
        }
        // The child elements follow the sequence the BCF 2.1 schema prescribes, so a new one has
        // to go into its place there, not at the end. Attributes must come before the first child.
        markup.start(QStringLiteral("Topic"));
        markup.attribute(QStringLiteral("Guid"), topic.guid);
        markup.attribute(QStringLiteral("TopicType"), topic.topicType);
        markup.attribute(QStringLiteral("TopicStatus"), topic.topicStatus);
        if (!topic.referenceLink.isEmpty())
            markup.text(QStringLiteral("ReferenceLink"), topic.referenceLink);
        markup.text(QStringLiteral("Title"), topic.title);
        if (!topic.priority.isEmpty())
            markup.text(QStringLiteral("Priority"), topic.priority);
        for (const QString& label : topic.labels)
            markup.text(QStringLiteral("Labels"), label);
        markup.text(QStringLiteral("CreationDate"), date(topic.creationDate));
        markup.text(QStringLiteral("CreationAuthor"), orAuthor(topic.creationAuthor));
        if (topic.modifiedDate)
            markup.text(QStringLiteral("ModifiedDate"), date(*topic.modifiedDate));
        if (topic.dueDate)
            markup.text(QStringLiteral("DueDate"), date(*topic.dueDate));
        if (!topic.assignedTo.isEmpty())
            markup.text(QStringLiteral("AssignedTo"), topic.assignedTo);
        if (!topic.description.isEmpty())
            markup.text(QStringLiteral("Description"), topic.description);
        // Closes Topic first, so that comments and viewpoints become its siblings below Markup,
        // where version 2.1 has them and readTopic looks first.
        markup.end();
        for (const BcfComment& comment : topic.comments) {
            markup.start(QStringLiteral("Comment"));
            markup.attribute(QStringLiteral("Guid"), comment.guid);
            markup.text(QStringLiteral("Date"), date(comment.date));
            markup.text(QStringLiteral("Author"), orAuthor(comment.author));
            markup.text(QStringLiteral("Comment"), comment.text);
            // Every comment is linked to the topic's one viewpoint. readTopic does not read this
            // link back.
            if (hasViewpoint) {
                markup.start(QStringLiteral("Viewpoint"));
                markup.attribute(QStringLiteral("Guid"), viewpointGuid);
                markup.end();
            }
            markup.end();
        }
        if (hasViewpoint) {
            markup.start(QStringLiteral("Viewpoints"));
            markup.attribute(QStringLiteral("Guid"), viewpointGuid);
            markup.text(QStringLiteral("Viewpoint"), QStringLiteral("viewpoint.bcfv"));
            // Tests the same condition as the addFile for the picture below, so the markup names a
            // snapshot exactly when one is stored.
            if (topic.snapshot)
                markup.text(QStringLiteral("Snapshot"), QStringLiteral("snapshot.png"));
            markup.end();
        }
        zip.addFile(topic.guid + markupSuffix, markup.finish());
        // Skips no picture, because a snapshot alone already makes hasViewpoint() true.
        if (!hasViewpoint)
            continue;

        AvaXmlWriter view;
        view.start(QStringLiteral("VisualizationInfo"));
        view.attribute(QStringLiteral("Guid"), viewpointGuid);
        const BcfVisibility& visibility = topic.visibility;
        view.start(QStringLiteral("Components"));
        // Asks whether the hints are set, not whether they are true: openings set to false still
        // need the element, while three unset hints leave it out.
        if (visibility.spacesVisible || visibility.spaceBoundariesVisible || visibility.openingsVisible) {
            view.start(QStringLiteral("ViewSetupHints"));
            const std::pair<const char*, const std::optional<bool>*> hints[] = {
                {"SpacesVisible", &visibility.spacesVisible},
                {"SpaceBoundariesVisible", &visibility.spaceBoundariesVisible},
                {"OpeningsVisible", &visibility.openingsVisible}};
            for (const auto& [name, hint] : hints) {
                if (*hint)
                    view.attribute(QLatin1String(name), bcfBooleanText(**hint));
            }
            view.end();
        }
        if (!topic.selection.isEmpty()) {
            view.start(QStringLiteral("Selection"));
            writeComponents(view, topic.selection);
            view.end();
        }
        view.start(QStringLiteral("Visibility"));
        // Written even when everything is shown, because a Visibility element without this
        // attribute is read as false, which would hide all components.
        view.attribute(QStringLiteral("DefaultVisibility"), bcfBooleanText(visibility.defaultVisibility));
        if (!visibility.exceptions.isEmpty()) {
            view.start(QStringLiteral("Exceptions"));
            writeComponents(view, visibility.exceptions);
            view.end();
        }
        view.end();
        // Filtered before anything is written, so that no empty Coloring element appears when
        // every group is dropped. A group with " ff8800 " and one component passes as "FF8800".
        QList<BcfColoring> coloring;
        for (const BcfColoring& group : topic.coloring) {
            // The schema takes upper-case hex digits only and a colour needs its components.
            const QString color = group.color.trimmed().toUpper();
            if (bcfIsColor(color) && !group.components.isEmpty())
                coloring.append({color, group.components});
        }
        if (!coloring.isEmpty()) {
            view.start(QStringLiteral("Coloring"));
            for (const BcfColoring& group : coloring) {
                view.start(QStringLiteral("Color"));
                view.attribute(QStringLiteral("Color"), group.color);
                writeComponents(view, group.components);
                view.end();
            }
            view.end();
        }
        // Closes Components; the camera belongs beside it, directly below the root, where
        // readViewpoint looks for it.
        view.end();
        if (topic.camera) {
            const BcfCamera& camera = *topic.camera;
            view.start(QStringLiteral("PerspectiveCamera"));
            const std::pair<const char*, const std::array<double, 3>*> vectors[] = {
                {"CameraViewPoint", &camera.viewPoint},
                {"CameraDirection", &camera.direction},
                {"CameraUpVector", &camera.upVector}};
            for (const auto& [name, vector] : vectors) {
                view.start(QLatin1String(name));
                view.text(QStringLiteral("X"), n((*vector)[0]));
                view.text(QStringLiteral("Y"), n((*vector)[1]));
                view.text(QStringLiteral("Z"), n((*vector)[2]));
                view.end();
            }
            // The 2.1 schema allows 45 to 60 degrees; other tools refuse a viewpoint outside.
            view.text(QStringLiteral("FieldOfView"), n(std::clamp(camera.fieldOfView, 45.0, 60.0)));
            view.end();
        }
        zip.addFile(topic.guid + QStringLiteral("/viewpoint.bcfv"), view.finish());
        if (topic.snapshot)
            // A PNG is deflated inside already: deflating it again gains nothing and costs seconds per
            // hundred pictures.
            zip.addFile(topic.guid + QStringLiteral("/snapshot.png"), *topic.snapshot, ZipWriter::Method::store);
    }
    return zip.finish();
}

QString Bcf::newGuid()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    std::array<uchar, 16> bytes{};
    // Splits each word into four bytes, lowest first: byte 5 comes from words[1] shifted right by
    // 8 bits.
    for (size_t i = 0; i < 16; ++i)
        bytes[i] = uchar(words[i / 4] >> (8 * (i % 4)));
    // Puts the version, 4, into the upper half of byte 6: 0xA7 becomes 0x47.
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40);
    // Sets the two top bits to the standard variant, binary 10: 0xFF becomes 0xBF, so the fourth
    // group starts with 8, 9, a or b.
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80);
    // The explicit length of 16 matters: a random zero byte would otherwise end the array early
    // and shorten the GUID.
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), 16).toHex());
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

// Tests the form only: both letter cases and any version digit pass, while surrounding braces or
// blanks fail.
bool Bcf::isGuid(const QString& text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return form.match(text).hasMatch();
}

QString Bcf::date(const ZarnDateTime& time)
{
    // The conversion has to come before formatting, since the "Z" is added as plain text: 14:30:45
    // at two hours ahead of UTC is written as 12:30:45Z.
    const ZarnDateTime utc = time.toUtc();
    return utc.date().toString(QStringLiteral("yyyy-MM-dd")) + u'T' + utc.time().toString(QStringLiteral("HH:mm:ss")) +
           u'Z';
}

QString Bcf::n(double value)
{
    QString text = QString::number(value, 'f', 6);
    // Infinity and "nan" come out without a point and are returned unchanged. Finite values have
    // one here.
    if (!text.contains(u'.'))
        return text;
    // The point stops the loop, so zeros before it are kept: 100 goes from "100.000000" to "100."
    // and then to "100.0". Values too small for six decimals, such as 0.0000001, end as "0.0".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text += u'0';
    return text;
}
