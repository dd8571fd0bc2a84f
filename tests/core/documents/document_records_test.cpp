/*
 * Checks how folders, documents and revisions are read from JSON and written back, and how their
 * time stamps are formatted and parsed. The record cases send JSON text through parsed() into a
 * fromJson call and then look at the fields, the written keys or the ZarnError. Reading fills in
 * defaults for most missing or null values but refuses wrong types and missing ids, and the cases
 * cover both sides.
 */
#include "core/documents/document_records.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

namespace {

ordered_json parsed(const char* text)
{
    return ZarnJson::parse(QByteArray(text));
}

} // namespace

TEST(DocumentRecords, ADocumentWithOnlyItsIdsReadsAsTheDefaultsAndWritesAllKeys)
{
    // The JSON has no createdAt, so the record takes the current time; the override holds that
    // time still. Its last argument, 250 microseconds, is what makes the expected stamp end in
    // .000250.
    const ZarnClock::Override clock(ZarnDateTime::local(2026, 3, 5, 13, 7, 0, 0, 250));
    const ManagedDocument document = ManagedDocument::fromJson(parsed(R"({"id":"d1","projectId":"p1"})"));
    EXPECT_EQ(document.folderId, QString());
    EXPECT_EQ(document.title, QString());
    EXPECT_EQ(document.status, QStringLiteral("Aktuell"));
    EXPECT_EQ(document.accessLevel, QStringLiteral("Bearbeiten"));
    // These five are optionals and test false when they hold no value, unlike folderId, which
    // falls back to an empty string.
    EXPECT_FALSE(document.buildingId || document.levelId || document.roomId || document.planId || document.deletedAt);
    EXPECT_FALSE(document.isFavorite);
    EXPECT_EQ(document.createdAt, QStringLiteral("2026-03-05T13:07:00.000250"));
    EXPECT_EQ(document.modifiedAt, document.createdAt);
    EXPECT_EQ(document.currentRevision(), nullptr);

    const ordered_json written = document.toJson();
    std::vector<std::string> keys;
    // ordered_json keeps insertion order, so this walk yields the keys as toJson wrote them; a
    // plain json object would sort them by name.
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "projectId", "folderId", "title", "status", "description",
                                              "buildingId", "levelId", "roomId", "planId", "createdAt", "modifiedAt",
                                              "createdBy", "isFavorite", "deletedAt", "accessLevel", "revisions"}));
    // An unset optional is written as an explicit null; its key is not left out.
    for (const char* key : {"buildingId", "levelId", "roomId", "planId", "deletedAt"})
        EXPECT_TRUE(written[key].is_null()) << key;
    EXPECT_EQ(ManagedDocument::fromJson(written), document);
}

TEST(DocumentRecords, NumbersAreTruncatedAndNullsGiveDefaults)
{
    const DocumentRevision revision =
        DocumentRevision::fromJson(parsed(R"({"id":"r","version":2.9,"sizeBytes":null,"fileName":"a.pdf"})"));
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    EXPECT_EQ(revision.version, 2);
    EXPECT_EQ(revision.sizeBytes, 0);
    // A missing version gives 1, while a null size above gives 0.
    EXPECT_EQ(DocumentRevision::fromJson(parsed(R"({"id":"r"})")).version, 1);
    const ordered_json written = revision.toJson();
    EXPECT_TRUE(written["version"].is_number_integer());
    EXPECT_TRUE(written["sizeBytes"].is_number_integer());

    const DocumentFolder top = DocumentFolder::fromJson(parsed(R"({"id":"f","projectId":"p","parentId":null})"));
    EXPECT_FALSE(top.parentId.has_value());
    EXPECT_EQ(top.toJson().dump(),
              R"({"id":"f","projectId":"p","parentId":null,"name":"","isSystem":false,"sortOrder":0})");
}

TEST(DocumentRecords, WrongTypesAndMissingIdsAreRefused)
{
    // A number in quotes is not converted, so "3" is refused although 3 would be accepted.
    const char* refused[] = {
        R"({"id":"f","projectId":"p","sortOrder":"3"})",
    };
    for (const char* text : refused)
        EXPECT_THROW(DocumentFolder::fromJson(parsed(text)), ZarnError) << text;
    // One bad revision refuses the whole document: the entry 1 is no object and {"version":1} has
    // no id. An object in place of the revisions array and an array in place of the document are
    // refused too.
    const char* refusedDocuments[] = {
        R"({"projectId":"p"})",
        R"({"id":"d"})",
        R"({"id":"d","projectId":"p","title":7})",
        R"({"id":"d","projectId":"p","isFavorite":"ja"})",
        R"({"id":"d","projectId":"p","revisions":[1]})",
        R"({"id":"d","projectId":"p","revisions":[{"version":1}]})",
        R"({"id":"d","projectId":"p","revisions":{}})",
        R"([1,2])",
    };
    for (const char* text : refusedDocuments)
        EXPECT_THROW(ManagedDocument::fromJson(parsed(text)), ZarnError) << text;
    // The loop above already requires this text to throw, so this block only checks that the
    // message names the offending key.
    try {
        DocumentFolder::fromJson(parsed(R"({"id":"f","projectId":"p","sortOrder":"3"})"));
    } catch (const ZarnError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("sortOrder"))) << error.message().toStdString();
    }
}

TEST(DocumentRecords, TheLastRevisionIsCurrentWhateverItsVersion)
{
    // The versions run 5, 9, 1, so picking the highest would give "b"; the position in the list
    // decides and gives "c".
    const ManagedDocument document = ManagedDocument::fromJson(parsed(
        R"({"id":"d","projectId":"p","revisions":[{"id":"a","version":5},{"id":"b","version":9},{"id":"c","version":1}]})"));
    ASSERT_NE(document.currentRevision(), nullptr);
    EXPECT_EQ(document.currentRevision()->id, QStringLiteral("c"));
    EXPECT_EQ(ManagedDocument::fromJson(parsed(R"({"id":"d","projectId":"p","revisions":[]})")).currentRevision(),
              nullptr);
}

TEST(DocumentRecords, StampsKeepMillisecondsAndReadZeroToSixDigits)
{
    // Three digits are written when there are no microseconds, six otherwise: 7 ms and 8 µs become
    // .007008.
    EXPECT_EQ(DocumentStamp::of(ZarnDateTime::local(2026, 1, 2, 3, 4, 5)), QStringLiteral("2026-01-02T03:04:05.000"));
    EXPECT_EQ(DocumentStamp::of(ZarnDateTime::local(2026, 1, 2, 3, 4, 5, 7, 8)),
              QStringLiteral("2026-01-02T03:04:05.007008"));
    // The digits are a decimal fraction of a second, so .12 means 120 ms and not 12 ms.
    const ZarnDateTime expected = ZarnDateTime::local(2026, 1, 2, 3, 4, 5, 120);
    for (const char* text : {"2026-01-02T03:04:05.12", "2026-01-02T03:04:05.120", "2026-01-02T03:04:05.120000"})
        EXPECT_EQ(DocumentStamp::parse(QString::fromLatin1(text)), expected) << text;
    EXPECT_EQ(DocumentStamp::parse(QStringLiteral("2026-01-02T03:04:05")), ZarnDateTime::local(2026, 1, 2, 3, 4, 5));
    // A date without a time, a day the calendar lacks and a seventh fraction digit each give no
    // value instead of a guess.
    for (const char* text : {"", "gestern", "2026-01-02", "2026-02-30T00:00:00", "2026-01-02T03:04:05.1234567"})
        EXPECT_FALSE(DocumentStamp::parse(QString::fromLatin1(text))) << text;
}
