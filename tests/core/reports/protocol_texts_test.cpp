/*
 * Checks the German texts shown for project protocols: subtitles, labels, the delete question, the
 * type filter and the line an issue shows about its acceptance. Three helpers build the input, and
 * acceptanceOf() stores the acceptance data as JSON in the protocol's payload, from where the
 * functions under test read it back. The basis of an acceptance decides the wording, "Abnahme" for
 * vob and "Übernahme" for oenorm. Dates are fixed to 3 February 2025, so the expected strings are
 * literal.
 */
#include "core/reports/protocol_texts.h"

#include <gtest/gtest.h>

namespace {

// The id is made of type and title, so two protocols with the same type and title also share their
// id.
ProjectProtocol protocolOf(const QString& type, const QString& title = {}, const QString& location = {})
{
    ProjectProtocol protocol;
    protocol.id = QStringLiteral("pr-") + type + title;
    protocol.projectId = QStringLiteral("p1");
    protocol.protocolType = type;
    protocol.title = title;
    protocol.location = location;
    protocol.protocolDate = ZarnDateTime::local(2025, 2, 3);
    return protocol;
}

ProjectProtocol acceptanceOf(const AcceptanceData& data, const QString& title = {})
{
    ProjectProtocol protocol = protocolOf(QStringLiteral("Abnahmeprotokoll"), title);
    protocol.payload["acceptance"] = data.toJson();
    return protocol;
}

// Fields not set here keep their defaults, which the expected texts below rely on: a complete
// acceptance ("Gesamtabnahme") with the result "Mit Mängeln" and no deadline.
AcceptanceData dataOf(AcceptanceBasis basis, const QString& company = {}, const QString& trade = {})
{
    AcceptanceData data;
    data.basis = basis;
    data.company = company;
    data.trade = trade;
    return data;
}

} // namespace

TEST(ProtocolTexts, SubtitlesLeaveOutWhatIsEmpty)
{
    AcceptanceData partial =
        dataOf(AcceptanceBasis::oenorm, QStringLiteral("Holzbau Gruber"), QStringLiteral("Holzbau"));
    partial.kind = AcceptanceKind::partial;
    // An acceptance lists kind, date, company and trade, an ordinary protocol its type, date and
    // location. The location is trimmed first, so three blanks vanish together with their
    // separator, whereas a company of one blank leaves the separator and the blank standing. The
    // title "KW 6" isn't part of the subtitle.
    const struct {
        ProjectProtocol protocol;
        QString subtitle;
    } cases[] = {
        {acceptanceOf(dataOf(AcceptanceBasis::vob)), "Gesamtabnahme · 03.02.2025"},
        {acceptanceOf(partial), "Teilübernahme · 03.02.2025 · Holzbau Gruber · Holzbau"},
        // Company and trade are tested as stored: blanks still count.
        {acceptanceOf(dataOf(AcceptanceBasis::vob, QStringLiteral(" "))), "Gesamtabnahme · 03.02.2025 ·  "},
        {protocolOf(QStringLiteral("Jour fixe"), {}, QStringLiteral("   ")), "Jour fixe · 03.02.2025"},
        {protocolOf(QStringLiteral("Baubesprechung"), QStringLiteral("KW 6"), QStringLiteral(" Baubüro ")),
         "Baubesprechung · 03.02.2025 · Baubüro"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtocolTexts::subtitle(c.protocol), c.subtitle) << c.subtitle.toStdString();
}

TEST(ProtocolTexts, AnUntitledProtocolIsNamedByItsTypeAlsoInTheDeleteQuestion)
{
    const ProjectProtocol untitled = protocolOf(QStringLiteral("Sicherheitsbegehung"));
    EXPECT_EQ(ProtocolTexts::label(untitled), "Sicherheitsbegehung");
    EXPECT_EQ(ProtocolTexts::deleteQuestion(untitled),
              "„Sicherheitsbegehung“ vom 03.02.2025 wird aus der Liste entfernt.");
    // For an acceptance a second line adds that the linked defects remain; the ordinary protocol
    // above gets the first sentence alone.
    EXPECT_EQ(ProtocolTexts::deleteQuestion(acceptanceOf(dataOf(AcceptanceBasis::vob), QStringLiteral("Abnahme Dach"))),
              "„Abnahme Dach“ vom 03.02.2025 wird aus der Liste entfernt.\nDie verbundenen Mängel bleiben bestehen.");
}

TEST(ProtocolTexts, TheFilterKeepsOneTypeAndNamesItWhenNothingIsLeft)
{
    const QList<ProjectProtocol> all{protocolOf(QStringLiteral("Jour fixe"), QStringLiteral("A")),
                                     acceptanceOf(dataOf(AcceptanceBasis::vob)),
                                     protocolOf(QStringLiteral("Jour fixe"), QStringLiteral("B"))};
    // "Alle" is the filter value that lets each type through, and emptyText() treats it specially
    // too, speaking of protocols in general instead of a type.
    EXPECT_EQ(ProtocolTexts::filtered(all, QStringLiteral("Alle")).size(), 3);
    const QList<ProjectProtocol> meetings = ProtocolTexts::filtered(all, QStringLiteral("Jour fixe"));
    ASSERT_EQ(meetings.size(), 2);
    EXPECT_EQ(meetings[0].title, "A") << "in the given order";
    EXPECT_TRUE(ProtocolTexts::filtered(all, QStringLiteral("Sicherheitsbegehung")).isEmpty());
    EXPECT_EQ(ProtocolTexts::emptyText(QStringLiteral("Sicherheitsbegehung")),
              "Noch keine Sicherheitsbegehung vorhanden.");
    EXPECT_EQ(ProtocolTexts::emptyText(QStringLiteral("Alle")), "Noch keine Protokolle vorhanden.");
    EXPECT_EQ(ProtocolTexts::types().first(), "Jour fixe");
    EXPECT_EQ(ProtocolTexts::types().size(), 8);
    EXPECT_EQ(ProtocolTexts::statuses(), (QStringList{"Entwurf", "Offen", "Freigegeben", "Abgeschlossen"}));
}

TEST(ProtocolTexts, TheTemplateIsTheNewestAcceptanceWithAcceptanceData)
{
    // An acceptance without data and an ordinary protocol with an "acceptance" entry are passed over.
    ProjectProtocol bare = protocolOf(QStringLiteral("Abnahmeprotokoll"), QStringLiteral("ohne Daten"));
    ProjectProtocol meeting = protocolOf(QStringLiteral("Jour fixe"));
    // The company "Falsch" would turn up in the result if the payload were looked at without
    // checking the protocol's type.
    meeting.payload["acceptance"] = dataOf(AcceptanceBasis::sia, QStringLiteral("Falsch")).toJson();
    // Both acceptances carry the same date, so the position in the list decides: the caller passes
    // the newest first, and the first usable entry is taken.
    const ProjectProtocol newer = acceptanceOf(dataOf(AcceptanceBasis::oenorm, QStringLiteral("Holzbau Gruber")));
    const ProjectProtocol older = acceptanceOf(dataOf(AcceptanceBasis::vob, QStringLiteral("Dach AG")));

    const std::optional<AcceptanceData> chosen = ProtocolTexts::acceptanceTemplate({bare, meeting, newer, older});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->company, "Holzbau Gruber");
    EXPECT_EQ(chosen->basis, AcceptanceBasis::oenorm);
    // With no usable acceptance the answer is empty, not a default-filled record.
    EXPECT_FALSE(ProtocolTexts::acceptanceTemplate({bare, meeting}));
    EXPECT_FALSE(ProtocolTexts::acceptanceTemplate({}));
}

TEST(ProtocolTexts, AnIssuesAcceptanceEntryNamesDateCompanyResultAndDeadline)
{
    AcceptanceData full = dataOf(AcceptanceBasis::vob, QStringLiteral("Holzbau Gruber"));
    full.defectDeadline = ZarnDateTime::local(2025, 3, 31);
    AcceptanceData austrian = dataOf(AcceptanceBasis::oenorm);
    austrian.result = AcceptanceResult::accepted;
    // The parts are date, company, result and deadline, and an unset company or deadline drops out
    // with its separator. The basis also changes the result's wording: accepted under oenorm reads
    // "Übernommen".
    const struct {
        AcceptanceData data;
        QString heading;
        QString line;
    } cases[] = {
        {full, "Festgehalten in der Abnahme", "03.02.2025 · Holzbau Gruber · Mit Mängeln · Frist 31.03.2025"},
        {austrian, "Festgehalten in der Übernahme", "03.02.2025 · Übernommen"},
        {dataOf(AcceptanceBasis::vob), "Festgehalten in der Abnahme", "03.02.2025 · Mit Mängeln"},
    };
    for (const auto& c : cases) {
        const ProjectProtocol protocol = acceptanceOf(c.data);
        EXPECT_EQ(ProtocolTexts::recordedIn(protocol), c.heading);
        EXPECT_EQ(ProtocolTexts::recordedLine(protocol), c.line);
    }
}
