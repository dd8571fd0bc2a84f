/*
 * Checks the JSON form of a workspace record and the fixed table of wordings, colours and tools
 * that belongs to each record type. The record cases write or read one record and compare it by
 * value, so a field lost on the way breaks the equality. The type case runs through the known
 * types and also pins the fallbacks that types without a tool of their own receive.
 */
#include "core/documents/document_workspace_record.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

TEST(DocumentWorkspaceRecord, WritesTheEighteenKeysInOrderAndReadsThemBack)
{
    // Just five fields are set, so the key list below also shows that untouched fields are still
    // written with their defaults.
    DocumentWorkspaceRecord record;
    record.id = QStringLiteral("workspace-1");
    record.type = QStringLiteral("Mangel");
    record.title = QStringLiteral("Riss in der Wand");
    record.attachmentPaths = {QStringLiteral("/a/b.jpg")};
    record.projectNumber = 4;
    const ordered_json json = record.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "projectId", "documentId", "revisionId", "type", "title", "status",
                                              "responsible", "company", "trade", "dueDate", "resolvedAt", "completedAt",
                                              "attachmentPaths", "note", "createdAt", "projectNumber", "coreIssueId"}));
    // The number must stay an integer in the file, since a JSON number could equally be written as
    // 4.0.
    EXPECT_TRUE(json["projectNumber"].is_number_integer());
    EXPECT_EQ(DocumentWorkspaceRecord::fromJson(json), record);
}

TEST(DocumentWorkspaceRecord, NullAndMissingKeysGiveTheDefaultsAndWrongKindsThrow)
{
    // As the issue store writes it back: null times, a fractional number, a path that is no text.
    const ordered_json stored = ordered_json::parse(R"({"id": "w", "type": null, "status": null, "resolvedAt": null,
        "completedAt": null, "attachmentPaths": ["/x.pdf", 5], "projectNumber": 3.9, "coreIssueId": null})");
    // A null type or status falls back to its default word, the fraction of 3.9 is dropped to give
    // 3, and the entry 5 is left out of the paths while "/x.pdf" stays.
    const DocumentWorkspaceRecord record = DocumentWorkspaceRecord::fromJson(stored);
    EXPECT_EQ(record.type, "Notiz");
    EXPECT_EQ(record.status, "Offen");
    EXPECT_EQ(record.resolvedAt, "");
    EXPECT_EQ(record.attachmentPaths, QStringList{"/x.pdf"});
    EXPECT_EQ(record.projectNumber, 3);
    // Only the id is required; a record read from it equals a default one with that id.
    EXPECT_EQ(DocumentWorkspaceRecord::fromJson(ordered_json{{"id", "w"}}), DocumentWorkspaceRecord{.id = "w"});

    // The tolerance ends at the wrong kind: 5 inside the path list is skipped, but a text in place
    // of the list throws. The id has no default, so missing, null and numeric ids all throw.
    for (const char* bad : {R"({})", R"({"id": null})", R"({"id": 7})", R"({"id": "w", "title": 1})",
                            R"({"id": "w", "attachmentPaths": "x"})", R"({"id": "w", "projectNumber": "3"})", R"([])"})
        EXPECT_THROW(DocumentWorkspaceRecord::fromJson(ordered_json::parse(bad)), ZarnError) << bad;
}

TEST(DocumentRecordTypes, EachTypeHasItsSectionPrefixColourAndDueDateLabel)
{
    struct Case {
        const char* type;
        const char* tool;
        const char* section;
        const char* prefix;
        // Alpha comes first: 0xFF0875D1 is opaque with red 08, green 75 and blue D1.
        quint32 color;
        const char* due;
    };
    // The last two rows share everything but the type: no tool, the comments section, and the RFI
    // prefix and general due date label as fallbacks.
    for (const Case& c : {Case{"Aufgabe", "task", "Aufgaben", "A", 0xFF0875D1, "Erledigung bis"},
                          Case{"Mangel", "defect", "Mängel", "M", 0xFFD94A4A, "Behebung bis"},
                          Case{"RFI", "rfi", "RFI", "RFI", 0xFFE5A323, "Antwort bis"},
                          Case{"Kommentar", "", "Kommentare", "RFI", 0xFF5B6573, "Erledigung bis"},
                          Case{"Notiz", "", "Kommentare", "RFI", 0xFF5B6573, "Erledigung bis"}}) {
        const QString type = QString::fromUtf8(c.type);
        EXPECT_EQ(DocumentRecordTypes::pinTool(type), QString::fromUtf8(c.tool)) << c.type;
        EXPECT_EQ(DocumentRecordTypes::dockSection(type), QString::fromUtf8(c.section)) << c.type;
        EXPECT_EQ(DocumentRecordTypes::numberPrefix(type), QString::fromUtf8(c.prefix)) << c.type;
        EXPECT_EQ(DocumentRecordTypes::color(type), c.color) << c.type;
        EXPECT_EQ(DocumentRecordTypes::dueDateLabel(type), QString::fromUtf8(c.due)) << c.type;
    }
    EXPECT_EQ(DocumentRecordTypes::typeForTool(QStringLiteral("task")), "Aufgabe");
    EXPECT_EQ(DocumentRecordTypes::typeForTool(QStringLiteral("defect")), "Mangel");
    // Any tool other than the two above is expected to fall through to RFI, so an unknown name
    // raises no error.
    EXPECT_EQ(DocumentRecordTypes::typeForTool(QStringLiteral("anything")), "RFI");
}
