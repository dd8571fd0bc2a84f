/*
 * Reads and writes BCF archives with Bcf and checks the topics that come out. One group of tests
 * works on a folder of sample archives and is skipped when that folder isn't there; the other
 * builds small archives in memory with ZipBuilder. Round trips go from read or built topics
 * through Bcf::write and Bcf::read to expectKept, which states what may change on the way. Samples
 * of version 2.1 are also compared with their unzipped files, read by Qt's own XML classes as a
 * second opinion. The last test holds what happens with oversized or malformed archives.
 */
#include "core/bim/bcf.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "support/bcf_archive.h"
#include "support/xml_lint.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// An empty result means the sample folder isn't there. Tests that depend on it skip themselves,
// and the others leave out just the schema check.
QString bcfFormats()
{
    return ZarnBcfArchive::formats();
}

// A file that can't be opened gives no bytes. Callers pass the result to QDomDocument::setContent,
// which then fails, so a missing file is handled like an unreadable one.
QByteArray bcfFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks through all subfolders, so the tests need not know how the samples are grouped. The first
// hit counts, and an unknown name gives an empty path.
QString v2Case(const QString& name)
{
    QDirIterator it(bcfFormats() + QStringLiteral("/test-cases/v2"), {name + QStringLiteral(".bcfzip")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Takes the direct Component children in document order. A null parent is fine: its first child is
// null too, and the list stays empty, so callers can chain lookups without checking each step.
QStringList domComponents(const QDomElement& parent)
{
    QStringList guids;
    for (QDomElement c = parent.firstChildElement(QStringLiteral("Component")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Component")))
        guids.append(c.attribute(QStringLiteral("IfcGuid")));
    return guids;
}

// The pointer leads into the given list, so the list has to outlive it and must not change
// meanwhile. The result is nullptr if no title matches.
const BcfTopic* topicTitled(const QList<BcfTopic>& topics, const QString& title)
{
    for (const BcfTopic& topic : topics) {
        if (topic.title == title)
            return &topic;
    }
    return nullptr;
}

// A markup with the given topic attributes and children.
QByteArray markup(const QString& topicAttributes, const QString& topicBody, const QString& after = {})
{
    // topicBody lands inside Topic behind the title, after lands behind Topic. This lets a test
    // put the same kind of element, such as a comment, in both places. The three texts are filled
    // in by one arg call, so a percent sign in one of them isn't taken for a place marker.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Markup><Topic %1><Title>T</Title>%2</Topic>%3"
                          "</Markup>")
        .arg(topicAttributes, topicBody, after)
        .toUtf8();
}

// Fixed GUIDs make the entry names predictable: the topic's GUID is also the name of its folder in
// the archive.
const QString topicGuid = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
const QString viewGuid = QStringLiteral("0a1b2c3d-0000-4000-8000-0000000000ff");

QList<BcfTopic> readOne(const QByteArray& markupBytes, const QByteArray& viewpoint = {},
                        const QString& viewpointName = QStringLiteral("viewpoint.bcfv"))
{
    // Packs one topic into an archive. Without viewpoint bytes no viewpoint file is added, even if
    // the markup refers to one, which lets tests cover a dangling reference.
    ZipBuilder zip;
    zip.add(topicGuid + QStringLiteral("/markup.bcf"), markupBytes);
    if (!viewpoint.isEmpty())
        zip.add(topicGuid + u'/' + viewpointName, viewpoint);
    return Bcf::read(zip.finish());
}

// The place marker takes the GUID of the viewpoint. The file name matches the default of readOne,
// so both belong together.
const QString viewpoints = QStringLiteral("<Viewpoints Guid=\"%1\"><Viewpoint>viewpoint.bcfv</Viewpoint></Viewpoints>");

QByteArray camera(const QString& up, const QString& fov)
{
    // Position (1, 2, 3) and direction are fixed and valid, so just the up vector and the field of
    // view decide whether a camera comes out. The selected component is there to show that a
    // refused camera doesn't take the selection with it.
    return QStringLiteral("<VisualizationInfo><Components><Selection><Component IfcGuid=\"2O2Fr$t4X7Zf8NOew3FLOH\"/>"
                          "</Selection></Components><PerspectiveCamera><CameraViewPoint><X>1</X><Y>2</Y><Z>3</Z>"
                          "</CameraViewPoint><CameraDirection><X>0</X><Y>1</Y><Z>0</Z></CameraDirection>"
                          "<CameraUpVector>%1</CameraUpVector>%2</PerspectiveCamera></VisualizationInfo>")
        .arg(up, fov)
        .toUtf8();
}

// Fills nearly all fields, with values that writing has to treat: markup characters in the title,
// a vertical tab in the description, milliseconds in the creation date, a comment without author
// and a camera value with seven decimals.
BcfTopic fullTopic()
{
    BcfTopic topic;
    topic.guid = topicGuid;
    topic.title = QStringLiteral("Riss in Stütze <3> & \"mehr\"");
    topic.description = QStringLiteral("Zeile 1\nZeile 2\u000B");
    topic.topicType = QStringLiteral("Issue");
    topic.topicStatus = QStringLiteral("Active");
    topic.priority = QStringLiteral("High");
    topic.creationDate = ZarnDateTime::utc(2024, 5, 1, 12, 34, 56, 789);
    topic.modifiedDate = ZarnDateTime::utc(2024, 5, 2, 8, 0, 0);
    topic.dueDate = ZarnDateTime::utc(2024, 6, 30);
    topic.assignedTo = QStringLiteral("Muster Bau");
    topic.labels = {QStringLiteral("Rohbau"), QStringLiteral("Statik")};
    topic.comments = {{QStringLiteral("0a1b2c3d-0000-4000-8000-000000000002"), QString(),
                       ZarnDateTime::utc(2024, 5, 3, 9, 15, 0), QStringLiteral("Bitte prüfen")}};
    topic.selection = {QStringLiteral("2O2Fr$t4X7Zf8NOew3FLOH"), QStringLiteral("1hOSvn6df7F8_7GcBWlS2K")};
    topic.camera = BcfCamera{{1.5, 2, -0.25}, {0.1234567, 0, -1}, {0, 0, 1}, 45};
    // The length is given explicitly: eight bytes of PNG signature and the four of "bild". The
    // snapshot isn't a real picture, so the code under test must pass the bytes through without
    // decoding them.
    topic.snapshot = QByteArray("\x89PNG\r\n\x1a\nbild", 12);
    topic.viewpointGuid = viewGuid;
    topic.referenceLink = QStringLiteral("M-0007");
    return topic;
}

// What must come back of a topic written and read again: dates to the second, empty authors as
// "ZARNOVA", the camera to six decimals.
void expectKept(const BcfTopic& before, const BcfTopic& after, const std::string& where)
{
    // Whole seconds by integer division, so parts of a second are cut and not rounded, in the same
    // way for both sides.
    const auto second = [](const ZarnDateTime& t) { return t.microsSinceEpoch() / 1000000; };
    const auto author = [](const QString& a) { return a.isEmpty() ? QStringLiteral("ZARNOVA") : a; };
    EXPECT_EQ(after.guid, before.guid) << where;
    EXPECT_EQ(after.title, before.title.trimmed()) << where;
    EXPECT_EQ(after.description, before.description.trimmed()) << where;
    EXPECT_EQ(after.topicType, before.topicType) << where;
    EXPECT_EQ(after.topicStatus, before.topicStatus) << where;
    EXPECT_EQ(after.priority, before.priority) << where;
    EXPECT_EQ(after.referenceLink, before.referenceLink) << where;
    EXPECT_EQ(after.assignedTo, before.assignedTo) << where;
    EXPECT_EQ(after.creationAuthor, author(before.creationAuthor)) << where;
    EXPECT_EQ(second(after.creationDate), second(before.creationDate)) << where;
    // The assertion stops before an empty optional is read. It leaves just this helper, not the
    // calling test, which goes on with its next topic. The same holds for the size checks further
    // down, which protect the index loops.
    ASSERT_EQ(after.modifiedDate.has_value(), before.modifiedDate.has_value()) << where;
    if (before.modifiedDate) {
        EXPECT_EQ(second(*after.modifiedDate), second(*before.modifiedDate)) << where;
    }
    ASSERT_EQ(after.dueDate.has_value(), before.dueDate.has_value()) << where;
    if (before.dueDate) {
        EXPECT_EQ(second(*after.dueDate), second(*before.dueDate)) << where;
    }
    EXPECT_EQ(after.labels, before.labels) << where;
    ASSERT_EQ(after.comments.size(), before.comments.size()) << where;
    for (qsizetype i = 0; i < before.comments.size(); ++i) {
        EXPECT_EQ(after.comments[i].guid, before.comments[i].guid) << where;
        EXPECT_EQ(after.comments[i].author, author(before.comments[i].author)) << where;
        EXPECT_EQ(second(after.comments[i].date), second(before.comments[i].date)) << where;
        EXPECT_EQ(after.comments[i].text, before.comments[i].text) << where;
    }
    EXPECT_EQ(after.selection, before.selection) << where;
    EXPECT_EQ(after.visibility.defaultVisibility, before.visibility.defaultVisibility) << where;
    EXPECT_EQ(after.visibility.exceptions, before.visibility.exceptions) << where;
    EXPECT_EQ(after.visibility.spacesVisible, before.visibility.spacesVisible) << where;
    EXPECT_EQ(after.visibility.spaceBoundariesVisible, before.visibility.spaceBoundariesVisible) << where;
    EXPECT_EQ(after.visibility.openingsVisible, before.visibility.openingsVisible) << where;
    ASSERT_EQ(after.coloring.size(), before.coloring.size()) << where;
    for (qsizetype i = 0; i < before.coloring.size(); ++i) {
        // Colours are written in upper case, so the value before has to be raised to compare.
        // Components keep their order.
        EXPECT_EQ(after.coloring[i].color, before.coloring[i].color.toUpper()) << where;
        EXPECT_EQ(after.coloring[i].components, before.coloring[i].components) << where;
    }
    ASSERT_EQ(after.camera.has_value(), before.camera.has_value()) << where;
    if (before.camera) {
        for (int i = 0; i < 3; ++i) {
            // Half a unit of the sixth decimal: 0.1234567 is written as 0.123457, which is off by
            // 0.0000003.
            EXPECT_NEAR(after.camera->viewPoint[i], before.camera->viewPoint[i], 5e-7) << where;
            EXPECT_NEAR(after.camera->direction[i], before.camera->direction[i], 5e-7) << where;
            EXPECT_NEAR(after.camera->upVector[i], before.camera->upVector[i], 5e-7) << where;
        }
        // Writing limits the angle to 45 to 60 degrees, so a topic with 90 is expected back with
        // 60.
        EXPECT_NEAR(after.camera->fieldOfView, std::clamp(before.camera->fieldOfView, 45.0, 60.0), 5e-7) << where;
    }
    EXPECT_EQ(after.snapshot, before.snapshot) << where;
    // The GUID is compared just when there was something to write as a viewpoint and a GUID to
    // write with it. In other cases this helper makes no demand.
    if (before.hasViewpoint() && before.viewpointGuid) {
        EXPECT_EQ(after.viewpointGuid, before.viewpointGuid) << where;
    }
}

} // namespace

TEST(Bcf, EveryVersionTwoArchiveReadsItsMarkupsAndTitles)
{
    if (bcfFormats().isEmpty())
        GTEST_SKIP() << "Die BCF-Testfälle liegen nicht neben dem Projekt.";
    // Goes through all archives of the folder and compares the titles with ones found by a plain
    // pattern search, so the expected values don't come from the reader under test.
    QDirIterator it(bcfFormats() + QStringLiteral("/test-cases/v2"), {QStringLiteral("*.bcfzip")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int archives = 0;
    static const QRegularExpression title(QStringLiteral("<Title>([^<]*)</Title>"));
    while (it.hasNext()) {
        const QString path = it.next();
        ++archives;
        SCOPED_TRACE(path.toStdString());
        QStringList expected;
        SafeZipArchive zip = SafeZip::readArchiveFile(path);
        QStringList markups;
        // Entries are taken by their lower-case name inside a folder and then sorted. The reader
        // must return its topics in this same order, whatever the order inside the archive.
        for (const SafeZipArchive::Entry& entry : zip.entries()) {
            if (entry.name.endsWith(QStringLiteral("/markup.bcf")))
                markups.append(entry.name);
        }
        std::sort(markups.begin(), markups.end());
        // One title is expected per markup, so a topic the reader skipped would show as a missing
        // entry.
        for (const QString& name : markups)
            expected.append(title.match(QString::fromUtf8(zip.read(name))).captured(1).trimmed());
        QList<BcfTopic> topics;
        ASSERT_NO_THROW(topics = Bcf::readFile(path));
        QStringList titles;
        for (const BcfTopic& topic : topics)
            titles.append(topic.title);
        EXPECT_EQ(titles, expected);
    }
    // The count keeps the test from passing with an empty or incomplete folder, where the loop
    // would have little or nothing to check.
    EXPECT_EQ(archives, 33);
}

TEST(Bcf, VersionTwoArchivesGiveTheirFields)
{
    if (bcfFormats().isEmpty())
        GTEST_SKIP() << "Die BCF-Testfälle liegen nicht neben dem Projekt.";

    // The topics come in the order of their entry names, as the test above demands, and not by
    // title or status.
    const QList<BcfTopic> multiple = Bcf::readFile(v2Case(QStringLiteral("MultipleTopics")));
    ASSERT_EQ(multiple.size(), 3);
    EXPECT_EQ(multiple[0].title, "Topic three");
    EXPECT_EQ(multiple[1].title, "Topic two");
    EXPECT_EQ(multiple[2].title, "Topic one");
    EXPECT_EQ(multiple[0].topicStatus, "Open");
    EXPECT_EQ(multiple[1].topicStatus, "ReOpened");
    EXPECT_EQ(multiple[2].topicStatus, "In Progress");

    const QList<BcfTopic> minimum = Bcf::readFile(v2Case(QStringLiteral("MinimumInformation")));
    ASSERT_EQ(minimum.size(), 1);
    EXPECT_EQ(minimum[0].topicType, "Issue");
    EXPECT_EQ(minimum[0].topicStatus, "Open");

    const QList<BcfTopic> maximum = Bcf::readFile(v2Case(QStringLiteral("MaximumInformation")));
    // full points into maximum, so that list has to stay unchanged while it is used.
    const BcfTopic* full = topicTitled(maximum, QStringLiteral("Maximum Content"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->labels, QStringList({"Structural", "IT Development"}));
    EXPECT_EQ(full->comments.size(), 4);
    EXPECT_EQ(full->priority, "High");
    EXPECT_EQ(full->referenceLink, "https://bim--it.net");
    EXPECT_EQ(full->assignedTo, "linhard@iabi.eu");
    // Seven decimals of a second are read, not taken as missing.
    EXPECT_EQ(full->creationDate.toUtc().toIso8601(), "2017-05-12T10:26:20.441075Z");
    EXPECT_EQ(full->viewpointGuid, "8dc86298-9737-40b4-a448-98a9e953293a");
    // The snapshot is compared byte by byte with the entry in the archive. Its name carries the
    // viewpoint's GUID, so the reader can't rely on the fixed name snapshot.png.
    SafeZipArchive zip = SafeZip::readArchiveFile(v2Case(QStringLiteral("MaximumInformation")));
    EXPECT_EQ(full->snapshot,
              zip.read(full->guid + QStringLiteral("/Snapshot_8dc86298-9737-40b4-a448-98a9e953293a.png")));

    const QList<BcfTopic> perspective = Bcf::readFile(v2Case(QStringLiteral("PerspectiveCamera")));
    ASSERT_EQ(perspective.size(), 1);
    ASSERT_TRUE(perspective[0].camera.has_value());
    EXPECT_NEAR(perspective[0].camera->viewPoint[0], 19.147951, 1e-6);
    EXPECT_NEAR(perspective[0].camera->viewPoint[1], -22.614448, 1e-6);
    EXPECT_NEAR(perspective[0].camera->viewPoint[2], 18.347335, 1e-6);
    EXPECT_EQ(perspective[0].camera->fieldOfView, 60);

    // An orthogonal camera isn't taken over, but the rest of the viewpoint is: the topic has no
    // camera and still has its snapshot.
    const QList<BcfTopic> orthogonal = Bcf::readFile(v2Case(QStringLiteral("OrthogonalCamera")));
    ASSERT_EQ(orthogonal.size(), 1);
    EXPECT_FALSE(orthogonal[0].camera.has_value());
    EXPECT_TRUE(orthogonal[0].snapshot.has_value());

    const QList<BcfTopic> assigned = Bcf::readFile(v2Case(QStringLiteral("UserAssignment")));
    ASSERT_EQ(assigned.size(), 1);
    EXPECT_EQ(assigned[0].assignedTo, "assigned@test.com");
}

TEST(Bcf, EveryVersionTwoOneCaseReadsAsItsUnzippedViewpointSays)
{
    if (bcfFormats().isEmpty())
        GTEST_SKIP() << "Die BCF-Testfälle liegen nicht neben dem Projekt.";
    // Each archive lies next to a folder with its unpacked files. The expected values are gathered
    // from there with QDomDocument, then compared field by field with what Bcf::readFile returns.
    QDirIterator it(bcfFormats() + QStringLiteral("/test-cases/v2.1"), {QStringLiteral("*.bcf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int cases = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // The filter *.bcf also matches the unpacked markup.bcf files, which are XML and not
        // archives.
        if (path.contains(QStringLiteral("/unzipped/"), Qt::CaseInsensitive))
            continue;
        ++cases;
        SCOPED_TRACE(path.toStdString());
        QList<BcfTopic> topics;
        ASSERT_NO_THROW(topics = Bcf::readFile(path));
        EXPECT_FALSE(topics.isEmpty());
        QDir caseDir = QFileInfo(path).dir();
        // Listing by name filter ignores case by default, so the folder is found under its real
        // spelling, which the path below needs on a case-sensitive file system.
        const QStringList unzippedNames = caseDir.entryList({QStringLiteral("unzipped")}, QDir::Dirs);
        ASSERT_EQ(unzippedNames.size(), 1);
        const QString unzipped = caseDir.filePath(unzippedNames.first());
        // The unzipped markups by their topic GUIDs, read with another XML reader.
        QHash<QString, std::pair<QString, QDomDocument>> markups;
        for (const QString& folder : QDir(unzipped).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDomDocument doc;
            // Folders without a readable markup have no topic to compare. Should the reader return
            // one for them anyway, the lookup by GUID below would fail.
            if (!doc.setContent(bcfFileBytes(unzipped + u'/' + folder + QStringLiteral("/markup.bcf"))))
                continue;
            const QString guid = doc.documentElement().firstChildElement(QStringLiteral("Topic")).attribute("Guid");
            markups.insert(guid, {unzipped + u'/' + folder, doc});
        }
        for (const BcfTopic& topic : topics) {
            ASSERT_TRUE(markups.contains(topic.guid)) << topic.guid.toStdString();
            const auto& [folder, markupDoc] = *markups.constFind(topic.guid);
            const QDomElement entry = markupDoc.documentElement().firstChildElement(QStringLiteral("Viewpoints"));
            // These start empty and stay so if the topic has no viewpoint or its file can't be
            // read. The comparisons below run in that case too, so the reader must then return no
            // selection, default visibility, no colours and no camera.
            QStringList selection;
            BcfVisibility visibility;
            QList<BcfColoring> coloring;
            std::optional<std::array<double, 3>> viewPoint;
            if (!entry.isNull()) {
                EXPECT_EQ(topic.viewpointGuid, entry.attribute(QStringLiteral("Guid")));
                QDomDocument view;
                // The first Viewpoints entry counts. If it names no file, the usual name
                // viewpoint.bcfv is tried.
                QString file = entry.firstChildElement(QStringLiteral("Viewpoint")).text().trimmed();
                if (file.isEmpty())
                    file = QStringLiteral("viewpoint.bcfv");
                if (view.setContent(bcfFileBytes(folder + u'/' + file))) {
                    const QDomNodeList selections = view.elementsByTagName(QStringLiteral("Selection"));
                    for (int s = 0; s < selections.size(); ++s) {
                        for (QDomElement c = selections.at(s).firstChildElement(QStringLiteral("Component"));
                             !c.isNull(); c = c.nextSiblingElement(QStringLiteral("Component")))
                            selection.append(c.attribute(QStringLiteral("IfcGuid")));
                    }
                    const QDomElement components = view.documentElement().firstChildElement("Components");
                    const QDomElement hints = components.firstChildElement("ViewSetupHints");
                    // Three states: a missing attribute is nullopt, which is not the same as
                    // false. The bool is needed as optional because the writer leaves unset hints
                    // out.
                    const auto hint = [&](const char* name) -> std::optional<bool> {
                        if (!hints.hasAttribute(name))
                            return std::nullopt;
                        return hints.attribute(name) == u"true";
                    };
                    visibility.spacesVisible = hint("SpacesVisible");
                    visibility.spaceBoundariesVisible = hint("SpaceBoundariesVisible");
                    visibility.openingsVisible = hint("OpeningsVisible");
                    const QDomElement shown = components.firstChildElement("Visibility");
                    // Without a Visibility element the default of BcfVisibility stays. If the
                    // element is there but lacks its attribute, the attribute reads as an empty
                    // text and the result is false, so everything but the exceptions is hidden.
                    if (!shown.isNull()) {
                        visibility.defaultVisibility = shown.attribute("DefaultVisibility") == u"true";
                        visibility.exceptions = domComponents(shown.firstChildElement("Exceptions"));
                    }
                    for (QDomElement c = components.firstChildElement("Coloring").firstChildElement("Color");
                         !c.isNull(); c = c.nextSiblingElement("Color"))
                        coloring.append({c.attribute("Color").toUpper(), domComponents(c)});
                    const QDomElement p = view.documentElement()
                                              .firstChildElement(QStringLiteral("PerspectiveCamera"))
                                              .firstChildElement(QStringLiteral("CameraViewPoint"));
                    // A camera is expected exactly when there is a perspective one with a
                    // position. Orthogonal cameras leave viewPoint empty.
                    if (!p.isNull())
                        viewPoint = std::array<double, 3>{p.firstChildElement(QStringLiteral("X")).text().toDouble(),
                                                          p.firstChildElement(QStringLiteral("Y")).text().toDouble(),
                                                          p.firstChildElement(QStringLiteral("Z")).text().toDouble()};
                }
            }
            EXPECT_EQ(topic.selection, selection) << topic.guid.toStdString();
            EXPECT_EQ(topic.visibility.defaultVisibility, visibility.defaultVisibility);
            EXPECT_EQ(topic.visibility.exceptions, visibility.exceptions);
            EXPECT_EQ(topic.visibility.spacesVisible, visibility.spacesVisible);
            EXPECT_EQ(topic.visibility.spaceBoundariesVisible, visibility.spaceBoundariesVisible);
            EXPECT_EQ(topic.visibility.openingsVisible, visibility.openingsVisible);
            ASSERT_EQ(topic.coloring.size(), coloring.size());
            for (qsizetype i = 0; i < coloring.size(); ++i) {
                EXPECT_EQ(topic.coloring[i].color, coloring[i].color);
                EXPECT_EQ(topic.coloring[i].components, coloring[i].components);
            }
            ASSERT_EQ(topic.camera.has_value(), viewPoint.has_value()) << topic.guid.toStdString();
            if (viewPoint) {
                // Exact comparison is possible here, as both sides convert the same text into a
                // number and nothing has been rounded in between.
                EXPECT_EQ(topic.camera->viewPoint, *viewPoint);
            }
        }
    }
    EXPECT_EQ(cases, 20);
}

TEST(Bcf, RoundTripsOfTheTestArchivesValidateAndKeepTheirFields)
{
    if (bcfFormats().isEmpty())
        GTEST_SKIP() << "Die BCF-Testfälle liegen nicht neben dem Projekt.";
    // The schema check needs the tool xmllint. Without it the round trip itself still runs.
    const bool lint = ZarnPdfTools::available({QStringLiteral("xmllint")});
    for (const char* name :
         {"MaximumInformation", "MinimumInformation", "MultipleTopics", "CommentsWithoutViewpoints", "UserAssignment",
          "PerspectiveCamera", "OrthogonalCamera", "Component Selection", "DecomposedObjects"}) {
        SCOPED_TRACE(name);
        const QList<BcfTopic> first = Bcf::readFile(v2Case(QLatin1String(name)));
        ASSERT_FALSE(first.isEmpty());
        // Writes what was read and reads it again. The second pass is compared with the first, so
        // this test shows what writing changes, while errors of the first reading are the matter
        // of the tests above.
        const QByteArray written = Bcf::write(first, QStringLiteral("Haus A.ifc"), QStringLiteral("Projekt Süd"));
        if (lint) {
            EXPECT_EQ(ZarnBcfArchive::schemaFailures(written), QStringList());
        }
        const QList<BcfTopic> second = Bcf::read(written);
        // Both lists are walked by one index below, so their sizes must match first. The order of
        // the topics has to survive too.
        ASSERT_EQ(second.size(), first.size());
        for (qsizetype i = 0; i < first.size(); ++i)
            expectKept(first[i], second[i], name);
    }
}

TEST(Bcf, VersionTwoOneCasesRoundTripWithTheirVisibilityAndColours)
{
    if (bcfFormats().isEmpty())
        GTEST_SKIP() << "Die BCF-Testfälle liegen nicht neben dem Projekt.";
    const bool lint = ZarnPdfTools::available({QStringLiteral("xmllint")});
    QDirIterator it(bcfFormats() + QStringLiteral("/test-cases/v2.1"), {QStringLiteral("*.bcf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int hidden = 0;
    int coloured = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // As above, the unpacked markup.bcf files match the filter and are passed over.
        if (path.contains(QStringLiteral("/unzipped/"), Qt::CaseInsensitive))
            continue;
        SCOPED_TRACE(path.toStdString());
        const QList<BcfTopic> first = Bcf::readFile(path);
        const QByteArray written = Bcf::write(first, QStringLiteral("Haus A.ifc"), QStringLiteral("Projekt Süd"));
        if (lint) {
            EXPECT_EQ(ZarnBcfArchive::schemaFailures(written), QStringList());
        }
        const QList<BcfTopic> second = Bcf::read(written);
        ASSERT_EQ(second.size(), first.size());
        for (qsizetype i = 0; i < first.size(); ++i) {
            expectKept(first[i], second[i], path.toStdString());
            // Counted per topic, not per archive, and from the first reading, so the two sums
            // describe the samples and not the writer.
            hidden += first[i].visibility.defaultVisibility ? 0 : 1;
            coloured += first[i].coloring.isEmpty() ? 0 : 1;
        }
    }
    // The cases hold both kinds: hidden by default with shown exceptions, and coloured components.
    EXPECT_GT(hidden, 0);
    EXPECT_GT(coloured, 0);
}

TEST(Bcf, WrittenArchiveHasTheEntriesAndTextsOfTheFormat)
{
    const BcfTopic full = fullTopic();
    // The counterpart to the full topic: a comment but no selection, camera, snapshot, colours or
    // changed visibility, so no viewpoint may be written for it.
    BcfTopic bare;
    bare.guid = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000003");
    bare.title = QStringLiteral("Ohne Ansicht");
    bare.comments = {{QStringLiteral("0a1b2c3d-0000-4000-8000-000000000004"), QStringLiteral("A. Planer"),
                      ZarnDateTime::utc(2024, 5, 3), QStringLiteral("Notiz")}};
    const QByteArray archive = Bcf::write({full, bare}, QStringLiteral("Haus A.ifc"), QStringLiteral("Projekt"));
    const ZarnBcfArchive::Unpacked files = ZarnBcfArchive::unpack(archive);
    // The order is fixed as well: the version, the project, then for each topic its markup
    // followed by viewpoint and snapshot. The bare topic has just its markup.
    EXPECT_EQ(files.names,
              QStringList({"bcf.version", "project.bcfp", full.guid + "/markup.bcf", full.guid + "/viewpoint.bcfv",
                           full.guid + "/snapshot.png", bare.guid + "/markup.bcf"}));
    EXPECT_EQ(files.bytes.value("bcf.version"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Version VersionId=\"2.1\">\n  "
              "<DetailedVersion>2.1</DetailedVersion>\n</Version>\n");
    EXPECT_EQ(files.bytes.value(full.guid + "/snapshot.png"), *full.snapshot);

    const QString view = QString::fromUtf8(files.bytes.value(full.guid + "/viewpoint.bcfv"));
    // Numbers get at least one decimal, so 2 is written as 2.0, and at most six: 0.1234567 becomes
    // 0.123457.
    EXPECT_TRUE(view.contains("<CameraViewPoint>\n      <X>1.5</X>\n      <Y>2.0</Y>\n      <Z>-0.25</Z>"))
        << view.toStdString();
    EXPECT_TRUE(view.contains("<X>0.123457</X>"));
    EXPECT_TRUE(view.contains("<FieldOfView>45.0</FieldOfView>"));
    // Outside the range the schema allows, the nearest end is written.
    BcfTopic wide = full;
    wide.camera->fieldOfView = 90;
    EXPECT_TRUE(ZarnBcfArchive::unpack(Bcf::write({wide}, QString(), QString()))
                    .bytes.value(full.guid + "/viewpoint.bcfv")
                    .contains("<FieldOfView>60.0</FieldOfView>"));
    EXPECT_TRUE(view.contains("<Component IfcGuid=\"2O2Fr$t4X7Zf8NOew3FLOH\"/>"));
    // The default visibility is written even when nothing is hidden, in the short form without
    // exceptions.
    EXPECT_TRUE(view.contains("<Visibility DefaultVisibility=\"true\"/>"));

    // Visibility and colours alone make a viewpoint; colours go out in upper case, broken ones not at all.
    BcfTopic shown = bare;
    shown.comments.clear();
    shown.visibility.defaultVisibility = false;
    shown.visibility.exceptions = {QStringLiteral("3WLG7tgoz4Uv1tYJ_sHcTM")};
    shown.visibility.spacesVisible = true;
    shown.visibility.openingsVisible = false;
    // Just the first group may be written. "rot" is no hex colour, and "80FF0000" is a valid one
    // but has no components to colour.
    shown.coloring = {{QStringLiteral("3498db"), {QStringLiteral("0fdpeZZEX3FwJ7x0ox5kzF")}},
                      {QStringLiteral("rot"), {QStringLiteral("23Zwlpd71EyvHlH6OZ77nK")}},
                      {QStringLiteral("80FF0000"), {}}};
    ASSERT_TRUE(shown.hasViewpoint());
    const QByteArray shownArchive = Bcf::write({shown}, QString(), QString());
    const QString shownView =
        QString::fromUtf8(ZarnBcfArchive::unpack(shownArchive).bytes.value(shown.guid + "/viewpoint.bcfv"));
    // The hint for space boundaries was left unset and is missing here, while the one set to false
    // is written out. Reading can thus tell unset from false.
    EXPECT_TRUE(shownView.contains("<ViewSetupHints SpacesVisible=\"true\" OpeningsVisible=\"false\"/>"))
        << shownView.toStdString();
    EXPECT_TRUE(shownView.contains("<Visibility DefaultVisibility=\"false\">\n      <Exceptions>\n        "
                                   "<Component IfcGuid=\"3WLG7tgoz4Uv1tYJ_sHcTM\"/>"));
    EXPECT_TRUE(shownView.contains("<Coloring>\n      <Color Color=\"3498DB\">\n        "
                                   "<Component IfcGuid=\"0fdpeZZEX3FwJ7x0ox5kzF\"/>"));
    // A dropped colour takes its components along, so they appear nowhere else in the file.
    EXPECT_FALSE(shownView.contains("23Zwlpd71EyvHlH6OZ77nK"));
    EXPECT_FALSE(shownView.contains("80FF0000"));
    if (!bcfFormats().isEmpty() && ZarnPdfTools::available({QStringLiteral("xmllint")})) {
        EXPECT_EQ(ZarnBcfArchive::schemaFailures(shownArchive), QStringList());
    }
    const QList<BcfTopic> shownBack = Bcf::read(shownArchive);
    ASSERT_EQ(shownBack.size(), 1);
    // The expected topic keeps one colour group, the first, since the other two were not written.
    BcfTopic shownKept = shown;
    shownKept.coloring.resize(1);
    expectKept(shownKept, shownBack[0], "shown");

    const QString fullMarkup = QString::fromUtf8(files.bytes.value(full.guid + "/markup.bcf"));
    EXPECT_TRUE(fullMarkup.contains("<File isExternal=\"true\">\n      <Filename>Haus A.ifc</Filename>"));
    // The topic was created at 12:34:56.789. The part below a second is cut off, as rounding would
    // give 57.
    EXPECT_TRUE(fullMarkup.contains("<CreationDate>2024-05-01T12:34:56Z</CreationDate>"));
    EXPECT_TRUE(fullMarkup.contains("<CreationAuthor>ZARNOVA</CreationAuthor>"));
    EXPECT_TRUE(fullMarkup.contains(QStringLiteral("<Viewpoint Guid=\"%1\"/>").arg(viewGuid)));
    EXPECT_TRUE(fullMarkup.contains("<Snapshot>snapshot.png</Snapshot>"));
    // The vertical tab of pasted text is dropped, the rest escaped.
    EXPECT_TRUE(fullMarkup.contains("<Description>Zeile 1\nZeile 2</Description>"));
    EXPECT_TRUE(fullMarkup.contains("&lt;3&gt; &amp;"));

    const QString bareMarkup = QString::fromUtf8(files.bytes.value(bare.guid + "/markup.bcf"));
    // The search text is also part of "Viewpoints", so this rules out both the list entry and a
    // reference from the comment.
    EXPECT_FALSE(bareMarkup.contains("Viewpoint"));
    EXPECT_TRUE(bareMarkup.contains("<Author>A. Planer</Author>"));

    // With empty names for model and project, the project file and the header of the markup are
    // left out instead of being written with empty values.
    const ZarnBcfArchive::Unpacked plain = ZarnBcfArchive::unpack(Bcf::write({bare}, QString(), QString()));
    EXPECT_EQ(plain.names, QStringList({"bcf.version", bare.guid + "/markup.bcf"}));
    EXPECT_FALSE(plain.bytes.value(bare.guid + "/markup.bcf").contains("Header"));

    if (!bcfFormats().isEmpty() && ZarnPdfTools::available({QStringLiteral("xmllint")})) {
        EXPECT_EQ(ZarnBcfArchive::schemaFailures(archive), QStringList());
    }

    const QList<BcfTopic> back = Bcf::read(archive);
    ASSERT_EQ(back.size(), 2);
    BcfTopic cleaned = full;
    cleaned.description = QStringLiteral("Zeile 1\nZeile 2");
    expectKept(cleaned, back[0], "full");
    expectKept(bare, back[1], "bare");
}

TEST(Bcf, ReadingEdgeCases)
{
    const QString dates = QStringLiteral("<CreationDate>2024-05-01T12:00:00Z</CreationDate>");
    {
        ZipBuilder zip;
        // The name of a markup must match in case and must lie in a folder. Neither entry does,
        // and the result is an empty list, not an error.
        zip.add(topicGuid + QStringLiteral("/Markup.bcf"), markup("Guid=\"" + topicGuid + "\"", dates));
        zip.add(QStringLiteral("markup.bcf"), markup("Guid=\"" + topicGuid + "\"", dates));
        EXPECT_TRUE(Bcf::read(zip.finish()).isEmpty()) << "capital M and a markup at the top";
    }
    {
        ZipBuilder zip;
        // Without a Guid attribute the folder name becomes the topic's GUID, even if it isn't a
        // full one, and keeps its case. Missing type and status read as "Issue" and "Open".
        zip.add(QStringLiteral("0A1B2C3D/markup.bcf"), markup(QString(), dates));
        const QList<BcfTopic> topics = Bcf::read(zip.finish());
        ASSERT_EQ(topics.size(), 1);
        EXPECT_EQ(topics[0].guid, "0A1B2C3D");
        EXPECT_EQ(topics[0].topicType, "Issue");
        EXPECT_EQ(topics[0].topicStatus, "Open");
    }
    {
        // Windows separators in entry names, damaged XML and a markup without Topic are skipped.
        ZipBuilder zip;
        // This is the entry that gets read: the backslash counts as a separator, so the markup
        // lies in folder b and takes its GUID from there. The other three give no topic and don't
        // stop the reading.
        zip.add(QStringLiteral("b\\markup.bcf"), markup(QString(), dates));
        zip.add(QStringLiteral("c/markup.bcf"), "<Markup><Topic>");
        zip.add(QStringLiteral("d/markup.bcf"), "<Markup><Header/></Markup>");
        zip.add(QStringLiteral("e/markup.bcf"), "<Markup/><Markup/>");
        const QList<BcfTopic> topics = Bcf::read(zip.finish());
        ASSERT_EQ(topics.size(), 1);
        EXPECT_EQ(topics[0].guid, "b");
    }
    {
        // Both layouts: the markup's own children first; a blank comment goes, one without Guid gets one.
        const QList<BcfTopic> topics = readOne(
            markup("Guid=\"" + topicGuid + "\"",
                   dates + "<Comments><Comment Guid=\"c2\"><Comment>innen</Comment></Comment></Comments>"
                           "<Viewpoints><ViewPoint Guid=\"inner\"/></Viewpoints><Labels>A</Labels><Labels> </Labels>"
                           "<Labels>B</Labels><Labels><Label>C</Label></Labels><bcf:Labels>D</bcf:Labels>",
                   "<Comment Guid=\"c1\"><Comment>aussen</Comment><Author>X</Author>"
                   "<Date>2017-05-12T10:26:20.4410751Z</Date></Comment>"
                   "<Comment Guid=\"c0\"><Comment>  </Comment></Comment><Comment><Comment>ohne</Comment></Comment>" +
                       viewpoints.arg(viewGuid)));
        ASSERT_EQ(topics.size(), 1);
        const BcfTopic& t = topics[0];
        // First the comments behind Topic: c1, then the one without Guid, while c0 has just spaces
        // and is dropped. The one from inside Topic follows last.
        ASSERT_EQ(t.comments.size(), 3);
        EXPECT_EQ(t.comments[0].guid, "c1");
        EXPECT_EQ(t.comments[0].author, "X");
        // Seven decimals of a second are cut to six: .4410751 reads as .441075.
        EXPECT_EQ(t.comments[0].date.toUtc().toIso8601(), "2017-05-12T10:26:20.441075Z");
        EXPECT_TRUE(Bcf::isGuid(t.comments[1].guid));
        EXPECT_EQ(t.comments[1].text, "ohne");
        EXPECT_EQ(t.comments[2].guid, "c2");
        // The entry behind Topic wins over the one inside, whose GUID is "inner". The GUID is kept
        // although the archive holds no viewpoint.bcfv.
        EXPECT_EQ(t.viewpointGuid, viewGuid);
        // A blank label is dropped. The nested Label with C and the element with a prefix are not
        // taken for labels either.
        EXPECT_EQ(t.labels, QStringList({"A", "B"}));
        EXPECT_FALSE(t.snapshot.has_value());
    }
    const QByteArray withViewpoint = markup("Guid=\"" + topicGuid + "\"", dates, viewpoints.arg(viewGuid));
    // A missing or unreadable field of view is replaced by 45, so the camera stays. The up vector
    // has no such fallback: if one of its numbers is missing or unreadable, there is no camera at
    // all. fov is looked at just in cases that expect a camera.
    const struct {
        const char* what;
        QByteArray view;
        bool camera;
        double fov;
    } cameras[] = {
        {"field of view 60", camera("<X>0</X><Y>0</Y><Z>1</Z>", "<FieldOfView>60</FieldOfView>"), true, 60},
        {"no field of view", camera("<X>0</X><Y>0</Y><Z>1</Z>", QString()), true, 45},
        {"field of view not a number", camera("<X>0</X><Y>0</Y><Z>1</Z>", "<FieldOfView>weit</FieldOfView>"), true, 45},
        {"up vector without Z", camera("<X>0</X><Y>0</Y>", "<FieldOfView>60</FieldOfView>"), false, 0},
        {"up vector not a number", camera("<X>0</X><Y>0</Y><Z>eins</Z>", QString()), false, 0},
        {"only an orthogonal camera",
         "<VisualizationInfo><Components><Selection><Component IfcGuid=\"2O2Fr$t4X7Zf8NOew3FLOH\"/></Selection>"
         "</Components><OrthogonalCamera><CameraViewPoint><X>1</X><Y>2</Y><Z>3</Z></CameraViewPoint>"
         "</OrthogonalCamera></VisualizationInfo>",
         false, 0},
    };
    for (const auto& c : cameras) {
        const QList<BcfTopic> topics = readOne(withViewpoint, c.view);
        ASSERT_EQ(topics.size(), 1) << c.what;
        // The selection must come back in all cases, also where the camera is refused.
        EXPECT_EQ(topics[0].selection, QStringList({"2O2Fr$t4X7Zf8NOew3FLOH"})) << c.what;
        ASSERT_EQ(topics[0].camera.has_value(), c.camera) << c.what;
        if (c.camera) {
            EXPECT_EQ(topics[0].camera->fieldOfView, c.fov) << c.what;
            EXPECT_EQ(topics[0].camera->viewPoint, (std::array<double, 3>{1, 2, 3})) << c.what;
        }
    }
    {
        // Wraps a body into a viewpoint without a camera, so the cases below differ just in what
        // stands inside Components.
        const auto components = [](const QString& body) {
            return QStringLiteral("<VisualizationInfo><Components>%1</Components></VisualizationInfo>")
                .arg(body)
                .toUtf8();
        };
        const QString wall = QStringLiteral("<Component IfcGuid=\"1E8YkwPMfB$h99jtn_uAjI\"/>");
        // Each case gives the visibility, the exceptions, the hint for spaces and the colours that
        // should come out. The value "1" counts as true like "true", whereas "ja" is neither and
        // leaves its hint unset. Colours lose the spaces around them before they are checked.
        const struct {
            const char* what;
            QByteArray view;
            bool shownByDefault;
            QStringList exceptions;
            std::optional<bool> spaces;
            QStringList colors;
        } views[] = {
            {"no Visibility: all shown", components(QString()), true, {}, std::nullopt, {}},
            {"Visibility without its attribute hides all but the exceptions",
             components("<Visibility><Exceptions>" + wall + "</Exceptions></Visibility>"),
             false,
             {"1E8YkwPMfB$h99jtn_uAjI"},
             std::nullopt,
             {}},
            {"hidden exceptions, an exception without IfcGuid left out",
             components("<Visibility DefaultVisibility=\"1\"><Exceptions>" + wall +
                        "<Component/></Exceptions></Visibility>"),
             true,
             {"1E8YkwPMfB$h99jtn_uAjI"},
             std::nullopt,
             {}},
            {"hints read, an unreadable one left unset",
             components("<ViewSetupHints SpacesVisible=\"false\" OpeningsVisible=\"ja\"/>"
                        "<Visibility DefaultVisibility=\"true\"/>"),
             true,
             {},
             false,
             {}},
            {"colours: lower case raised, no hex colour or no component dropped",
             components("<Visibility DefaultVisibility=\"true\"/><Coloring><Color Color=\" 3498db \">" + wall +
                        "</Color><Color Color=\"blau\">" + wall +
                        "</Color><Color Color=\"80FF0000\"/>"
                        "<Color Color=\"80ff0000\">" +
                        wall + "</Color></Coloring>"),
             true,
             {},
             std::nullopt,
             {"3498DB", "80FF0000"}},
        };
        for (const auto& v : views) {
            const QList<BcfTopic> topics = readOne(withViewpoint, v.view);
            ASSERT_EQ(topics.size(), 1) << v.what;
            const BcfTopic& t = topics[0];
            EXPECT_EQ(t.visibility.defaultVisibility, v.shownByDefault) << v.what;
            EXPECT_EQ(t.visibility.exceptions, v.exceptions) << v.what;
            EXPECT_EQ(t.visibility.spacesVisible, v.spaces) << v.what;
            // Holds for all cases: the hint for openings is either absent or unreadable, and
            // neither may turn into false.
            EXPECT_FALSE(t.visibility.openingsVisible.has_value()) << v.what;
            QStringList colors;
            for (const BcfColoring& group : t.coloring) {
                colors.append(group.color);
                // Each group that is kept names exactly the one wall. The empty 80FF0000 group
                // must not show up next to the filled one of the same colour.
                EXPECT_EQ(group.components, QStringList({"1E8YkwPMfB$h99jtn_uAjI"})) << v.what;
            }
            EXPECT_EQ(colors, v.colors) << v.what;
        }
    }
    {
        // A viewpoint that does not parse drops selection and camera only; the snapshot is still taken.
        ZipBuilder zip;
        zip.add(topicGuid + QStringLiteral("/markup.bcf"), withViewpoint);
        zip.add(topicGuid + QStringLiteral("/viewpoint.bcfv"), "<VisualizationInfo>");
        // The markup names no snapshot file, so the picture is found by its usual name in the
        // topic's folder.
        zip.add(topicGuid + QStringLiteral("/snapshot.png"), "png");
        const QList<BcfTopic> topics = Bcf::read(zip.finish());
        ASSERT_EQ(topics.size(), 1);
        EXPECT_TRUE(topics[0].selection.isEmpty());
        EXPECT_FALSE(topics[0].camera.has_value());
        EXPECT_EQ(topics[0].snapshot, QByteArray("png"));
        EXPECT_EQ(topics[0].title, "T");
    }
    {
        // Dates: none for a blank or unreadable text, the time of reading for a missing creation date.
        const ZarnDateTime before = ZarnClock::nowLocal();
        const QList<BcfTopic> topics = readOne(
            markup("Guid=\"" + topicGuid + "\"", "<ModifiedDate>gestern</ModifiedDate><DueDate>2024-06-30</DueDate>"));
        ASSERT_EQ(topics.size(), 1);
        EXPECT_GE(topics[0].creationDate, before);
        EXPECT_FALSE(topics[0].modifiedDate.has_value());
        ASSERT_TRUE(topics[0].dueDate.has_value());
        // The due date is a day without a time. Compared in local time it must still be the same
        // day, in whatever time zone the test runs.
        EXPECT_EQ(topics[0].dueDate->toLocal().date(), QDate(2024, 6, 30));
    }
}

TEST(Bcf, NewGuidsAreRandomVersionFourInLowerCase)
{
    // Gathers the GUIDs in a set, where a repeated one would make the final size smaller than 200.
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString guid = Bcf::newGuid();
        ASSERT_EQ(guid.size(), 36);
        // In the form 8-4-4-4-12 the character at index 14 is the version and the one at index 19
        // the variant, whose two leading bits limit it to 8, 9, a or b.
        EXPECT_EQ(guid[14], u'4');
        EXPECT_TRUE(QStringLiteral("89ab").contains(guid[19])) << guid.toStdString();
        EXPECT_EQ(guid, guid.toLower());
        EXPECT_TRUE(Bcf::isGuid(guid));
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 200);
    // An empty text, one that is too short, one with a path in front, one with a line feed at the
    // end and one with a slash for a hyphen. The line feed matters because a pattern that ends
    // with $ would accept it. GUIDs become folder names in the archive, so separators must not get
    // through.
    for (const char* bad : {"", "0A1B2C3D", "../0a1b2c3d-0000-4000-8000-000000000001",
                            "0a1b2c3d-0000-4000-8000-000000000001\n", "0a1b2c3d/0000-4000-8000-000000000001"})
        EXPECT_FALSE(Bcf::isGuid(QLatin1String(bad))) << bad;
    // Upper case is accepted when checking, although newGuid gives lower case.
    EXPECT_TRUE(Bcf::isGuid(QStringLiteral("63E78882-7C6A-4BF7-8982-FC478AFB9C97")));
}

TEST(Bcf, HostileArchivesEndWithTheArchiveMessageOrASkippedTopic)
{
    // Returns the message of the error, or an empty text if reading went through. Other kinds of
    // exceptions aren't caught and would fail the test.
    const auto messageOf = [](const QByteArray& archive) {
        try {
            Bcf::read(archive);
        } catch (const ZarnError& e) {
            return e.message();
        }
        return QString();
    };
    {
        ZipBuilder zip;
        // The entries are empty, so it is their number alone that gets the archive refused.
        for (int i = 0; i < 20001; ++i)
            zip.add(QStringLiteral("t%1/markup.bcf").arg(i), QByteArray(), false);
        EXPECT_EQ(messageOf(zip.finish()), "Das Archiv enthält zu viele Einträge.");
    }
    {
        ZipBuilder zip;
        zip.add(topicGuid + QStringLiteral("/markup.bcf"), "<Markup/>");
        QByteArray archive = zip.finish();
        // Changes the stated size in the finished archive to one byte more than 600 MiB, while the
        // stored content stays tiny. The refusal thus goes by what the archive claims, before that
        // much is unpacked.
        ZipBuilder::forgeSize(archive, topicGuid + QStringLiteral("/markup.bcf"), 629145601u);
        EXPECT_EQ(messageOf(archive),
                  QStringLiteral("Ein Eintrag im Archiv ist zu gross (%1/markup.bcf).").arg(topicGuid));
    }
    {
        ZipBuilder zip;
        for (int i = 0; i < 3; ++i)
            zip.add(QStringLiteral("t%1/snapshot.png").arg(i), "png");
        QByteArray archive = zip.finish();
        // Each entry claims 524288001 bytes, less than the single size refused above, but together
        // they claim 1572864003. The message is therefore the one about the whole archive and
        // names no entry.
        for (int i = 0; i < 3; ++i)
            ZipBuilder::forgeSize(archive, QStringLiteral("t%1/snapshot.png").arg(i), 524288001u);
        EXPECT_EQ(messageOf(archive), "Das Archiv ist entpackt zu gross.");
    }
    {
        QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Markup [\n<!ENTITY l0 \"lol\">\n";
        // Ten references per level: l9 would expand to 10^9 copies of "lol".
        for (int i = 1; i < 10; ++i)
            laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">\n")
                          .arg(i)
                          .arg(i - 1)
                          .toUtf8();
        laughs += "]>\n<Markup><Topic Guid=\"x\"><Title>&l9;</Title></Topic></Markup>";
        // 300 nested elements inside a Topic that is otherwise fine, so the depth is the reason it
        // gives no topic.
        QByteArray deep = "<Markup><Topic Guid=\"y\"><Title>tief</Title>";
        for (int i = 0; i < 300; ++i)
            deep += "<a>";
        for (int i = 0; i < 300; ++i)
            deep += "</a>";
        deep += "</Topic></Markup>";
        ZipBuilder zip;
        zip.add(QStringLiteral("a/markup.bcf"), laughs);
        zip.add(QStringLiteral("b/markup.bcf"), deep);
        zip.add(QStringLiteral("c/markup.bcf"), markup("Guid=\"" + topicGuid + "\"", QString()));
        // Here nothing is thrown. The two markups that can't be read are left out one by one, and
        // the good one behind them still arrives.
        const QList<BcfTopic> topics = Bcf::read(zip.finish());
        ASSERT_EQ(topics.size(), 1);
        EXPECT_EQ(topics[0].guid, topicGuid);
    }
}
