/*
 * Runs the folder scan on real trees built in fresh directories and checks how the files found
 * become import candidates. PlanFolderScan::scan gives each candidate an action and asks an
 * ExistingRevisions callback what is already known of a plan. PlanImport::apply then stores the
 * selected candidates, and PlanImport::existingRevisions feeds the stored plans into the next
 * scan. put sets the modification times itself, because the newer of two copies may stand for the
 * plan, and byPath finds a candidate again in the sorted list. Revision order and the page size of
 * a PDF are checked on their own.
 */
#include "core/plans/plan_folder_scan.h"

#include "core/plans/plan_import.h"
#include "core/util/zarn_error.h"
#include "support/file_tree.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Fixed and in UTC, so that the exact comparison with the time read back from disk depends neither
// on the clock nor on the local zone.
const QDateTime baseTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Modified minutes after the base time.
QString put(const QString& root, const QString& relative, int minutes = 0, qsizetype size = 10)
{
    const QString path = ZarnTestFiles::put(root, relative, baseTime.addSecs(60 * minutes), size);
    // EXPECT, because ASSERT leaves by a plain return and cannot be used in a function that
    // returns a value.
    EXPECT_FALSE(path.isEmpty()) << relative.toStdString();
    return path;
}

// Returns a reference into the list, which must outlive it and stay unchanged. A path that is not
// listed fails the test but yields an empty candidate, so that the caller's next checks can still
// run.
const PlanImportCandidate& byPath(const std::vector<PlanImportCandidate>& list, const QString& path)
{
    // Static because a reference to it leaves the function.
    static const PlanImportCandidate none;
    for (const PlanImportCandidate& candidate : list)
        if (candidate.path == path)
            return candidate;
    ADD_FAILURE() << "not listed: " << path.toStdString();
    return none;
}

// Stands for a project without plans: nullopt means an unknown plan, as opposed to the revision
// list of a known one.
PlanFolderScan::ExistingRevisions noPlans()
{
    return [](const QString&) { return std::optional<QStringList>(); };
}

} // namespace

TEST(PlanFolderScan, ClassifiesCopiesOfAGeneratedTree)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("plans"));
    const QString name = QStringLiteral("PRJ-AR-PLAN-B-GR-E0-AP-A 002-02_Rev_B.pdf");
    // Both files give the same number and revision B, so they are copies of one plan. Status is
    // compared before time: the released copy stands for the plan although the other is 30 minutes
    // newer.
    const QString released = put(root, QStringLiteral("02 Architekt/Freigegebene Pläne/") + name, 0);
    // Newer, but not released.
    const QString incoming = put(root, QStringLiteral("Eingang/") + name, 30);
    const QString older = put(root, QStringLiteral("A/X-101 Test.pdf"), 0);
    const QString newer = put(root, QStringLiteral("B/X-101 Test.pdf"), 5);
    // The extension counts in upper case too.
    const QString upper = put(root, QStringLiteral("PLAN-E-12-W-C-Anlage_X.PDF"));
    const QString archived = put(root, QStringLiteral("Archiv/Z 300 Alt.pdf"));
    // Not a PDF, so it must not show up in the count below.
    put(root, QStringLiteral("Eingang/notes.txt"));
    // Reached only through links: neither counts.
    const QString outside = ZarnTestEnv::freshDir(QStringLiteral("outside"));
    ASSERT_TRUE(QFile::link(put(outside, QStringLiteral("L 1 Link.pdf")), QDir(root).filePath("linked.pdf")));
    put(outside, QStringLiteral("folder/L 2 Link.pdf"));
    ASSERT_TRUE(QFile::link(QDir(outside).filePath("folder"), QDir(root).filePath("linked folder")));

    const std::vector<PlanImportCandidate> list = PlanFolderScan::scan(root, noPlans());
    // Two copies of the released plan, two of X-101, then E-12 and Z 300.
    ASSERT_EQ(list.size(), 6u);

    const PlanImportCandidate& representative = byPath(list, released);
    EXPECT_EQ(representative.action, PlanImportAction::newPlan);
    EXPECT_TRUE(representative.selected);
    EXPECT_EQ(representative.fileName, name);
    // Relative to the root and joined with "\", although the file was created with "/".
    EXPECT_EQ(representative.folder, QStringLiteral("02 Architekt\\Freigegebene Pläne"));
    EXPECT_EQ(representative.info.status, QStringLiteral("Freigegeben"));
    EXPECT_EQ(representative.size, 10);
    EXPECT_EQ(representative.modified, baseTime);
    EXPECT_EQ(byPath(list, incoming).action, PlanImportAction::duplicate);
    EXPECT_FALSE(byPath(list, incoming).selected);

    // Equal status: the newer file stands for the plan.
    EXPECT_EQ(byPath(list, newer).action, PlanImportAction::newPlan);
    EXPECT_EQ(byPath(list, older).action, PlanImportAction::duplicate);

    // Lies in the root, so no folder word can help: "Elektro" comes from the code in the name, and
    // the status is the default.
    const PlanImportCandidate& inRoot = byPath(list, upper);
    EXPECT_EQ(inRoot.folder, QString());
    EXPECT_EQ(inRoot.info.status, QStringLiteral("In Bearbeitung"));
    EXPECT_EQ(inRoot.info.discipline, QStringLiteral("Elektro"));
    EXPECT_TRUE(inRoot.selected);

    // An archived representative keeps its action but starts unselected.
    EXPECT_EQ(byPath(list, archived).action, PlanImportAction::newPlan);
    EXPECT_FALSE(byPath(list, archived).selected);

    // Sorted by discipline, then number.
    QStringList order;
    // Duplicates stay in the list beside the copy that stands for the plan, which is why two
    // numbers occur twice.
    for (const PlanImportCandidate& candidate : list)
        order.append(candidate.info.discipline + QLatin1Char(' ') + candidate.info.number);
    EXPECT_EQ(order, (QStringList{"Architektur PRJ-AR-PLAN-B-GR-E0-AP", "Architektur PRJ-AR-PLAN-B-GR-E0-AP",
                                  "Architektur X-101", "Architektur X-101", "Architektur Z 300", "Elektro E-12"}));
}

TEST(PlanFolderScan, RevisionsOfNewAndKnownPlans)
{
    // One plan: numbers differ in case and surrounding blanks, "a" and "A" are one revision.
    std::vector<PlanImportCandidate> list;
    for (const auto& [number, revision] : {std::pair{"K 200", "C"}, {"k 200 ", "a"}, {" K 200", "B"}}) {
        PlanImportCandidate candidate;
        // Number and revision are overwritten after parsing, so the three candidates are alike in
        // everything else and only the folded number can bring them together.
        candidate.info = PlanFileName::parse(QStringLiteral("K 200 Grundriss"));
        candidate.info.number = QString::fromUtf8(number);
        candidate.info.revision = QString::fromUtf8(revision);
        list.push_back(candidate);
    }
    // Reduces a list to sorted pairs of upper-cased revision and action, so that the comparison
    // does not depend on the order classify leaves behind.
    const auto actions = [](const std::vector<PlanImportCandidate>& classified) {
        std::vector<std::pair<QString, PlanImportAction>> out;
        for (const PlanImportCandidate& candidate : classified)
            out.emplace_back(candidate.info.revision.toUpper(), candidate.action);
        std::sort(out.begin(), out.end());
        return out;
    };
    using A = PlanImportAction;

    std::vector<PlanImportCandidate> fresh = list;
    // With no known plan, the lowest revision founds it and the others follow as newRevision, even
    // though "C" comes first in the list. compareRevisions on the raw labels puts "a" after "B",
    // so "a" can only come first here with its case folded.
    PlanFolderScan::classify(fresh, noPlans());
    EXPECT_EQ(actions(fresh),
              (std::vector<std::pair<QString, A>>{{"A", A::newPlan}, {"B", A::newRevision}, {"C", A::newRevision}}));

    std::vector<PlanImportCandidate> known = list;
    QStringList asked;
    // The lookup is asked once per plan, not once per file, and gets the number trimmed and in
    // lower case. Since it answers with a list, none of the three may become newPlan.
    PlanFolderScan::classify(known, [&asked](const QString& key) {
        asked.append(key);
        return std::optional<QStringList>(QStringList{"a"});
    });
    EXPECT_EQ(asked, QStringList{"k 200"});
    EXPECT_EQ(actions(known),
              (std::vector<std::pair<QString, A>>{{"A", A::existing}, {"B", A::newRevision}, {"C", A::newRevision}}));
    // A revision that is already there has nothing to import, so it starts unselected.
    for (const PlanImportCandidate& candidate : known)
        EXPECT_EQ(candidate.selected, candidate.action == A::newRevision);
}

TEST(PlanFolderScan, RevisionOrder)
{
    // Numbers go by value, so "10" follows "2", which a plain text comparison would reverse. They
    // come before letters, and "AA" follows "Z" because the shorter label goes first. Case is not
    // folded: "a" ends up behind "AA".
    const QStringList ascending{"0", "1", "2", "10", "A", "B", "Z", "AA", "a"};
    for (qsizetype i = 0; i < ascending.size(); ++i) {
        EXPECT_EQ(PlanFolderScan::compareRevisions(ascending[i], ascending[i]), 0) << ascending[i].toStdString();
        // Takes all later labels, not just the neighbour, and both directions, since an order that
        // contradicts itself anywhere cannot be used for sorting.
        for (qsizetype j = i + 1; j < ascending.size(); ++j) {
            EXPECT_LT(PlanFolderScan::compareRevisions(ascending[i], ascending[j]), 0)
                << ascending[i].toStdString() << " " << ascending[j].toStdString();
            EXPECT_GT(PlanFolderScan::compareRevisions(ascending[j], ascending[i]), 0);
        }
    }
    // Mixed labels by character codes.
    EXPECT_LT(PlanFolderScan::compareRevisions("2B", "A1"), 0);
    EXPECT_LT(PlanFolderScan::compareRevisions("A1", "A10"), 0);
    // By value at any length, leading zeros included.
    EXPECT_EQ(PlanFolderScan::compareRevisions("007", "7"), 0);
    // Both values are beyond a 64-bit integer, so the comparison cannot rest on converting the
    // labels to one.
    EXPECT_LT(PlanFolderScan::compareRevisions("99999999999999999999", "100000000000000000000"), 0);
}

TEST(PlanFolderScan, EmptyAndUnreadableRoots)
{
    const QString empty = ZarnTestEnv::freshDir(QStringLiteral("empty"));
    put(empty, QStringLiteral("sub/readme.txt"));
    // A readable root without a PDF is an empty result, not an error.
    EXPECT_TRUE(PlanFolderScan::scan(empty, noPlans()).empty());

    const QString missing = QDir(empty).filePath(QStringLiteral("weg"));
    // Created only after the scan above, which would otherwise list it.
    const QString file = put(empty, QStringLiteral("datei.pdf"));
    // A root that does not exist and one that is a file are refused with the same message.
    for (const QString& root : {missing, file}) {
        try {
            PlanFolderScan::scan(root, noPlans());
            // Reached only when scan returns normally. ADD_FAILURE does not end the test, so the
            // other root is still tried.
            ADD_FAILURE() << "no error for " << root.toStdString();
        } catch (const ZarnError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Der Ordner „%1“ ist nicht vorhanden oder nicht lesbar.").arg(root));
        }
    }
}

TEST(PlanFolderScan, FirstPageSize)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("pdf"));
    const QString plan = QDir(dir).filePath("plan.pdf");
    // The second page has another size, so a result taken from the wrong page would show.
    ASSERT_TRUE(ZarnPdfFixture::write(plan, {{QSizeF(842, 595), {}}, {QSizeF(100, 100), {}}}));
    const std::optional<QSizeF> size = pdfFirstPageSize(plan);
    ASSERT_TRUE(size.has_value());
    EXPECT_NEAR(size->width(), 842, 0.5);
    EXPECT_NEAR(size->height(), 595, 0.5);

    const QString protectedPdf = QDir(dir).filePath("protected.pdf");
    ASSERT_TRUE(ZarnPdfFixture::writeProtected(protectedPdf, QSizeF(595, 842)));
    const QString empty = put(dir, "empty.pdf", 0, 0);
    // A missing, an empty and a protected file all give nullopt; none of them may throw.
    for (const QString& path : {QDir(dir).filePath("missing.pdf"), empty, protectedPdf})
        EXPECT_FALSE(pdfFirstPageSize(path).has_value()) << path.toStdString();
}

TEST(PlanFolderScan, OneNameInTwoHouseOrLevelFoldersIsTwoPlans)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("houses"));
    // Both names give the level EG but no house, so only the folder can tell the two plans apart.
    const QString houseA = put(root, QStringLiteral("Haus A/Grundriss EG.pdf"), 0, 10);
    const QString houseB = put(root, QStringLiteral("Haus B/Grundriss EG.pdf"), 5, 20);
    // This name gives neither house nor level. House A is the same for both files, so here the
    // level folder makes the difference.
    const QString ground = put(root, QStringLiteral("Haus A/EG/Schnitt.pdf"));
    const QString upper = put(root, QStringLiteral("Haus A/1. OG/Schnitt.pdf"));
    // One house: still copies of one plan.
    const QString released = put(root, QStringLiteral("Haus A/Freigegeben/X 1 Test.pdf"));
    const QString copy = put(root, QStringLiteral("Haus A/X 1 Test.pdf"), 10);
    // The name names the house: the folder's does not count, so these are copies too.
    const QString named = put(root, QStringLiteral("Haus C/PRJ-AR-PLAN-B-GR-E0-AP.pdf"));
    // Ten minutes newer at equal status, so this copy stands for the plan and the one under "Haus
    // C" becomes the duplicate.
    const QString namedCopy = put(root, QStringLiteral("Export/PRJ-AR-PLAN-B-GR-E0-AP.pdf"), 10);

    const std::vector<PlanImportCandidate> list = PlanFolderScan::scan(root, noPlans());
    ASSERT_EQ(list.size(), 8u);
    using A = PlanImportAction;
    for (const QString& path : {houseA, houseB, ground, upper}) {
        EXPECT_EQ(byPath(list, path).action, A::newPlan) << path.toStdString();
        EXPECT_TRUE(byPath(list, path).selected) << path.toStdString();
    }
    EXPECT_EQ(byPath(list, houseA).info.house, QStringLiteral("Haus A"));
    EXPECT_EQ(byPath(list, houseB).info.house, QStringLiteral("Haus B"));
    EXPECT_EQ(byPath(list, houseB).info.level, QStringLiteral("EG"));
    EXPECT_EQ(byPath(list, houseB).folderLevel, QString()) << "the name names the level";
    EXPECT_EQ(byPath(list, ground).info.level, QStringLiteral("EG"));
    EXPECT_EQ(byPath(list, upper).info.level, QStringLiteral("1.OG"));
    EXPECT_EQ(byPath(list, released).action, A::newPlan);
    EXPECT_EQ(byPath(list, copy).action, A::duplicate);
    // The B in the name's code wins over the folder "Haus C".
    EXPECT_EQ(byPath(list, named).info.house, QStringLiteral("Haus B"));
    EXPECT_EQ(byPath(list, named).action, A::duplicate);
    EXPECT_EQ(byPath(list, namedCopy).action, A::newPlan) << "the newer copy";

    // Both imported, each into its house; a second scan finds each as the plan it became.
    std::vector<PlanImportCandidate> chosen;
    // Takes the selection just as the scan preset it, which leaves out the two duplicates.
    std::copy_if(list.begin(), list.end(), std::back_inserter(chosen),
                 [](const PlanImportCandidate& c) { return c.selected; });
    QList<ProjectPlan> plans;
    QList<ProjectStructure> structures;
    const PlanImportCounts counts =
        PlanImport::apply(plans, structures, QStringLiteral("p1"), chosen, /*createStructure=*/true);
    // Eight files less two duplicates make six new plans.
    EXPECT_EQ(counts, (PlanImportCounts{6, 0}));
    // Joins number, house, level and path below the root into one text per plan. value(0) and
    // value_or turn a missing revision or path into an empty part, which then fails the comparison
    // instead of the access.
    QStringList placed;
    for (const ProjectPlan& plan : plans)
        if (plan.number == QLatin1String("Grundriss EG") || plan.number == QLatin1String("Schnitt"))
            placed << plan.number + QLatin1Char('|') + plan.building + QLatin1Char('|') + plan.floor +
                          QLatin1Char('|') + plan.revisions.value(0).localPath.value_or(QString()).mid(root.size());
    // Sorted, so that the order in which apply adds the plans does not matter.
    placed.sort();
    EXPECT_EQ(placed, (QStringList{"Grundriss EG|Haus A|EG|/Haus A/Grundriss EG.pdf",
                                   "Grundriss EG|Haus B|EG|/Haus B/Grundriss EG.pdf",
                                   "Schnitt|Haus A|1.OG|/Haus A/1. OG/Schnitt.pdf",
                                   "Schnitt|Haus A|EG|/Haus A/EG/Schnitt.pdf"}));

    // Has the name of two imported plans but lies in a new house, so it must not be taken for
    // either of them.
    put(root, QStringLiteral("Haus D/Grundriss EG.pdf"));
    // The lookup now answers from the imported plans. It gets nothing but a key, so where the
    // folder supplied the house or level the key must hold that as well: the number "Grundriss EG"
    // alone would also match the file in Haus D.
    const std::vector<PlanImportCandidate> again =
        PlanFolderScan::scan(root, PlanImport::existingRevisions(plans, QStringLiteral("p1")));
    EXPECT_EQ(byPath(again, houseA).action, A::existing);
    EXPECT_EQ(byPath(again, houseB).action, A::existing);
    EXPECT_EQ(byPath(again, upper).action, A::existing);
    EXPECT_EQ(byPath(again, QDir(root).filePath(QStringLiteral("Haus D/Grundriss EG.pdf"))).action, A::newPlan);
}

#ifndef Q_OS_WIN
TEST(PlanFolderScan, WhatCannotBeReadIsListedWithItsReason)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("unreadable"));
    // The names below hold bytes that are not UTF-8 and cannot be formed through QString, so they
    // are appended to the raw path and created with POSIX calls.
    const QByteArray raw = QFile::encodeName(root);
    const QString fine = put(root, QStringLiteral("ok/A 1 Test.pdf"));
    // A "\" is part of the name here, not a folder.
    const QString slashed = put(root, QStringLiteral("Haus A\\B 2 Test.pdf"));
    // Latin-1 "ä": not UTF-8.
    const int file = ::open((raw + "/Pl\xe4ne 3.pdf").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    // A hex escape runs on as long as hex digits follow. The "u" after \xe4 ends it here; a letter
    // from a to f in that place would become part of the escape.
    ASSERT_EQ(::mkdir((raw + "/Geb\xe4ude").constData(), 0755), 0);
    // Has a broken name but is no PDF, so it gets no row.
    ASSERT_EQ(::close(::open((raw + "/notiz\xe4.txt").constData(), O_CREAT | O_WRONLY, 0644)), 0);
    // Cannot be reached by the scan; the row of its folder stands for it.
    ASSERT_EQ(::close(::open((raw + "/Geb\xe4ude/C 4.pdf").constData(), O_CREAT | O_WRONLY, 0644)), 0);
    // Without the right to read it; root reads it all the same.
    const QString locked = QDir(root).filePath(QStringLiteral("gesperrt"));
    const QString lockedPlan = put(root, QStringLiteral("gesperrt/D 5.pdf"));
    const bool canLock = ::geteuid() != 0;
    if (canLock) {
        // Must come after the plan was put inside, since mode 0 bars creating files there too.
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    }

    const std::vector<PlanImportCandidate> list = PlanFolderScan::scan(root, noPlans());
    // Restored right after the scan and before the next ASSERT, which may leave the test; the
    // folder could not be cleared while locked.
    if (canLock)
        ::chmod(QFile::encodeName(locked).constData(), 0755);

    // Five either way: two readable plans, the misnamed file, the misnamed folder, and for
    // "gesperrt" either the locked folder itself or, when running as root, the plan inside it.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(byPath(list, fine).action, PlanImportAction::newPlan);
    const PlanImportCandidate& name = byPath(list, slashed);
    EXPECT_EQ(name.fileName, QStringLiteral("Haus A\\B 2 Test.pdf"));
    EXPECT_EQ(name.folder, QString());
    EXPECT_EQ(name.info.number, QStringLiteral("Haus A\\B 2 Test"));
    EXPECT_EQ(name.action, PlanImportAction::newPlan);

    // Readable ones first; then what could not be read, never chosen, each with its reason.
    std::map<QString, QString> problems;
    // Turns false at the first unreadable row and stays so; a readable row after that fails the
    // order check.
    bool readablePart = true;
    for (const PlanImportCandidate& c : list) {
        if (c.action != PlanImportAction::unreadable) {
            EXPECT_TRUE(readablePart) << "unreadable rows come last";
            continue;
        }
        readablePart = false;
        EXPECT_FALSE(c.selected);
        // These rows lie directly in the root, so their folder is empty and the key starts with
        // the bar.
        problems[c.folder + QLatin1Char('|') + c.fileName] = c.problem;
    }
    // The undecodable byte appears as U+FFFD in the listed name.
    const QString bad(QChar::ReplacementCharacter);
    std::map<QString, QString> expected{
        {QStringLiteral("|Pl") + bad + QStringLiteral("ne 3.pdf"),
         QStringLiteral("Dateiname ist kein gültiges UTF-8 – die Datei kann nicht geöffnet werden. Bitte umbenennen.")},
        {QStringLiteral("|Geb") + bad + QStringLiteral("ude"),
         QStringLiteral(
             "Ordnername ist kein gültiges UTF-8 – der Ordner kann nicht gelesen werden. Bitte umbenennen.")},
    };
    if (canLock)
        expected[QStringLiteral("|gesperrt")] =
            QStringLiteral("Ordner nicht lesbar (keine Berechtigung?) – die Pläne darin fehlen in dieser Liste.");
    else
        EXPECT_EQ(byPath(list, lockedPlan).action, PlanImportAction::newPlan);
    EXPECT_EQ(problems, expected);

    // Even when ticked, nothing unreadable is imported.
    std::vector<PlanImportCandidate> forced = list;
    for (PlanImportCandidate& c : forced)
        c.selected = true;
    // Only unreadable rows remain, all ticked, so an empty import can only be due to their action.
    forced.erase(std::remove_if(forced.begin(), forced.end(),
                                [](const PlanImportCandidate& c) { return c.action != PlanImportAction::unreadable; }),
                 forced.end());
    QList<ProjectPlan> plans;
    QList<ProjectStructure> structures;
    // Such rows are passed over without an error and leave the counts at zero.
    EXPECT_EQ(PlanImport::apply(plans, structures, QStringLiteral("p1"), forced, true), (PlanImportCounts{}));
    EXPECT_TRUE(plans.isEmpty());

    // Qt cannot name these, so the temporary folder could not remove them.
    for (const char* name : {"/Pl\xe4ne 3.pdf", "/notiz\xe4.txt", "/Geb\xe4ude/C 4.pdf"})
        EXPECT_EQ(::unlink((raw + name).constData()), 0) << name;
    // rmdir removes empty folders only, so the file inside had to go first.
    EXPECT_EQ(::rmdir((raw + "/Geb\xe4ude").constData()), 0);
}
#endif
