/*
 * Duplicates a project through the card menu and checks that the copy is complete in memory, in
 * the saved workspace file, in the image folder and in the database. The source is given a
 * building, two plans, a cover and two documents, one of them trashed, and is saved before the
 * menu action runs. The snackMessage signal marks the end of the asynchronous work. A second
 * duplicate then shows how a number that is already taken is avoided.
 */
#include "modules.h"
#include "shell/projects/shell_projects.h"
#include "shell/shell_documents.h"
#include "shell/shell_support.h"
#include "shell/zarnova_shell.h"

#include "core/data/unified_core/unified_core_repository.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace ShellTest;

namespace {

// The number is the id in capitals, so plan "a" gets the number "A".
ProjectPlan plan(const QString& projectId, const QString& planId)
{
    ProjectPlan p;
    p.projectId = projectId;
    p.planId = planId;
    p.number = planId.toUpper();
    return p;
}

// The title repeats the id. A duplicate belongs to another project but keeps its title, so byTitle
// can find it there.
ordered_json document(const QString& id, const QString& projectId, const QString& folderId)
{
    ordered_json json = ordered_json::object();
    json["id"] = id.toStdString();
    json["projectId"] = projectId.toStdString();
    json["folderId"] = folderId.toStdString();
    json["title"] = id.toStdString();
    return json;
}

// Missing keys count as empty text and do not throw. The pointer leads into the given list and is
// valid only until that list changes; nullptr means no match.
const ordered_json* byTitle(const QList<ordered_json>& documents, const QString& projectId, const char* title)
{
    for (const ordered_json& d : documents)
        if (d.value("projectId", "") == projectId.toStdString() && d.value("title", "") == title)
            return &d;
    return nullptr;
}

} // namespace

TEST(ShellProjectDuplicate, CardMenuDuplicatesSavesAndReports)
{
    const QString appData = freshStart();
    auto state = std::make_unique<ZarnovaShellState>(ShellModules::standard());
    // Comes before the load, so that the document handling is in place for the load and for the
    // saves that follow.
    ShellDocuments::install(*state);
    bool loaded = false;
    state->loadWorkspace([&] { loaded = true; });
    ASSERT_TRUE(settle([&] { return loaded; }));

    ProjectInfo source;
    source.id = QStringLiteral("p9");
    source.number = QStringLiteral("P-9");
    source.name = QStringLiteral("Schulhaus");
    source.countryProfile = QStringLiteral("DE");
    source.currency = QStringLiteral("EUR");
    // Lies outside the project image folder and has its extension in capitals, while the copy's
    // file is expected in that folder and ends in "_cover.png".
    const QString cover = QDir(appData).filePath(QStringLiteral("cover.PNG"));
    writeFile(cover, "image");
    source.imagePath = cover;
    state->redraw([&] {
        state->projects.append(source);
        state->projectStructures.append(ProjectStructure(
            source.id, {BuildingInfo(QStringLiteral("b1"), QStringLiteral("A"), QStringLiteral("Haus A"))}));
        state->plans << plan(source.id, QStringLiteral("a")) << plan(source.id, QStringLiteral("b"));
        state->documents << document(QStringLiteral("d1"), source.id, QStringLiteral("system:p9:03"));
        // Differs from d1 only by its deletedAt entry, so that entry alone decides that it is not
        // copied.
        ordered_json trashed = document(QStringLiteral("d2"), source.id, QStringLiteral("system:p9:03"));
        trashed["deletedAt"] = "2026-01-01T00:00:00.000";
        state->documents << trashed;
    });
    bool saved = false;
    state->saveWorkspace([&] { saved = true; });
    ASSERT_TRUE(settle([&] { return saved; }));

    const QList<ProjectMenuEntry> entries = ShellProjects::projectMenuEntries(source);
    // Looks for the entry anywhere in the menu, so other entries can move without breaking the
    // test.
    ASSERT_TRUE(std::any_of(entries.begin(), entries.end(), [](const ProjectMenuEntry& e) {
        return e.text == QStringLiteral("Duplizieren") && e.action == QStringLiteral("duplicate");
    }));
    QSignalSpy snacks(state.get(), &ZarnovaShellState::snackMessage);
    ShellProjects::handleProjectMenu(*state, source.id, QStringLiteral("duplicate"));
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
    // Buildings and plans are counted, documents are not: one building and two plans were set up
    // above.
    EXPECT_EQ(snacks.first().first().toString(),
              QStringLiteral("Schulhaus – Kopie vollständig dupliziert: 1 Gebäude/Objekte und 2 Pläne."));

    // The copy is appended at the end. This reference points into the list, so do not use it after
    // the second duplicate below has added another project.
    const ProjectInfo& copy = state->projects.last();
    EXPECT_EQ(copy.number, QStringLiteral("P-9-KOPIE"));
    EXPECT_EQ(state->activeProjectId, copy.id);
    EXPECT_EQ(copy.imagePath,
              QDir(ZarnovaShellState::projectImagesDirectory()).filePath(copy.id + QStringLiteral("_cover.png")));
    // Compares the contents, because a correct path alone would not show that the image was
    // copied.
    EXPECT_EQ(readFile(copy.imagePath), "image");

    // The document of the source's plans folder lands in the copy's, which the save has made.
    const ordered_json* copied = byTitle(state->documents, copy.id, "d1");
    ASSERT_NE(copied, nullptr);
    // The folder id contains the project id, so "system:p9:03" has to become the same folder under
    // the copy's id. Otherwise the document would still point into the source.
    const std::string plansFolder = ("system:" + copy.id + ":03").toStdString();
    EXPECT_EQ(copied->at("folderId"), plansFolder);
    EXPECT_TRUE(std::any_of(state->documentFolders.begin(), state->documentFolders.end(),
                            [&](const ordered_json& f) { return f.value("id", "") == plansFolder; }));
    EXPECT_EQ(byTitle(state->documents, copy.id, "d2"), nullptr);
    // The trashed document is left out of the copy but must not vanish from the source.
    EXPECT_NE(byTitle(state->documents, source.id, "d2"), nullptr);

    const QByteArray stored = readFile(ZarnovaShellState::workspaceFile());
    EXPECT_TRUE(stored.contains("\"P-9-KOPIE\"")) << "the copy is in the saved workspace";
    // The standards are also kept as a profile in the database, apart from the workspace file, so
    // they are checked there separately.
    const auto profile = UnifiedCoreRepository(ZarnDatabase::instance()).loadProjectProfile(copy.id);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->countryCode(), QStringLiteral("DE"));
    EXPECT_EQ(profile->currency(), QStringLiteral("EUR"));

    // The next copy of the same project takes the next free number.
    snacks.clear();
    ShellProjects::handleProjectMenu(*state, source.id, QStringLiteral("duplicate"));
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
    // "P-9-KOPIE" is taken by the first copy, so counting goes on with 2.
    EXPECT_EQ(state->projects.last().number, QStringLiteral("P-9-KOPIE-2"));
}
