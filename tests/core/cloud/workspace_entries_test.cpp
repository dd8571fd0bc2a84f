/*
 * Pins down how a workspace entry is fingerprinted and when a remote entry may replace the local
 * one. The first test compares the hash with a SHA-1 that Qt computes over literal JSON text. The
 * second passes such a hash in as the stored value, which stands for the entry as it was last
 * uploaded: a local entry that no longer matches it counts as edited.
 */
#include "core/cloud/workspace_entries.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

// ordered_json keeps the order of insertion, so planId is written before title. The literal text
// in the hash test relies on exactly this order.
ordered_json entry(const char* title)
{
    ordered_json json = ordered_json::object();
    json["planId"] = "pl-1";
    json["title"] = title;
    return json;
}

} // namespace

TEST(WorkspaceEntries, HashIsTheSha1OfTheCompactTextInKeyOrder)
{
    const ordered_json plan = entry("Grundriss EG");
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(R"({"planId":"pl-1","title":"Grundriss EG"})"), QCryptographicHash::Sha1)
            .toHex());
    EXPECT_EQ(WorkspaceEntries::entryHash(plan), expected);
    EXPECT_EQ(WorkspaceEntries::entryHash(plan).size(), 40);
    EXPECT_EQ(WorkspaceEntries::entryHash(plan), WorkspaceEntries::entryHash(plan).toLower());

    // Key order is part of the text, so the same values in another order hash differently.
    ordered_json swapped = ordered_json::object();
    swapped["title"] = "Grundriss EG";
    swapped["planId"] = "pl-1";
    EXPECT_NE(WorkspaceEntries::entryHash(swapped), WorkspaceEntries::entryHash(plan));
    // Umlauts are hashed as UTF-8 bytes.
    EXPECT_EQ(WorkspaceEntries::entryHash(ordered_json("Räume")),
              QString::fromLatin1(
                  QCryptographicHash::hash(QByteArray("\"R\xc3\xa4ume\""), QCryptographicHash::Sha1).toHex()));
    EXPECT_EQ(WorkspaceEntries::metaKey(QStringLiteral("p-1"), QStringLiteral("plan.pl-1")),
              QStringLiteral("ws:p-1:plan.pl-1"));
}

TEST(WorkspaceEntries, ApplyRuleLetsALocallyChangedEntryWin)
{
    const ordered_json uploaded = entry("alt");
    const ordered_json localEdit = entry("lokal geändert");
    const ordered_json remote = entry("von anderen");
    const QString uploadedHash = WorkspaceEntries::entryHash(uploaded);
    struct Case {
        const char* name;
        std::optional<ordered_json> local;
        std::optional<QString> stored;
        bool apply;
    };
    // A local entry equal to the remote one is not applied, whatever is stored. Where they differ,
    // only a stored hash that no longer fits the local entry holds the remote back; with no stored
    // hash there is no proof of a local edit, and the remote wins.
    const Case cases[] = {
        {"no local entry", std::nullopt, std::nullopt, true},
        {"no local entry, hash stored", std::nullopt, uploadedHash, true},
        {"same as remote", remote, std::nullopt, false},
        {"same as remote, hash stored", remote, uploadedHash, false},
        {"local unchanged since upload", uploaded, uploadedHash, true},
        {"local changed since upload", localEdit, uploadedHash, false},
        {"differs, nothing stored", localEdit, std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkspaceEntries::shouldApply(c.local, remote, c.stored), c.apply) << c.name;
}
