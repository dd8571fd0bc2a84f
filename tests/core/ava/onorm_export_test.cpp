/*
 * Covers OnormExport from the numbering plan to the finished XML document. The rows of an LV,
 * headings and positions in document order, are sorted by _plan into groups (LG) and subgroups
 * (ULG) with two-digit numbers, and problems are collected as LvExportIssue entries. check exposes
 * the issues, numbers the resulting position numbers, and build writes the document or throws a
 * ZarnError when an issue blocks. The small text and number helpers are tested on their own,
 * because the document depends on their exact rounding, trimming and fallbacks.
 */
#include "core/ava/onorm_export.h"

#include "core/util/zarn_error.h"
#include "lv_export_rows.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Defaults to a known unit and a quantity, so a row raises no unit or quantity issue unless a test
// asks for one. Passing nullopt stores a null quantity, which is how a missing one is expressed.
ZarnRow onormPosition(const char* id, const char* number, const QString& unit = QStringLiteral("m"),
                      std::optional<double> quantity = 1.0)
{
    ZarnRow row = lvRow({id, "position", std::nullopt, number});
    row.insert(QStringLiteral("unit"), unit);
    row.insert(QStringLiteral("quantity"), quantity ? QVariant(*quantity) : QVariant());
    row.insert(QStringLiteral("short_text"), QStringLiteral("Mauerwerk"));
    return row;
}

ZarnRow onormHeading(const char* id, const char* type, int level, const char* number, const char* shortText)
{
    ZarnRow row = lvRow({id, type, level, number});
    row.insert(QStringLiteral("short_text"), QString::fromUtf8(shortText));
    return row;
}

// Keeps the order of the issues, so comparing the whole list also fails on an extra or a moved
// message.
QStringList onormMessages(const QList<LvExportIssue>& issues)
{
    QStringList messages;
    for (const LvExportIssue& issue : issues)
        messages.append(issue.message);
    return messages;
}

// Drops the node ids that numbers returns with each number, leaving the numbers in row order. An
// empty list means the plan was blocked.
QStringList onormNumbers(const ZarnRows& rows)
{
    QStringList numbers;
    for (const auto& [id, number] : OnormExport::numbers(rows, QStringLiteral("LV")))
        numbers.append(number);
    return numbers;
}

} // namespace

TEST(OnormExportTest, AnLvWithoutHeadingsIsSplitIntoUlgsOf99)
{
    ZarnRows rows;
    // The numbers run from 0010 to 1200. None has the LG.ULG.Pos form, so all 120 positions must
    // receive new ones.
    for (int i = 1; i <= 120; ++i) {
        const QByteArray number = QStringLiteral("%1").arg(10 * i, 4, 10, QLatin1Char('0')).toUtf8();
        rows.append(onormPosition(QByteArray("p").append(QByteArray::number(i)).constData(), number.constData()));
    }
    // Without headings one LG is made up, titled with the name passed in, and its positions are
    // cut into runs of at most 99: 120 becomes 99 + 21.
    const OnormExport::_Plan plan = OnormExport::_plan(rows, QStringLiteral("Rohbau"));
    ASSERT_EQ(plan.groups.size(), 1);
    const OnormExport::_Lg& lg = plan.groups[0];
    EXPECT_EQ(lg.nr, "01");
    EXPECT_EQ(lg.title, "Rohbau");
    ASSERT_EQ(lg.ulgs.size(), 2);
    EXPECT_EQ(lg.ulgs[0].nr, "01");
    EXPECT_EQ(lg.ulgs[0].title, "Positionen");
    EXPECT_EQ(lg.ulgs[0].positions.size(), 99);
    EXPECT_EQ(lg.ulgs[1].nr, "02");
    EXPECT_EQ(lg.ulgs[1].title, "Positionen (Teil 2)");
    EXPECT_EQ(lg.ulgs[1].positions.size(), 21);
    // Counting starts again at 01 in each ULG, so the last of the 21 positions is number 21 and
    // not 120.
    EXPECT_EQ(lg.ulgs[1].numbers.value(lg.ulgs[1].positions.last()).first, "21");
    EXPECT_EQ(onormMessages(plan.issues),
              (QStringList{QStringLiteral("1 Gruppen mit mehr als 99 Positionen werden auf mehrere "
                                          "Unterleistungsgruppen verteilt (ÖNORM: höchstens 99 je ULG)."),
                           QStringLiteral("Nummern für ÖNORM vergeben (LG.ULG.Pos) – 120 Positionen. Für gleiche "
                                          "Nummern im LV: OZ-Maske „ÖNORM A 2063“ wählen und neu nummerieren.")}));
    // Renumbering the LV would cure the changed numbers but not the oversized group, so one issue
    // carries the flag. Neither keeps the export from running.
    EXPECT_TRUE(plan.issues[1].fixedByRenumbering);
    EXPECT_FALSE(plan.issues[0].blocking || plan.issues[1].blocking);
    // Index 99 is the hundredth row, the first one past the limit, and so it opens the second ULG.
    EXPECT_EQ(OnormExport::numbers(rows, QStringLiteral("Rohbau")).value(99),
              std::make_pair(QStringLiteral("p100"), QStringLiteral("01.02.01")));
}

TEST(OnormExportTest, PositionNumbersStayOnlyWhenTheyFitTheirUlg)
{
    // Letter suffixes may be split by another position: 01A, 02, 01B are distinct and are kept as
    // they stand.
    EXPECT_EQ(onormNumbers(
                  {onormPosition("a", "01.01.01A"), onormPosition("b", "01.01.02"), onormPosition("c", "01.01.01B")}),
              (QStringList{"01.01.01A", "01.01.02", "01.01.01B"}));
    // Within one ULG the number 03 cannot stand both bare and with a letter, so the whole ULG is
    // numbered anew from 01.
    const ZarnRows withAndWithoutLetter{onormPosition("a", "01.01.03"), onormPosition("b", "01.01.03A")};
    EXPECT_EQ(onormNumbers(withAndWithoutLetter), (QStringList{"01.01.01", "01.01.02"}));
    EXPECT_EQ(onormMessages(OnormExport::check(withAndWithoutLetter, QStringLiteral("LV"))).value(0),
              "Nummern für ÖNORM vergeben (LG.ULG.Pos) – 2 Positionen. Für gleiche Nummern im LV: OZ-Maske „ÖNORM "
              "A 2063“ wählen und neu nummerieren.");
    // A repeated number is not settled by changing just the second one; both positions are
    // numbered anew.
    EXPECT_EQ(onormNumbers({onormPosition("a", "01.01.05"), onormPosition("b", "01.01.05")}),
              (QStringList{"01.01.01", "01.01.02"}));
    // The number has the right form, but its 02 does not match the LG, which is 01 because it is
    // the first one, so it is replaced.
    EXPECT_EQ(onormNumbers({onormPosition("a", "02.01.05")}), QStringList{"01.01.01"});

    // Titles numbered 01 twice: the groups are renumbered, the positions keep theirs.
    const ZarnRows twice{onormHeading("t1", "title", 0, "01", "Erdbau"), onormPosition("a", "01.01.01"),
                         onormHeading("t2", "title", 0, "01", "Rohbau"), onormPosition("b", "02.01.01")};
    // The second title becomes LG 02, which position b already carries in 02.01.01.
    EXPECT_EQ(onormNumbers(twice), (QStringList{"01.01.01", "02.01.01"}));
    // No position number changed, so the message comes without the count of positions that the
    // earlier case shows.
    EXPECT_EQ(onormMessages(OnormExport::check(twice, QStringLiteral("LV"))),
              QStringList{QStringLiteral("Nummern für ÖNORM vergeben (LG.ULG.Pos). Für gleiche Nummern im LV: "
                                         "OZ-Maske „ÖNORM A 2063“ wählen und neu nummerieren.")});
}

TEST(OnormExportTest, StructureErrorsBlockAlone)
{
    // Position a sits directly under the title while b sits in a subtitle of it. The unit Rolle
    // and the missing quantity would raise issues of their own, but must stay unreported until the
    // structure is right.
    const ZarnRows mixed{onormHeading("t1", "title", 0, "01", "Rohbau"), onormPosition("a", "01.01.01", "Rolle"),
                         onormHeading("s1", "subtitle", 1, "01.01", "Mauerwerk"),
                         onormPosition("b", "01.01.02", "Rolle", std::nullopt)};
    const QList<LvExportIssue> issues = OnormExport::check(mixed, QStringLiteral("LV"));
    // The issue blocks, points to the title t1 that holds the mixture, and cannot be cured by
    // renumbering.
    EXPECT_EQ(issues, (QList<LvExportIssue>{{QStringLiteral("„01 Rohbau“ enthält Positionen und "
                                                            "Unterleistungsgruppen gemischt – in ÖNORM nicht erlaubt."),
                                             true, QStringLiteral("t1"), false}}));
    EXPECT_TRUE(OnormExport::numbers(mixed, QStringLiteral("LV")).isEmpty());

    // Heading levels 0, 1 and 2 make three stages, one more than LG and ULG can hold. The unknown
    // unit is again left out of the report.
    const ZarnRows deep{onormHeading("t", "title", 0, "01", "A"), onormHeading("s", "subtitle", 1, "01.01", "B"),
                        onormHeading("u", "subtitle", 2, "01.01.01", "C"), onormPosition("a", "x", "Rolle")};
    EXPECT_EQ(
        onormMessages(OnormExport::check(deep, QStringLiteral("LV"))),
        QStringList{QStringLiteral("Das LV hat 3 Gliederungsstufen – ÖNORM A 2063 kennt Leistungsgruppe und "
                                   "Unterleistungsgruppe (2 Stufen). Untertitel zusammenfassen oder ausrücken.")});

    // Only a stands before the first title, so the count is 1; b lies inside the structure.
    EXPECT_EQ(onormMessages(OnormExport::check({onormPosition("a", "0010"), onormHeading("t", "title", 0, "01", "A"),
                                                onormPosition("b", "01.01.01")},
                                               QStringLiteral("LV"))),
              QStringList{QStringLiteral("1 Positionen stehen vor bzw. außerhalb der Gliederung.")});
    EXPECT_EQ(onormMessages(OnormExport::check({onormHeading("t", "title", 0, "01", "A")}, QStringLiteral("LV"))),
              QStringList{QStringLiteral("Das LV enthält keine Positionen.")});
}

TEST(OnormExportTest, UnitsQuantitiesAndShortTexts)
{
    // With neither unit nor quantity this is a text position, so it raises no complaint about
    // either. Its 61 characters are one over the limit for short texts.
    ZarnRow text = lvRow({"x", "position", std::nullopt, "01.01.04"});
    text.insert(QStringLiteral("short_text"), QString(61, u'y'));
    ZarnRow longText = onormPosition("e", "01.01.05", QStringLiteral("m"), 1.255);
    // Length is measured over the limit either way: with the double blank reduced to one, 13 + 50
    // = 63 characters remain. The quantity 1.255 supplies the rounding issue.
    longText.insert(QStringLiteral("short_text"), QStringLiteral("Ein  Kurztext ") + QString(50, u'z'));
    const ZarnRows rows{onormPosition("a", "01.01.01", QStringLiteral("Rolle")),
                        onormPosition("b", "01.01.02", QStringLiteral("Rolle")),
                        onormPosition("c", "01.01.03", QStringLiteral("Stk"), std::nullopt),
                        text,
                        longText,
                        onormPosition("f", "01.01.06", QStringLiteral(" "))};
    const QList<LvExportIssue> issues = OnormExport::check(rows, QStringLiteral("LV"));
    // Rolle occurs twice but is named once, and a blank unit is shown as (leer). Of the six rows
    // only c lacks a quantity in a way that counts, and the issue for it carries its node id.
    EXPECT_EQ(onormMessages(issues),
              (QStringList{QStringLiteral("Position 01.01.03 ohne Menge – wird mit 0 ausgegeben."),
                           QStringLiteral("1 Mengen haben mehr als 2 Nachkommastellen – ÖNORM rundet auf 2 Stellen."),
                           QStringLiteral("Einheiten Rolle, (leer) kennt ÖNORM nicht – sie werden als „VE“ "
                                          "(Verrechnungseinheit) ausgegeben."),
                           QStringLiteral("2 Kurztexte sind länger als 60 Zeichen – der volle Text steht am Anfang "
                                          "des Langtexts.")}));
    ASSERT_FALSE(issues.isEmpty());
    EXPECT_EQ(issues[0].nodeId, QStringLiteral("c"));
}

TEST(OnormExportTest, UnitTableAndTextRules)
{
    // Case, surrounding and inner blanks and a trailing dot do not matter: "m 3" and " m2 " are
    // still recognised. Several spellings share one target, such as LE, which becomes VE.
    const std::pair<const char*, const char*> units[] = {
        {" m2 ", "m²"}, {"QM", "m²"},  {"Stück", "Stk"}, {"Psch.", "PA"}, {"lfm", "m"},
        {"Stk", "Stk"}, {"m 3", "m³"}, {"LE", "VE"},     {"Mt", "Mo"},
    };
    for (const auto& [spelling, unit] : units)
        EXPECT_EQ(OnormExport::unit(QString::fromUtf8(spelling)), QString::fromUtf8(unit)) << spelling;
    // An unknown or blank unit yields no value here. The replacement by VE is announced by check,
    // so the lookup must keep "not known" apart from a real VE.
    EXPECT_EQ(OnormExport::unit(QStringLiteral("Rolle")), std::nullopt);
    EXPECT_EQ(OnormExport::unit(QStringLiteral("  ")), std::nullopt);

    // The last part after a dot counts, is padded to two characters and put in upper case: "01.02"
    // gives 02, "7" gives 07 and " 3. 1a " gives 1A.
    EXPECT_EQ(OnormExport::_headingNr(QStringLiteral("01.02")), QStringLiteral("02"));
    EXPECT_EQ(OnormExport::_headingNr(QStringLiteral("7")), QStringLiteral("07"));
    EXPECT_EQ(OnormExport::_headingNr(QStringLiteral(" 3. 1a ")), QStringLiteral("1A"));
    // A letter without a digit, three digits or nothing but dots give no number, leaving the plan
    // to assign one.
    EXPECT_EQ(OnormExport::_headingNr(QStringLiteral("A")), std::nullopt);
    EXPECT_EQ(OnormExport::_headingNr(QStringLiteral("123")), std::nullopt);
    EXPECT_EQ(OnormExport::_headingNr(QStringLiteral(" .. ")), std::nullopt);

    // 1.25 and 2.0 survive two decimals unchanged, while 1.255 would lose its last digit.
    EXPECT_FALSE(OnormExport::_roundsAway(1.25));
    EXPECT_TRUE(OnormExport::_roundsAway(1.255));
    EXPECT_FALSE(OnormExport::_roundsAway(2.0));

    EXPECT_EQ(OnormExport::_clean(QStringLiteral("\t Ein \n\n Text  ")), "Ein Text");
    // The first four characters are "Ein " and the trailing blank is trimmed off. A text that is
    // blank from the start is replaced by the fallback.
    EXPECT_EQ(OnormExport::_cut(QStringLiteral("Ein langer Text"), 4, QStringLiteral("-")), "Ein");
    EXPECT_EQ(OnormExport::_cut(QStringLiteral("  "), 4, QStringLiteral("-")), "-");
}

namespace {

// One LG with a preliminary remark, divided positions (01A, 02, 01B), a text position, an
// eventual one and a unit ÖNORM does not know.
ZarnRows onormSmallLv()
{
    // Fields go by position: id, type, level, number, short text, quantity, unit, kind and long
    // text. The ampersand and angle brackets have to be escaped in XML, the remark mixes line
    // breaks with trailing blanks, and 120.255 does not fit two decimals.
    return lvExportRows({
        {"t", "title", 0, "01", "Erd- & Baumeisterarbeiten", std::nullopt, "", "normal",
         "Vorbemerkung:\r\n\r\nAlle Maße <vor Ort> prüfen.   "},
        {"s", "subtitle", 1, "01.01", "Aushub"},
        {"a", "position", 2, "01.01.01A", "Aushub Klasse 3", 120.255, "m3", "normal", "Baugrubenaushub\nmaschinell"},
        {"b", "position", 2, "01.01.02", "Abfuhr", std::nullopt, "to", "eventual"},
        {"c", "position", 2, "01.01.01B", "Aushub Klasse 5", 10, "cbm"},
        {"d", "position", 2, "01.01.03", "Hinweis", std::nullopt, "", "normal", "Leitungen sind bauseits erkundet."},
        {"e", "position", 2, "01.01.04", "Folie", 2, "Rolle", "lump"},
    });
}

// Returns the raw content of the first element with this name, entities not decoded. It matches a
// start tag without attributes and stops at the next end tag of that name, so it does not suit
// elements nested in themselves. The "(fehlt)" result makes a missing element visible in a failed
// comparison.
QString onormElement(const QString& document, const QString& name)
{
    const qsizetype start = document.indexOf(u'<' + name + u'>');
    if (start < 0)
        return QStringLiteral("(fehlt)");
    // Skips the name and its two angle brackets: for wkz the content starts five characters after
    // the tag does.
    const qsizetype from = start + name.size() + 2;
    return document.mid(from, document.indexOf(QStringLiteral("</") + name + u'>', from) - from);
}

} // namespace

TEST(OnormExportTest, DocumentOfASmallLvIsTheExpectedFile)
{
    const QString document =
        OnormExport::build(onormSmallLv(), lvExportMeta(), QStringLiteral("LV-03.onlv"), QStringLiteral("Baubüro Ost"));
    QFile expected(ZarnTestEnv::fixture(QStringLiteral("ava/small.onlv")));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    // Compares the complete text, so a change in indentation, order or wording of the output needs
    // the fixture updated with it.
    EXPECT_EQ(document, QString::fromUtf8(expected.readAll()));
    EXPECT_TRUE(document.contains(QStringLiteral("<onlv xmlns=\"http://www.oenorm.at/schema/A2063/2021-03-01\">")));
    // The comparison has already run at this point, so a machine without xmllint skips just the
    // schema check.
    if (!ZarnPdfTools::available({QStringLiteral("xmllint")}))
        GTEST_SKIP() << "xmllint ist nicht installiert.";
    const ZarnPdfTools::Run run = lvXmlLint(document);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST(OnormExportTest, DocumentFieldsAndTexts)
{
    LvExportMeta meta = lvExportMeta();
    meta.currency = QStringLiteral("chf");
    // Covers three quantity cases: one to be rounded, one missing although a unit is given, and a
    // row with neither, which counts as a text position.
    ZarnRows rows = lvExportRows({
        {"a", "position", 0, "0010", "Menge mit Rundung", 1.005, "m"},
        {"b", "position", 0, "0020", "Ohne Menge", std::nullopt, "m"},
        {"c", "position", 0, "0030", "Nur ein Hinweis", std::nullopt, "", "normal", "Zum Hinweis"},
    });
    rows.append(lvExportRow({"d", "position", 0, "0040", "", 1, "m"}));
    // Makes 15 + 1 + 59 = 75 characters, with the cut at 60 falling inside the second word.
    rows.last().insert(QStringLiteral("short_text"), QString(15, u'x') + u' ' + QString(59, u'y'));
    rows.last().insert(QStringLiteral("long_text"), QStringLiteral("Langtext\vmit Tabulator"));
    // The empty file name and the blank author name test the fallbacks LV.onlv and ZARNOVA.
    const QString document = OnormExport::build(rows, meta, QString(), QStringLiteral("  "));
    EXPECT_EQ(onormElement(document, QStringLiteral("wkz")), "CHF");
    EXPECT_EQ(onormElement(document, QStringLiteral("dateiname")), "LV.onlv");
    EXPECT_EQ(document.count(QStringLiteral("<name>ZARNOVA</name>")), 2);
    // 1.005 has no exact binary form and is stored slightly below that value, yet it must come out
    // as 1.01.
    EXPECT_TRUE(document.contains(QStringLiteral("<lvmenge>1.01</lvmenge>")));
    EXPECT_TRUE(document.contains(QStringLiteral("<lvmenge>0.00</lvmenge>")));
    // The rows contain no heading, so the group takes its title from the tender title in meta.
    EXPECT_TRUE(document.contains(QStringLiteral("<ueberschrift>Baumeisterarbeiten</ueberschrift>")));
    // The text position carries its texts and origin only.
    QString compact = document;
    // Removes the line breaks and indentation so that a chain of nested elements can be matched as
    // one string.
    compact.remove(QRegularExpression(QStringLiteral("\\n *")));
    EXPECT_TRUE(
        compact.contains(QStringLiteral("<pos-eigenschaften><stichwort>Nur ein Hinweis</stichwort><langtext><p>"
                                        "Zum Hinweis</p></langtext><herkunftskennzeichen>Z</herkunftskennzeichen>"
                                        "</pos-eigenschaften>")));
    // 75 characters of short text: the first 60 as keyword, the whole opening the long text.
    EXPECT_TRUE(
        document.contains(QStringLiteral("<stichwort>%1 %2</stichwort>").arg(QString(15, u'x'), QString(44, u'y'))));
    EXPECT_TRUE(document.contains(QStringLiteral("<p>%1 %2</p>").arg(QString(15, u'x'), QString(59, u'y'))));
    // The vertical tab is not allowed in XML 1.0. It is removed without a blank in its place,
    // which joins the two words.
    EXPECT_TRUE(document.contains(QStringLiteral("<p>Langtextmit Tabulator</p>")));
    EXPECT_FALSE(document.contains(u'\v'));

    // The euro sign is translated to its code, and CHFR, with four letters, falls back to EUR,
    // while the lower-case chf above is only put in upper case.
    meta.currency = QStringLiteral("€");
    EXPECT_EQ(onormElement(OnormExport::build(rows, meta, QString(), QString()), QStringLiteral("wkz")), "EUR");
    // Without a tender title the group is named after its number and the LV gets a general name.
    meta.tenderTitle.clear();
    const QString untitled = OnormExport::build(rows, meta, QString(), QString());
    EXPECT_EQ(onormElement(untitled, QStringLiteral("ueberschrift")), "LG 01");
    EXPECT_EQ(onormElement(untitled, QStringLiteral("lvbezeichnung")), "Leistungsverzeichnis");
    meta.currency = QStringLiteral("CHFR");
    EXPECT_EQ(onormElement(OnormExport::build(rows, meta, QString(), QString()), QStringLiteral("wkz")), "EUR");
    if (ZarnPdfTools::available({QStringLiteral("xmllint")})) {
        EXPECT_EQ(lvXmlLint(document).exitCode, 0);
    }
}

TEST(OnormExportTest, BlockingPlanIssuesStopTheDocument)
{
    // Both titles mix direct positions with a subtitle, and the subtitle v counts although it
    // holds no position. Two faults are needed to show that build reports them together.
    const ZarnRows mixed = lvExportRows({{"t", "title", 0, "01", "Rohbau"},
                                         {"a", "position", 1, "01.01.01", "A", 1, "m"},
                                         {"s", "subtitle", 1, "01.01", "Mauerwerk"},
                                         {"b", "position", 2, "01.01.02", "B", 1, "m"},
                                         {"u", "title", 0, "02", "Ausbau"},
                                         {"c", "position", 1, "02.01.01", "C", 1, "m"},
                                         {"v", "subtitle", 1, "02.01", "Putz"}});
    try {
        // Must throw before a document is returned; the next line turns a normal return into a
        // test failure.
        OnormExport::build(mixed, lvExportMeta(), QString(), QString());
        ADD_FAILURE() << "no error";
    } catch (const ZarnError& error) {
        // The message joins the blocking issues in row order, one per line.
        EXPECT_EQ(error.message(),
                  "„01 Rohbau“ enthält Positionen und Unterleistungsgruppen gemischt – in ÖNORM nicht erlaubt.\n"
                  "„02 Ausbau“ enthält Positionen und Unterleistungsgruppen gemischt – in ÖNORM nicht erlaubt.");
    }
}

TEST(OnormExportTest, Amounts)
{
    // Halves round away from zero by their decimal value: 1.005 gives 1.01 and 2.675 gives 2.68,
    // although both are stored slightly lower. -0.001 must lose its sign with its digits, since
    // "-0.00" would be wrong, and large amounts get no thousands separator.
    const std::pair<double, const char*> amounts[] = {
        {12.5, "12.50"}, {0, "0.00"},      {-3.25, "-3.25"},           {1.005, "1.01"},
        {2.675, "2.68"}, {-0.001, "0.00"}, {1234567.891, "1234567.89"}};
    for (const auto& [quantity, text] : amounts)
        EXPECT_EQ(OnormExport::_amount(quantity), text) << quantity;
}
