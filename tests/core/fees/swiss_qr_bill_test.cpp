/*
 * Checks the data behind a Swiss QR bill from its parts up to the symbol: IBANs, references,
 * addresses, amounts and character set, then the payload text and the list of messages that
 * validation returns. Most tests take a valid bill from the helper below, change one argument and
 * expect exactly one message, so an extra message fails them as much as a missing one. Payload
 * tests split the text at its line breaks and address elements by position, which makes the order
 * and number of elements part of the contract. The last test turns such a payload into a QR
 * symbol.
 */
#include "core/fees/qr_symbol.h"
#include "core/fees/swiss_qr_bill.h"
#include "core/util/zarn_error.h"

#include <gtest/gtest.h>

namespace {

// All three have correct check digits. The five digits after them decide what is a QR-IBAN: 00762
// is not, 31999 is. The German one fails for its country alone.
const QString swissIban = QStringLiteral("CH93 0076 2011 6238 5295 7");
const QString qrIban = QStringLiteral("CH44 3199 9123 0008 8901 2");
const QString germanIban = QStringLiteral("DE89 3704 0044 0532 0130 00");

// Validation returns these texts word for word, so a changed wording has to be changed here too.
const QString msgIban = QStringLiteral("IBAN ist ungültig.");
const QString msgCountry = QStringLiteral("Die QR-Rechnung braucht eine IBAN aus der Schweiz oder Liechtenstein.");
const QString msgCreditor = QStringLiteral("Absender: Name, PLZ, Ort und Land fehlen.");
const QString msgDebtor = QStringLiteral("Rechnungsempfänger: Name, PLZ, Ort und Land fehlen.");
const QString msgCurrency = QStringLiteral("Währung muss CHF oder EUR sein.");
const QString msgAmount = QStringLiteral("Betrag liegt ausserhalb von 0.01 bis 999 999 999.99.");
const QString msgQrr = QStringLiteral("Mit QR-IBAN ist eine 27-stellige QR-Referenz nötig.");
const QString msgRf = QStringLiteral("Die RF-Referenz ist ungültig.");
const QString msgMessage = QStringLiteral("Mitteilung ist länger als 140 Zeichen.");
const QString msgCheckDigit = QStringLiteral("Die Prüfziffer der QR-Referenz stimmt nicht.");

// Given field by field, while the debtor below is built from free lines; the bills thus cover both
// ways to make an address.
QrAddress creditor()
{
    return QrAddress(QStringLiteral("Planbüro Rhein AG"), QStringLiteral("Städtle"), QStringLiteral("12"),
                     QStringLiteral("9490"), QStringLiteral("Vaduz"), QStringLiteral("LI"));
}

QrAddress debtor()
{
    return QrAddress::fromLines(QStringLiteral("Schweiz"), QStringLiteral("Bauherr Muster"),
                                QStringLiteral("Hauptstrasse 5a"), QStringLiteral("8000 Zürich"));
}

// The defaults make a bill that passes validation: an ordinary IBAN with a valid RF reference. A
// test that switches to the QR-IBAN has to pass a matching reference as well. An empty amount or
// payer leaves its elements blank and is no error.
SwissQrBill bill(std::optional<double> amount = 1234.5, std::optional<QrAddress> payer = debtor(),
                 const QString& iban = swissIban, const QString& reference = QStringLiteral("RF18539007547034"),
                 const QString& message = QStringLiteral("Rechnung RE-2025-001"),
                 const QString& currency = QStringLiteral("CHF"))
{
    return SwissQrBill(iban, creditor(), payer, amount, currency, reference, message);
}

TEST(SwissQrBillTest, PayloadWithoutAmountAndDebtorHasThirtyOneElementsAndEndsInTheTrailer)
{
    const QString payload = bill(std::nullopt, std::nullopt).payload();
    // Thirty separators for 31 elements, so nothing follows the trailer. The equal count of line
    // feeds shows that none stands without its carriage return.
    EXPECT_EQ(payload.count(QStringLiteral("\r\n")), 30);
    EXPECT_EQ(payload.count(u'\n'), 30);
    EXPECT_TRUE(payload.endsWith(QStringLiteral("\r\nEPD")));
    const QStringList e = payload.split(QStringLiteral("\r\n"));
    ASSERT_EQ(e.size(), 31);
    const QStringList head{"SPC",  "0200",  "1", "CH9300762011623852957", "S", "Planbüro Rhein AG", "Städtle", "12",
                           "9490", "Vaduz", "LI"};
    EXPECT_EQ(e.mid(0, 11), head);
    // Positions in the split list: 0 to 3 header and IBAN, 4 to 10 creditor, 11 to 17 ultimate
    // creditor, 18 amount, 19 currency, 20 to 26 debtor, 27 reference type, 28 reference, 29
    // message, 30 trailer. Absent parts stay as empty elements, since leaving them out would shift
    // what follows.
    for (int i = 11; i < 18; ++i)
        EXPECT_TRUE(e[i].isEmpty()) << "ultimate creditor element " << i + 1;
    EXPECT_TRUE(e[18].isEmpty());
    EXPECT_EQ(e[19], "CHF");
    for (int i = 20; i < 27; ++i)
        EXPECT_TRUE(e[i].isEmpty()) << "debtor element " << i + 1;
    EXPECT_EQ(e[27], "SCOR");
    EXPECT_EQ(e[28], "RF18539007547034");
    EXPECT_EQ(e[29], "Rechnung RE-2025-001");
    EXPECT_EQ(e[30], "EPD");
    EXPECT_TRUE(bill(std::nullopt, std::nullopt).validate().isEmpty());
}

TEST(SwissQrBillTest, PayloadCarriesTheDebtorAndTheAmountWithTwoPlaces)
{
    const QStringList e = bill(1234.5).payload().split(QStringLiteral("\r\n"));
    ASSERT_EQ(e.size(), 31);
    EXPECT_EQ(e[18], "1234.50");
    EXPECT_EQ(e.mid(20, 7), (QStringList{"S", "Bauherr Muster", "Hauptstrasse", "5a", "8000", "Zürich", "CH"}));
    struct Case {
        double amount;
        const char* text;
    };
    // 2.005 is stored slightly below its decimal value, so plain formatting would give 2.00. The
    // last case lies above the allowed range and is still printed: this function only formats, and
    // the range is checked by validation.
    for (const Case& c : {Case{1234.5, "1234.50"}, Case{0.01, "0.01"}, Case{7, "7.00"}, Case{2.005, "2.01"},
                          Case{999999999.99, "999999999.99"}, Case{1000000000, "1000000000.00"}})
        EXPECT_EQ(SwissQrBill::plainAmount(c.amount), QString::fromLatin1(c.text)) << c.amount;
}

TEST(SwissQrBillTest, AmountMustLieFromOneCentToJustBelowOneBillion)
{
    for (const double ok : {0.01, 1234.5, 999999999.99})
        EXPECT_TRUE(bill(ok).validate().isEmpty()) << ok;
    // The limits apply to the amount as given, before rounding: 0.009 is refused although it would
    // round to 0.01, and 999999999.995 lies above the highest amount. Zero is refused too; a bill
    // with an open amount passes none at all.
    for (const double bad : {0.009, 0.0, -5.0, 1000000000.0, 999999999.995})
        EXPECT_EQ(bill(bad).validate(), QStringList{msgAmount}) << bad;
}

TEST(SwissQrBillTest, MessageLineBreaksBecomeOneBlankAndMoreThan140CharactersAreRefused)
{
    // Several breaks in a row become one blank and the blank at the end is dropped. A break left
    // in the message would add elements to the payload and move the trailer, which is why the size
    // is checked as well.
    const SwissQrBill broken =
        bill(1, debtor(), swissIban, QString(), QStringLiteral("Erste Zeile\r\n\r\nzweite\nZeile "));
    EXPECT_EQ(broken.payload().split(QStringLiteral("\r\n")).value(29), "Erste Zeile zweite Zeile");
    EXPECT_EQ(broken.payload().split(QStringLiteral("\r\n")).size(), 31);
    EXPECT_TRUE(bill(1, debtor(), swissIban, QString(), QString(140, u'x')).validate().isEmpty());
    // The limit counts characters, not bytes.
    EXPECT_EQ(bill(1, debtor(), swissIban, QString(), QString(141, u'ä')).validate(), QStringList{msgMessage});
}

TEST(SwissQrBillTest, ChecksRunInTheirOrderAndAnInvalidIbanGivesNoCountryMessage)
{
    // The last digit is 8 instead of 7, so the check digits fail. The country is judged only for a
    // valid IBAN, and the later checks still run, hence the second message.
    EXPECT_EQ(bill(1, debtor(), QStringLiteral("CH93 0076 2011 6238 5295 8"), QString(), QString(141, u'x')).validate(),
              (QStringList{msgIban, msgMessage}));
    EXPECT_EQ(bill(1, debtor(), QStringLiteral("XX"), QString()).validate(), QStringList{msgIban});
    EXPECT_EQ(bill(1, debtor(), germanIban).validate(), QStringList{msgCountry});

    const SwissQrBill qrWithRf = bill(1, debtor(), qrIban, QStringLiteral("RF18539007547034"));
    // The IBAN alone decides on QRR, whatever the reference looks like and even when it is empty.
    // Only with an ordinary IBAN does an empty reference give NON.
    EXPECT_EQ(qrWithRf.referenceType(), "QRR");
    EXPECT_EQ(qrWithRf.validate(), QStringList{msgQrr});
    EXPECT_EQ(bill(1, debtor(), qrIban, QString()).referenceType(), "QRR");
    EXPECT_TRUE(
        bill(1, debtor(), qrIban, SwissQrBill::qrReference(QStringLiteral("RE-2025-001"))).validate().isEmpty());
    // A QR reference with blanks is not the 27 digits check 7 asks for.
    EXPECT_EQ(bill(1, debtor(), qrIban, QStringLiteral("00 00000 00000 00000 00202 50015")).validate(),
              QStringList{msgQrr});
    EXPECT_EQ(bill(1, debtor(), swissIban, QStringLiteral("RF19539007547034")).validate(), QStringList{msgRf});
    EXPECT_EQ(bill(1, debtor(), swissIban, QString()).referenceType(), "NON");

    // A country alone does not make an address complete.
    const QrAddress nobody(QString(), QString(), QString(), QString(), QString(), QStringLiteral("CH"));
    // Breaks seven rules at once to pin the order of the messages. The German IBAN is valid, so
    // the country message comes first and not the one for an invalid IBAN.
    const SwissQrBill all(germanIban, nobody, nobody, 0.0, QStringLiteral("USD"), QStringLiteral("RF00"),
                          QString(141, u'x'));
    EXPECT_EQ(all.validate(),
              (QStringList{msgCountry, msgCreditor, msgDebtor, msgCurrency, msgAmount, msgRf, msgMessage}));
    EXPECT_TRUE(bill(1, debtor(), swissIban, QString(), QString(), QStringLiteral("EUR")).validate().isEmpty());
    // The currency is compared exactly, while IBANs are accepted in small letters.
    EXPECT_EQ(bill(1, debtor(), swissIban, QString(), QString(), QStringLiteral("eur")).validate(),
              QStringList{msgCurrency});
}

TEST(SwissQrBillTest, IbanFormsAndQrIbanRange)
{
    // Blanks and tabs are removed anywhere in the text, not just at its ends.
    EXPECT_EQ(SwissQrBill::compactIban(QStringLiteral(" ch93 0076\t2011 6238 5295 7 ")), "CH9300762011623852957");
    EXPECT_EQ(SwissQrBill::formatIban(QStringLiteral("ch9300762011623852957")), "CH93 0076 2011 6238 5295 7");
    EXPECT_TRUE(SwissQrBill::isValidIban(QStringLiteral("li21 0881 0000 2324 013a a")));
    // Validity covers IBANs of other countries too; the limit to Switzerland and Liechtenstein is
    // a separate check of the bill.
    EXPECT_TRUE(SwissQrBill::isValidIban(germanIban));
    EXPECT_FALSE(SwissQrBill::isValidIban(QStringLiteral("DE89 3704 0044 0532 0130 01")));
    EXPECT_FALSE(SwissQrBill::isValidIban(QStringLiteral("CH93")));
    struct Case {
        const char* iban;
        bool qr;
    };
    // Tests both edges of the range 30000 to 31999, which the five digits after the check digits
    // must fall into: 29999 and 32000 are outside. The check digits here are 00, so this question
    // is answered without verifying them. Another country, a missing character or a letter among
    // the five digits gives false.
    for (const Case& c : {Case{"CH0029999000000000000", false}, Case{"CH0032000000000000000", false},
                          Case{"CH0030000000000000000", true}, Case{"LI0031999000000000000", true},
                          Case{"ch44 3199 9123 0008 8901 2", true}, Case{"DE0030000000000000000", false},
                          Case{"CH003000000000000000", false}, Case{"CH00300A0000000000000", false}})
        EXPECT_EQ(SwissQrBill::isQrIban(QString::fromLatin1(c.iban)), c.qr) << c.iban;
}

TEST(SwissQrBillTest, QrAndCreditorReferencesWithTheirChecksAndDisplay)
{
    // The digits 2025001 are taken from the text, filled with zeros on the left to 26 places and
    // followed by the check digit 5.
    EXPECT_EQ(SwissQrBill::qrReference(QStringLiteral("RE-2025-001")), "000000000000000000020250015");
    EXPECT_EQ(SwissQrBill::formatReference(QStringLiteral("000000000000000000020250015")),
              "00 00000 00000 00000 00202 50015");
    // Without any digit the reference is all zeros, whose check digit is also 0.
    EXPECT_EQ(SwissQrBill::qrReference(QStringLiteral("RE-")), QString(27, u'0'));
    // More than 26 digits: the last 26 stay.
    EXPECT_EQ(SwissQrBill::qrReference(QStringLiteral("9") + QString(26, u'1')).left(26), QString(26, u'1'));
    // The guidelines' example reference.
    EXPECT_EQ(SwissQrBill::qrReference(QStringLiteral("21 00000 00003 13947 14300 0901")),
              "210000000003139471430009017");

    // With letters counted from A = 10, RE2025001 followed by RF00 reads 27142025001271500. Its
    // remainder by 97 is 71, and 98 - 71 = 27 gives the check digits.
    EXPECT_EQ(SwissQrBill::creditorReference(QStringLiteral("RE2025001")), "RF27RE2025001");
    EXPECT_EQ(SwissQrBill::creditorReference(QStringLiteral("re-2025/001")), "RF27RE2025001");
    EXPECT_EQ(SwissQrBill::formatReference(QStringLiteral("RF27RE2025001")), "RF27 RE20 2500 1");
    EXPECT_TRUE(SwissQrBill::isValidCreditorReference(QStringLiteral("rf27 re20 2500 1")));
    EXPECT_TRUE(SwissQrBill::isValidCreditorReference(QStringLiteral("RF18 5390 0754 7034")));
    EXPECT_FALSE(SwissQrBill::isValidCreditorReference(QStringLiteral("RF28RE2025001")));
    // Nothing usable is left, so the result is just the prefix and its check digits, padded to two
    // places. Validation refuses it because no reference follows them.
    EXPECT_EQ(SwissQrBill::creditorReference(QStringLiteral("-/-")), "RF04");
    EXPECT_FALSE(SwissQrBill::isValidCreditorReference(QStringLiteral("RF04")));
    // RF and the check digits take 4 of the 25 places, which leaves 21. One of the 22 characters
    // is dropped, and the check digits fit the shortened text.
    const QString longest = SwissQrBill::creditorReference(QStringLiteral("X") + QString(21, u'A'));
    EXPECT_EQ(longest.size(), 25);
    EXPECT_TRUE(SwissQrBill::isValidCreditorReference(longest));
}

TEST(SwissQrBillTest, QrReferenceCheckDigitIsVerified)
{
    const struct {
        const char* reference;
        bool valid;
    } cases[] = {
        // The guidelines' reference, its last digit the check digit 7; any other last digit fails.
        {"210000000003139471430009017", true},
        {"210000000003139471430009018", false},
        {"210000000003139471430009010", false},
        {"000000000000000000000000000", true},
        {"000000000000000000020250015", true},
        {"000000000000000000020250016", false},
        // Two neighbouring digits swapped.
        {"120000000003139471430009017", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SwissQrBill::isValidQrReference(QString::fromLatin1(c.reference)), c.valid) << c.reference;
        // The same verdict has to come out of the bill: no message for a valid reference, and for
        // a wrong one the check digit's message alone.
        EXPECT_EQ(bill(1, debtor(), qrIban, QString::fromLatin1(c.reference)).validate(),
                  c.valid ? QStringList() : QStringList{msgCheckDigit})
            << c.reference;
    }
    // A reference that is not 27 digits keeps its own message, not the check digit's.
    EXPECT_EQ(bill(1, debtor(), qrIban, QStringLiteral("21000000000313947143000901")).validate(), QStringList{msgQrr});
}

TEST(SwissQrBillTest, PayloadOfMoreThan997BytesIsRefusedNamingItsLongestFields)
{
    // Every field at its limit in two-byte letters: each within its own limit, 1,095 bytes in all.
    const QString umlauts = QString::fromUtf8("ÄÖÜäöüß").repeated(20);
    const QrAddress firm(QStringLiteral("Planbüro ") + umlauts.left(61), umlauts.left(70), QStringLiteral("12"),
                         QStringLiteral("9490"), umlauts.left(35), QStringLiteral("LI"));
    const QrAddress payer(QStringLiteral("Bauherr ") + umlauts.left(62), umlauts.left(70), QStringLiteral("5a"),
                          QStringLiteral("8000"), umlauts.left(35), QStringLiteral("CH"));
    // Nine plain characters and 131 umlauts make the 140 allowed characters but 9 + 262 = 271
    // bytes.
    const SwissQrBill full(swissIban, firm, payer, 1234.5, QStringLiteral("CHF"), QStringLiteral("RF18539007547034"),
                           QStringLiteral("Rechnung ") + umlauts.left(131));
    ASSERT_GT(full.payload().toUtf8().size(), SwissQrBill::maxPayloadBytes);
    // The fields are ranked by bytes and three are named. Both streets have 70 x 2 = 140 bytes and
    // appear in payload order, creditor first; the names follow with 132 bytes each and are left
    // out.
    EXPECT_EQ(
        full.validate(),
        QStringList{QString::fromUtf8("Die Daten der QR-Rechnung sind mit %1 Bytes zu lang (höchstens 997 Bytes); "
                                      "am längsten sind Mitteilung (271 Bytes), Absender Strasse (140 Bytes) "
                                      "und Rechnungsempfänger Strasse (140 Bytes).")
                        .arg(full.payload().toUtf8().size())});

    // The same fields in plain letters fit.
    const QString plain = QString(140, u'a');
    // One byte per letter leaves only the total as the difference to the bill above, so the limit
    // is on bytes and not on characters.
    const SwissQrBill ascii(swissIban,
                            QrAddress(plain.left(70), plain.left(70), QStringLiteral("12"), QStringLiteral("9490"),
                                      plain.left(35), QStringLiteral("LI")),
                            QrAddress(plain.left(70), plain.left(70), QStringLiteral("5a"), QStringLiteral("8000"),
                                      plain.left(35), QStringLiteral("CH")),
                            1234.5, QStringLiteral("CHF"), QStringLiteral("RF18539007547034"), plain);
    EXPECT_LE(ascii.payload().toUtf8().size(), SwissQrBill::maxPayloadBytes);
    EXPECT_TRUE(ascii.validate().isEmpty());
}

TEST(SwissQrBillTest, AddressesFromFreeLines)
{
    // Each row gives a street line and a town line, then the parts expected from them. A last word
    // with digits becomes the house number, and a country prefix such as "FL-" or "A-" is removed
    // from the postal code.
    struct Case {
        const char* street;
        const char* zip;
        const char* wantStreet;
        const char* wantNumber;
        const char* wantPostal;
        const char* wantTown;
    };
    for (const Case& c :
         {Case{"Städtle 12", "FL-9490 Vaduz", "Städtle", "12", "9490", "Vaduz"},
          Case{" Bahnhofstrasse, 3b-5 ", "CH-8001  Zürich ", "Bahnhofstrasse", "3b-5", "8001", "Zürich"},
          Case{"Am Hang 10/2", "A-6800 Feldkirch", "Am Hang", "10/2", "6800", "Feldkirch"},
          Case{"Postfach", "10115 Berlin", "Postfach", "", "10115", "Berlin"},
          Case{"", "Vaduz", "", "", "", "Vaduz"}}) {
        const QrAddress a = QrAddress::fromLines(QStringLiteral("LI"), QStringLiteral("Name"),
                                                 QString::fromUtf8(c.street), QString::fromUtf8(c.zip));
        EXPECT_EQ(a.street(), QString::fromUtf8(c.wantStreet)) << c.street;
        EXPECT_EQ(a.houseNumber(), QString::fromUtf8(c.wantNumber)) << c.street;
        EXPECT_EQ(a.postalCode(), QString::fromUtf8(c.wantPostal)) << c.zip;
        EXPECT_EQ(a.town(), QString::fromUtf8(c.wantTown)) << c.zip;
        // Completeness follows the postal code here: the row without one fails, while "Postfach"
        // without a house number passes. The comparison looks at the first character, so it is
        // true for a text that is not empty.
        EXPECT_EQ(a.isComplete(), *c.wantPostal != 0) << c.zip;
    }

    struct Country {
        const char* text;
        const char* code;
    };
    // Case and surrounding blanks don't matter. An empty text means Liechtenstein, whereas an
    // unknown name gives no code at all, so that it is not taken for the home country.
    for (const Country& c : {Country{" Schweiz ", "CH"}, Country{"SCHWEIZ", "CH"}, Country{"fl", "LI"},
                             Country{"Österreich", "AT"}, Country{"Germany", "DE"}, Country{"fr", "FR"},
                             Country{"Frankreich", ""}, Country{"", "LI"}, Country{"  ", "LI"}})
        EXPECT_EQ(QrAddress::countryCode(QString::fromUtf8(c.text)), QString::fromUtf8(c.code)) << c.text;
    // The missing country code makes the address incomplete, and so the bill is refused with the
    // creditor's message.
    const QrAddress french = QrAddress::fromLines(QStringLiteral("Frankreich"), QStringLiteral("Client"),
                                                  QStringLiteral("Rue 1"), QStringLiteral("75001 Paris"));
    EXPECT_FALSE(french.isComplete());
    EXPECT_EQ(SwissQrBill(swissIban, french, std::nullopt, 1.0, QStringLiteral("CHF"), QString(), QString()).validate(),
              QStringList{msgCreditor});

    // Address fields that are too long are cut without a message: name to 70, house number and
    // postal code to 16, town to 35 characters. This differs from the bill's message text, which
    // is refused when too long.
    const QrAddress cut(QString(80, u'n'), QStringLiteral("Weg\r\nHinten"), QString(20, u'1'), QString(20, u'2'),
                        QString(40, u't'), QStringLiteral(" ch "));
    EXPECT_EQ(cut.lines(), (QStringList{"S", QString(70, u'n'), "Weg Hinten", QString(16, u'1'), QString(16, u'2'),
                                        QString(35, u't'), "CH"}));
}

TEST(SwissQrBillTest, TextsOutsideTheLatinSetBecomeDots)
{
    EXPECT_EQ(SwissQrBill::inCharacterSet(QStringLiteral("Zürich € Șt ŕ")), QStringLiteral("Zürich € Șt ŕ"));
    // The emoji takes two UTF-16 units but becomes a single dot. The tab is replaced as well,
    // since it is outside the set.
    EXPECT_EQ(SwissQrBill::inCharacterSet(QStringLiteral("A → B \U0001F600 Ω\t")), QStringLiteral("A . B . .."));
    const QrAddress odd(QStringLiteral("Bau → Plan"), QString(), QString(), QStringLiteral("9490"),
                        QStringLiteral("Vaduz"), QStringLiteral("LI"));
    const SwissQrBill b(swissIban, odd, std::nullopt, std::nullopt, QStringLiteral("CHF"), QString(),
                        QStringLiteral("Danke \U0001F600"));
    // The replacement is applied to the address and to the message when the payload is built, so
    // callers can pass raw text.
    const QStringList e = b.payload().split(QStringLiteral("\r\n"));
    EXPECT_EQ(e[5], "Bau . Plan");
    EXPECT_EQ(e[29], "Danke .");
}

TEST(QrSymbolTest, EncodesThePayloadInTheSmallestVersionAndRefusesWhatNoVersionHolds)
{
    const QrSymbol small = QrSymbol::encode("SPC");
    // Three bytes fit the smallest version, whose side is 17 + 4 x 1 = 21 modules.
    EXPECT_EQ(small.version(), 1);
    EXPECT_EQ(small.size(), 21);
    // The finder pattern's corner modules are dark, the separator beside it light.
    EXPECT_TRUE(small.dark(0, 0));
    // The finder patterns sit in three corners and are seven modules wide, 0 to 6, so module 7 is
    // the light gap beside them.
    EXPECT_TRUE(small.dark(20, 0));
    EXPECT_TRUE(small.dark(0, 20));
    EXPECT_FALSE(small.dark(7, 0));
    const QrSymbol payload = QrSymbol::encode(bill().payload().toUtf8());
    EXPECT_EQ(payload.size(), 17 + 4 * payload.version());
    // Even the largest QR version holds fewer than 3,000 bytes. Such data raises an error and is
    // not cut, since a shortened payload would still scan but carry wrong payment data.
    EXPECT_THROW(QrSymbol::encode(QByteArray(4000, 'x')), ZarnError);
}

} // namespace
