#include "core/plans/plan_folder_scan.h"

#include "core/util/zarn_error.h"
#include "support/file_tree.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const QDateTime baseTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

// Modified minutes after the base time.
QString put(const QString& root, const QString& relative, int minutes = 0, qsizetype size = 10)
{
    const QString path = ZarnTestFiles::put(root, relative, baseTime.addSecs(60 * minutes), size);
    EXPECT_FALSE(path.isEmpty()) << relative.toStdString();
    return path;
}

const PlanImportCandidate& byPath(const std::vector<PlanImportCandidate>& list, const QString& path)
{
    static const PlanImportCandidate none;
    for (const PlanImportCandidate& candidate : list)
        if (candidate.path == path)
            return candidate;
    ADD_FAILURE() << "not listed: " << path.toStdString();
    return none;
}

PlanFolderScan::ExistingRevisions noPlans()
{
    return [](const QString&) { return std::optional<QStringList>(); };
}

} // namespace

TEST(PlanFolderScan, ClassifiesCopiesOfAGeneratedTree)
{
    const QString root = ZarnTestEnv::freshDir(QStringLiteral("plans"));
    const QString name = QStringLiteral("PRJ-AR-PLAN-B-GR-E0-AP-A 002-02_Rev_B.pdf");
    const QString released = put(root, QStringLiteral("02 Architekt/Freigegebene Pläne/") + name, 0);
    // Newer, but not released.
    const QString incoming = put(root, QStringLiteral("Eingang/") + name, 30);
    const QString older = put(root, QStringLiteral("A/X-101 Test.pdf"), 0);
    const QString newer = put(root, QStringLiteral("B/X-101 Test.pdf"), 5);
    const QString upper = put(root, QStringLiteral("PLAN-E-12-W-C-Anlage_X.PDF"));
    const QString archived = put(root, QStringLiteral("Archiv/Z 300 Alt.pdf"));
    put(root, QStringLiteral("Eingang/notes.txt"));
    // Reached only through links: neither counts.
    const QString outside = ZarnTestEnv::freshDir(QStringLiteral("outside"));
    ASSERT_TRUE(QFile::link(put(outside, QStringLiteral("L 1 Link.pdf")), QDir(root).filePath("linked.pdf")));
    put(outside, QStringLiteral("folder/L 2 Link.pdf"));
    ASSERT_TRUE(QFile::link(QDir(outside).filePath("folder"), QDir(root).filePath("linked folder")));

    const std::vector<PlanImportCandidate> list = PlanFolderScan::scan(root, noPlans());
    ASSERT_EQ(list.size(), 6u);

    const PlanImportCandidate& representative = byPath(list, released);
    EXPECT_EQ(representative.action, PlanImportAction::newPlan);
    EXPECT_TRUE(representative.selected);
    EXPECT_EQ(representative.fileName, name);
    EXPECT_EQ(representative.folder, QStringLiteral("02 Architekt\\Freigegebene Pläne"));
    EXPECT_EQ(representative.info.status, QStringLiteral("Freigegeben"));
    EXPECT_EQ(representative.size, 10);
    EXPECT_EQ(representative.modified, baseTime);
    EXPECT_EQ(byPath(list, incoming).action, PlanImportAction::duplicate);
    EXPECT_FALSE(byPath(list, incoming).selected);

    // Equal status: the newer file stands for the plan.
    EXPECT_EQ(byPath(list, newer).action, PlanImportAction::newPlan);
    EXPECT_EQ(byPath(list, older).action, PlanImportAction::duplicate);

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
        candidate.info = PlanFileName::parse(QStringLiteral("K 200 Grundriss"));
        candidate.info.number = QString::fromUtf8(number);
        candidate.info.revision = QString::fromUtf8(revision);
        list.push_back(candidate);
    }
    const auto actions = [](const std::vector<PlanImportCandidate>& classified) {
        std::vector<std::pair<QString, PlanImportAction>> out;
        for (const PlanImportCandidate& candidate : classified)
            out.emplace_back(candidate.info.revision.toUpper(), candidate.action);
        std::sort(out.begin(), out.end());
        return out;
    };
    using A = PlanImportAction;

    std::vector<PlanImportCandidate> fresh = list;
    PlanFolderScan::classify(fresh, noPlans());
    EXPECT_EQ(actions(fresh),
              (std::vector<std::pair<QString, A>>{{"A", A::newPlan}, {"B", A::newRevision}, {"C", A::newRevision}}));

    std::vector<PlanImportCandidate> known = list;
    QStringList asked;
    PlanFolderScan::classify(known, [&asked](const QString& key) {
        asked.append(key);
        return std::optional<QStringList>(QStringList{"a"});
    });
    EXPECT_EQ(asked, QStringList{"k 200"});
    EXPECT_EQ(actions(known),
              (std::vector<std::pair<QString, A>>{{"A", A::existing}, {"B", A::newRevision}, {"C", A::newRevision}}));
    for (const PlanImportCandidate& candidate : known)
        EXPECT_EQ(candidate.selected, candidate.action == A::newRevision);
}

TEST(PlanFolderScan, RevisionOrder)
{
    const QStringList ascending{"0", "1", "2", "10", "A", "B", "Z", "AA", "a"};
    for (qsizetype i = 0; i < ascending.size(); ++i) {
        EXPECT_EQ(PlanFolderScan::compareRevisions(ascending[i], ascending[i]), 0) << ascending[i].toStdString();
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
    EXPECT_LT(PlanFolderScan::compareRevisions("99999999999999999999", "100000000000000000000"), 0);
}

TEST(PlanFolderScan, EmptyAndUnreadableRoots)
{
    const QString empty = ZarnTestEnv::freshDir(QStringLiteral("empty"));
    put(empty, QStringLiteral("sub/readme.txt"));
    EXPECT_TRUE(PlanFolderScan::scan(empty, noPlans()).empty());

    const QString missing = QDir(empty).filePath(QStringLiteral("weg"));
    const QString file = put(empty, QStringLiteral("datei.pdf"));
    for (const QString& root : {missing, file}) {
        try {
            PlanFolderScan::scan(root, noPlans());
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
    ASSERT_TRUE(ZarnPdfFixture::write(plan, {{QSizeF(842, 595), {}}, {QSizeF(100, 100), {}}}));
    const std::optional<QSizeF> size = pdfFirstPageSize(plan);
    ASSERT_TRUE(size.has_value());
    EXPECT_NEAR(size->width(), 842, 0.5);
    EXPECT_NEAR(size->height(), 595, 0.5);

    const QString protectedPdf = QDir(dir).filePath("protected.pdf");
    ASSERT_TRUE(ZarnPdfFixture::writeProtected(protectedPdf, QSizeF(595, 842)));
    const QString empty = put(dir, "empty.pdf", 0, 0);
    for (const QString& path : {QDir(dir).filePath("missing.pdf"), empty, protectedPdf})
        EXPECT_FALSE(pdfFirstPageSize(path).has_value()) << path.toStdString();
}
