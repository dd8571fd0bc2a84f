/*
 * Checks how a PDF plan and a CAD drawing are recognised as the same sheet from their file names.
 * Two keys are derived from a name, a plan number and a longer code, and agreement in one of them
 * makes a pair. The folder search builds on this: it looks beside the given file for a partner of
 * the other type and has to pick one in a fixed order when several fit.
 */
#include "core/cad/cad_plan_match.h"
#include "support/file_tree.h"
#include "support/test_env.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(CadPlanMatch, NamesCarryNumberAndCodeKeys)
{
    struct Case {
        const char* name;
        const char* number;
        const char* code;
    };
    // The number key unites spellings: capitals, no blank after the letters, a hyphen as separator
    // and two digits after it, so A 101-1 and A101.01 both give A101-01. The code key drops a plan
    // number at the end, and an empty string means that the name carries no such key.
    const Case cases[] = {
        {"A 101-1 Grundriss.pdf", "A101-01", ""},
        {"A101.01_Grundriss.dwg", "A101-01", ""},
        {"205-3 Schnitt.dxf", "205-03", ""},
        {"205.03 Schnitt.pdf", "205-03", ""},
        {"A 205-3 Schnitt.pdf", "A205-03", ""},
        {"A 02-1.pdf", "A02-01", ""},
        {"a 002-01.dwg", "A002-01", ""},
        // Leading zeros before the separator stay; a fourth digit after it or a
        // fourth letter before it is no plan number.
        {"0205-3.pdf", "0205-03", ""},
        {"A 101-1234.pdf", "", ""},
        {"WXYZ 101-1.pdf", "", ""},
        {"PRJ-AR-PLAN-B-GR-E0-AP-A 002-02.pdf", "A002-02", "PRJ-AR-PLAN-B-GR-E0-AP"},
        {"prj-tw-model-b+1-gr-e0-ap.dxf", "", "PRJ-TW-MODEL-B+1-GR-E0-AP"},
        {"Grundriss.pdf", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CadPlanMatch::numberKey(QString::fromUtf8(c.name)), QString::fromUtf8(c.number)) << c.name;
        EXPECT_EQ(CadPlanMatch::codeKey(QString::fromUtf8(c.name)), QString::fromUtf8(c.code)) << c.name;
    }
}

TEST(CadPlanMatch, SameNumberOrSameCodeMakesAPair)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The fourth pair has different numbers, 002-02 and 002-03, and matches through its code
    // alone. Names without any key do not match, not even when they are identical, so two empty
    // keys must not count as equal.
    const Case cases[] = {
        {"A 101-1 Grundriss.pdf", "A101.01_Grundriss.dwg", true},
        {"205-3 Schnitt.dxf", "205.03 Schnitt.pdf", true},
        {"205-3 Schnitt.dxf", "A 205-3 Schnitt.pdf", false},
        {"PRJ-AR-PLAN-B-GR-E0-AP-A 002-02.pdf", "PRJ-AR-PLAN-B-GR-E0-AP-A 002-03.dwg", true},
        {"A 02-1.pdf", "A 002-01.dwg", false},
        {"Grundriss.pdf", "Grundriss.dwg", false},
        {"Grundriss.pdf", "Grundriss.pdf", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CadPlanMatch::same(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same) << c.a << " / " << c.b;
        // The answer may not depend on which of the two names comes first.
        EXPECT_EQ(CadPlanMatch::same(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), c.same) << c.b << " / " << c.a;
    }
    // Both kinds of slash end a folder, even mixed in one path.
    EXPECT_EQ(CadPlanMatch::_name(QStringLiteral("C:\\Pläne/Bau\\A 101-1.pdf")), "A 101-1.pdf");
}

TEST(CadPlanMatch, TheDrawingBesideThePdfIsFoundDwgFirst)
{
    const QString dir = ZarnTestEnv::freshDir(QStringLiteral("match"));
    // The .dxf and .DXF files need a file system that tells case apart; elsewhere the two names
    // are one file.
    for (const char* name : {"A101.01 Grundriss.pdf", "A101.01 Grundriss.dxf", "A101.01 Grundriss.dwg",
                             "A101.01 Grundriss.DXF", "A101-1 Ansicht.pdf", "A102-01.dwg", "A101-01.txt"})
        ZarnTestFiles::write(QDir(dir).filePath(QString::fromUtf8(name)), "x");
    // A folder whose name fits. A hyphen sorts before a dot, so it would come ahead of the real
    // drawing if folders were considered.
    QDir(dir).mkdir(QStringLiteral("A101-01 Ordner.dwg"));
    const QString pdf = QDir(dir).filePath(QStringLiteral("A101.01 Grundriss.pdf"));
    EXPECT_EQ(CadPlanMatch::cadFor(pdf), QDir(dir).filePath(QStringLiteral("A101.01 Grundriss.dwg")));
    QFile::remove(QDir(dir).filePath(QStringLiteral("A101.01 Grundriss.dwg")));
    // Upper-case letters sort first.
    EXPECT_EQ(CadPlanMatch::cadFor(pdf), QDir(dir).filePath(QStringLiteral("A101.01 Grundriss.DXF")));
    // Both PDFs have the key A101-01. The hyphen sorts first, so Ansicht wins over the PDF with
    // the same base name.
    EXPECT_EQ(CadPlanMatch::pdfFor(QDir(dir).filePath(QStringLiteral("A101.01 Grundriss.dxf"))),
              QDir(dir).filePath(QStringLiteral("A101-1 Ansicht.pdf")));
    // The given file need not exist; what counts is that no drawing has the key A103-01. A folder
    // that does not exist gives the same empty answer below, not an error.
    EXPECT_EQ(CadPlanMatch::cadFor(QDir(dir).filePath(QStringLiteral("A 103-1.pdf"))), std::nullopt);
    EXPECT_EQ(CadPlanMatch::cadFor(QDir(dir).filePath(QStringLiteral("weg/A101.01 Grundriss.pdf"))), std::nullopt);
}

} // namespace
