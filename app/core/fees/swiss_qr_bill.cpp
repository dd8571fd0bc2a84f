/*
 * Builds the text inside a Swiss QR code and checks the data that goes into it. elements() puts
 * addresses, amount, reference and message into one fixed order and cleans the free texts on the
 * way; payload() joins that list and payloadSizeProblem() weighs the same list, so the size check
 * sees what gets encoded. The reference type is not stored but follows from IBAN and reference.
 * validate() is separate and payload() does not call it, so a caller has to run it first. The
 * static helpers build, check and format IBANs and references.
 */
#include "core/fees/swiss_qr_bill.h"

#include "core/util/zarn_decimal.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// Separates the payload's elements; payloadSizeProblem counts these two bytes as a plain 2, so
// both must change together.
const QString lineEnd = QStringLiteral("\r\n");

// Every run of CR and LF as one blank, trimmed.
QString oneLine(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("[\r\n]+"));
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

// One line in the character set, at most maximum characters.
QString cut(const QString& text, int maximum)
{
    // The character set comes first: it keeps CR and LF for oneLine to turn into blanks, and it
    // leaves no surrogate pairs, so cutting cannot split a character.
    const QString line = oneLine(SwissQrBill::inCharacterSet(text));
    return line.size() > maximum ? line.left(maximum) : line;
}

// Counts code points: an emoji is one character here, while size() would give two.
qsizetype characterCount(const QString& text)
{
    return text.toUcs4().size();
}

// Accepts ASCII digits only. Empty text gives true, so callers check the length themselves.
bool allDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// The first four characters moved to the end.
QString rotated(const QString& text)
{
    // The modulo 97 check expects country code and check digits at the end: "RF90RE2026001"
    // becomes "RE2026001RF90".
    return text.mid(4) + text.left(4);
}

QString withoutBlanks(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(text).remove(blanks);
}

// The last group may be shorter: 21 characters give five groups of four and one single character.
QString groupsOfFour(const QString& text)
{
    QStringList groups;
    for (qsizetype i = 0; i < text.size(); i += 4)
        groups.append(text.mid(i, 4));
    return groups.join(u' ');
}

} // namespace

// ---- QrAddress -------------------------------------------------------------------

QrAddress::QrAddress(QString name, QString street, QString houseNumber, QString postalCode, QString town,
                     QString country)
    : m_name(std::move(name)), m_street(std::move(street)), m_houseNumber(std::move(houseNumber)),
      m_postalCode(std::move(postalCode)), m_town(std::move(town)), m_country(std::move(country))
{
}

// Splits typed address lines as far as the patterns fit: "Bahnhofstrasse 12a" gives street and
// "12a", "CH-8001 Zürich" gives "8001" and "Zürich". A line that does not match stays whole as
// street or town, with house number or postal code empty.
QrAddress QrAddress::fromLines(const QString& country, const QString& name, const QString& streetLine,
                               const QString& zipCityLine)
{
    // The number needs a blank or comma before it and must end the line; the lazy first group
    // still grows until that holds, so "Platz 12 5" splits before the 5. Ranges such as "3-5" or
    // "3/5" stay together.
    static const QRegularExpression streetPattern(
        QStringLiteral("^(.*?)[\\s,]+(\\d+[a-zA-Z]?(?:[-/]\\d+[a-zA-Z]?)?)$"));
    static const QRegularExpression zipPattern(QStringLiteral("^(?:[A-Z]{1,2}-)?(\\d{4,5})\\s+(.+)$"));
    QString street = streetLine.trimmed();
    QString houseNumber;
    if (const QRegularExpressionMatch m = streetPattern.match(street); m.hasMatch()) {
        houseNumber = m.captured(2);
        street = m.captured(1).trimmed();
    }
    QString town = zipCityLine.trimmed();
    QString postalCode;
    if (const QRegularExpressionMatch m = zipPattern.match(town); m.hasMatch()) {
        postalCode = m.captured(1);
        town = m.captured(2).trimmed();
    }
    return QrAddress(name, street, houseNumber, postalCode, town, countryCode(country));
}

// Gives seven lines in the payload's order. elements() labels them by index, so a line added or
// moved here needs the same change in its addressParts.
QStringList QrAddress::lines() const
{
    return {QStringLiteral("S"),
            cut(m_name, 70),
            cut(m_street, 70),
            cut(m_houseNumber, 16),
            cut(m_postalCode, 16),
            cut(m_town, 35),
            SwissQrBill::inCharacterSet(m_country.trimmed().toUpper())};
}

// Street and house number may be missing. A country name that countryCode does not know ends up
// empty and fails the length test here.
bool QrAddress::isComplete() const
{
    return !m_name.trimmed().isEmpty() && !m_postalCode.trimmed().isEmpty() && !m_town.trimmed().isEmpty() &&
           m_country.trimmed().size() == 2;
}

QString QrAddress::countryCode(const QString& text)
{
    static const QList<std::pair<QString, QStringList>> table = {
        {QStringLiteral("LI"), {QStringLiteral("li"), QStringLiteral("liechtenstein"), QStringLiteral("fl")}},
        {QStringLiteral("CH"),
         {QStringLiteral("ch"), QStringLiteral("schweiz"), QStringLiteral("switzerland"), QStringLiteral("suisse")}},
        {QStringLiteral("AT"),
         {QStringLiteral("at"), QStringLiteral("österreich"), QStringLiteral("oesterreich"),
          QStringLiteral("austria")}},
        {QStringLiteral("DE"), {QStringLiteral("de"), QStringLiteral("deutschland"), QStringLiteral("germany")}},
    };
    // The table is searched before the rule for two letters, otherwise "fl" would become "FL"
    // instead of "LI".
    const QString key = text.trimmed().toLower();
    for (const auto& [code, names] : table) {
        if (names.contains(key))
            return code;
    }
    // Other two-character texts count as a code already: "fr" gives "FR".
    if (key.size() == 2)
        return key.toUpper();
    // An unknown country name gives no code rather than Liechtenstein: the address is then
    // incomplete instead of naming the wrong country.
    return key.isEmpty() ? QStringLiteral("LI") : QString();
}

// ---- SwissQrBill -------------------------------------------------------------------

SwissQrBill::SwissQrBill(QString iban, QrAddress creditor, std::optional<QrAddress> debtor,
                         std::optional<double> amount, QString currency, QString reference, QString message)
    : m_iban(std::move(iban)), m_creditor(std::move(creditor)), m_debtor(std::move(debtor)), m_amount(amount),
      m_currency(std::move(currency)), m_reference(std::move(reference)), m_message(std::move(message))
{
}

// The IBAN decides first: a QR-IBAN gives QRR even with a blank reference, which validate() then
// reports. With any other IBAN a reference that is not blank makes it SCOR.
QString SwissQrBill::referenceType() const
{
    if (isQrIban(m_iban))
        return QStringLiteral("QRR");
    return m_reference.trimmed().isEmpty() ? QStringLiteral("NON") : QStringLiteral("SCOR");
}

QString SwissQrBill::amountText() const
{
    return m_amount ? plainAmount(*m_amount) : QString();
}

// Rounds, then pads with zeros up to the wanted decimals.
QString SwissQrBill::plainAmount(double amount, int decimals)
{
    QString text = ZarnDecimal(amount).roundTo(decimals).toText();
    // A tiny negative amount can round to minus zero, whose sign must not reach the text.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    if (decimals <= 0)
        return text;
    // With two decimals "12" becomes "12.00"; "12.5" has one digit after the point, so 2 - (4 - 2
    // - 1) = 1 zero is added, giving "12.50".
    const qsizetype point = text.indexOf(u'.');
    if (point < 0)
        return text + u'.' + QString(decimals, u'0');
    return text + QString(decimals - (text.size() - point - 1), u'0');
}

// Not shortened, unlike the address lines; validate() reports a message that is too long.
QString SwissQrBill::messageText() const
{
    return oneLine(inCharacterSet(m_message));
}

// The position alone tells a reader what a value means, so the 31 elements are written even when
// empty. The name is only for the size message; elements without one are never named there.
QList<SwissQrBill::Element> SwissQrBill::elements() const
{
    const QString type = referenceType();
    QList<Element> elements{{QString(), QStringLiteral("SPC")},
                            {QString(), QStringLiteral("0200")},
                            {QString(), QStringLiteral("1")},
                            {QStringLiteral("IBAN"), inCharacterSet(compactIban(m_iban))}};
    static const QStringList addressParts{QString(),
                                          QStringLiteral("Name"),
                                          QStringLiteral("Strasse"),
                                          QStringLiteral("Hausnummer"),
                                          QStringLiteral("PLZ"),
                                          QStringLiteral("Ort"),
                                          QStringLiteral("Land")};
    const auto address = [&](const QString& who, const QStringList& lines) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            elements.append({i == 0 ? QString() : who + u' ' + addressParts[i], lines[i]});
    };
    // Seven empty places, as many as an address has lines. They follow the creditor and also stand
    // in for a missing debtor, which keeps later elements in position.
    const QStringList empty(7, QString());
    address(QStringLiteral("Absender"), m_creditor.lines());
    for (const QString& line : empty)
        elements.append({QString(), line});
    elements.append({QStringLiteral("Betrag"), amountText()});
    elements.append({QString::fromUtf8("Währung"), inCharacterSet(m_currency)});
    address(QString::fromUtf8("Rechnungsempfänger"), m_debtor ? m_debtor->lines() : empty);
    elements.append({QString(), type});
    elements.append({QStringLiteral("Referenz"),
                     type == QLatin1String("NON") ? QString() : inCharacterSet(withoutBlanks(m_reference))});
    elements.append({QStringLiteral("Mitteilung"), messageText()});
    elements.append({QString(), QStringLiteral("EPD")});
    return elements;
}

// Puts line ends between the elements but none after the last, so 31 elements have 30 separators.
QString SwissQrBill::payload() const
{
    QStringList values;
    for (const Element& element : elements())
        values.append(element.value);
    return values.join(lineEnd);
}

// Goes through the checks without stopping at the first failure and returns the sentences to show;
// an empty list means no problem was found.
QStringList SwissQrBill::validate() const
{
    QStringList problems;
    const bool validIban = isValidIban(m_iban);
    if (!validIban)
        problems << QStringLiteral("IBAN ist ungültig.");
    const QString compact = compactIban(m_iban);
    // Asked only of a valid IBAN, so that a mistyped one is reported once and not twice.
    if (validIban && !compact.startsWith(QLatin1String("CH")) && !compact.startsWith(QLatin1String("LI")))
        problems << QStringLiteral("Die QR-Rechnung braucht eine IBAN aus der Schweiz oder Liechtenstein.");
    if (!m_creditor.isComplete())
        problems << QStringLiteral("Absender: Name, PLZ, Ort und Land fehlen.");
    if (m_debtor && !m_debtor->isComplete())
        problems << QStringLiteral("Rechnungsempfänger: Name, PLZ, Ort und Land fehlen.");
    if (m_currency != QLatin1String("CHF") && m_currency != QLatin1String("EUR"))
        problems << QStringLiteral("Währung muss CHF oder EUR sein.");
    // A bill without an amount passes.
    if (m_amount) {
        // NaN and infinity are replaced by 0 before the decimal is built, and the flag alone
        // triggers the message.
        const bool finite = std::isfinite(*m_amount);
        const ZarnDecimal amount(finite ? *m_amount : 0);
        if (!finite || amount < ZarnDecimal::fromText(QStringLiteral("0.01")) ||
            amount > ZarnDecimal::fromText(QStringLiteral("999999999.99")))
            problems << QStringLiteral("Betrag liegt ausserhalb von 0.01 bis 999 999 999.99.");
    }
    const QString type = referenceType();
    // The reference must be held as 27 bare digits, because blanks count in its size. The check
    // digit is looked at only once the form is right, so one of the two sentences appears at most.
    if (type == QLatin1String("QRR") && !(m_reference.size() == 27 && allDigits(m_reference)))
        problems << QStringLiteral("Mit QR-IBAN ist eine 27-stellige QR-Referenz nötig.");
    else if (type == QLatin1String("QRR") && !isValidQrReference(m_reference))
        problems << QStringLiteral("Die Prüfziffer der QR-Referenz stimmt nicht.");
    if (type == QLatin1String("SCOR") && !isValidCreditorReference(m_reference))
        problems << QStringLiteral("Die RF-Referenz ist ungültig.");
    // Counts the message as entered, before line breaks are merged into blanks.
    if (characterCount(m_message) > 140)
        problems << QStringLiteral("Mitteilung ist länger als 140 Zeichen.");
    if (const QString tooLong = payloadSizeProblem(); !tooLong.isEmpty())
        problems << tooLong;
    return problems;
}

// Returns an empty text when the payload fits, otherwise a sentence naming up to three of the
// longest values.
QString SwissQrBill::payloadSizeProblem() const
{
    const QList<Element> all = elements();
    // Starts with the separators, 2 × 30 = 60 bytes for 31 elements. The values are added in
    // UTF-8, where "ü" takes two bytes and "€" three.
    qsizetype total = 2 * (all.size() - 1);
    QList<std::pair<qsizetype, QString>> named;
    for (const Element& element : all) {
        const qsizetype bytes = element.value.toUtf8().size();
        total += bytes;
        if (!element.name.isEmpty() && bytes > 0)
            named.append({bytes, element.name});
    }
    if (total <= maxPayloadBytes)
        return {};
    // The longest first; among equals the one earlier in the bill.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList longest;
    for (qsizetype i = 0; i < std::min<qsizetype>(3, named.size()); ++i)
        longest.append(QStringLiteral("%1 (%2 Bytes)").arg(named[i].second).arg(named[i].first));
    // Three entries read "a, b und c", two read "a und b", and a single one stands alone.
    const QString list = longest.size() > 1 ? longest.mid(0, longest.size() - 1).join(QStringLiteral(", ")) +
                                                  QStringLiteral(" und ") + longest.last()
                                            : longest.join(QString());
    return QStringLiteral("Die Daten der QR-Rechnung sind mit %1 Bytes zu lang (höchstens %2 Bytes); am längsten "
                          "sind %3.")
        .arg(total)
        .arg(maxPayloadBytes)
        .arg(list);
}

QString SwissQrBill::compactIban(const QString& text)
{
    return withoutBlanks(text).toUpper();
}

QString SwissQrBill::formatIban(const QString& text)
{
    return groupsOfFour(compactIban(text));
}

// The pattern runs first, so mod97 sees only capitals and digits. A valid number leaves the
// remainder 1.
bool SwissQrBill::isValidIban(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{10,30}$"));
    const QString compact = compactIban(text);
    return pattern.match(compact).hasMatch() && mod97(rotated(compact)) == 1;
}

// Looks only at country, length and the five characters after the check digits; whether the check
// digits are right is for isValidIban to say. "CH44 3199 9…" yields 31999, the last number in the
// range.
bool SwissQrBill::isQrIban(const QString& text)
{
    const QString compact = compactIban(text);
    if (compact.size() != 21 || !(compact.startsWith(QLatin1String("CH")) || compact.startsWith(QLatin1String("LI"))))
        return false;
    const QString iid = compact.mid(4, 5);
    // Letters give 0, which lies outside the range.
    const int number = allDigits(iid) ? iid.toInt() : 0;
    return number >= 30000 && number <= 31999;
}

// Keeps the digits, pads them on the left to 26 and appends a check digit. Letters are dropped, so
// "RE-1" and "HA-1" give the same reference, and beyond 26 digits only the last ones count.
QString SwissQrBill::qrReference(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    digits = digits.size() > 26 ? digits.right(26) : digits.rightJustified(26, u'0');
    static const int table[] = {0, 9, 4, 6, 8, 2, 7, 1, 3, 5};
    // Modulo 10, recursive: each step looks up carry plus digit. Leading zeros leave the carry at
    // 0, and "2026001" then takes it through 4, 8, 0, 7, 1, 9 to 0.
    int carry = 0;
    for (const QChar c : digits)
        carry = table[(carry + (c.unicode() - u'0')) % 10];
    // The outer % 10 is for a carry of 0, where 10 - 0 would not be a single digit; the example
    // above ends in 0.
    return digits + QChar(u'0' + (10 - carry) % 10);
}

// Keeps letters and digits, at most the last 21. Text with neither gives a bare "RF" and check
// digits, which isValidCreditorReference refuses.
QString SwissQrBill::creditorReference(const QString& text)
{
    QString kept;
    for (const QChar c : text.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            kept.append(c);
    }
    if (kept.size() > 21)
        kept = kept.right(21);
    // The remainder is 0 to 96, so the check is 2 to 98 and may need a leading zero. "RE2026001"
    // with "RF00" leaves 8, and 98 - 8 gives "RF90RE2026001".
    const int check = 98 - mod97(kept + QStringLiteral("RF00"));
    return QStringLiteral("RF") + QString::number(check).rightJustified(2, u'0') + kept;
}

// Builds the reference again from its first 26 digits and compares. Grouped text with blanks fails
// on its length.
bool SwissQrBill::isValidQrReference(const QString& text)
{
    return text.size() == 27 && allDigits(text) && qrReference(text.left(26)) == text;
}

// Accepts blanks and small letters, as both are evened out before the check.
bool SwissQrBill::isValidCreditorReference(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^RF[0-9]{2}[A-Z0-9]{1,21}$"));
    const QString compact = QString(text).remove(u' ').toUpper();
    return pattern.match(compact).hasMatch() && mod97(rotated(compact)) == 1;
}

// 27 digits are grouped as two and then five times five; anything else goes in fours, "RF90 RE20
// 2600 1".
QString SwissQrBill::formatReference(const QString& text)
{
    const QString compact = QString(text).remove(u' ');
    if (compact.size() == 27 && allDigits(compact)) {
        QStringList groups{compact.left(2)};
        for (int i = 2; i < 27; i += 5)
            groups.append(compact.mid(i, 5));
        return groups.join(u' ');
    }
    return groupsOfFour(compact);
}

QString SwissQrBill::inCharacterSet(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Goes by code points, so an emoji becomes one dot and not two. An accent stored as a separate
    // combining character becomes a dot as well, and so does a tab.
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x17F) || (c >= 0x218 && c <= 0x21B) ||
                             c == 0x20AC || c == u'\r' || c == u'\n';
        // The allowed characters lie below 0x10000, so the narrowing to 16 bits loses nothing.
        result.append(allowed ? QChar(char16_t(c)) : QChar(u'.'));
    }
    return result;
}

// Takes the remainder digit by digit, as the whole number would overflow; r stays at 96 or less.
// The text may hold only 0-9 and A-Z, which callers ensure by a pattern or a filter.
int SwissQrBill::mod97(const QString& text)
{
    int r = 0;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            r = (r * 10 + (c.unicode() - u'0')) % 97;
            continue;
        }
        // A letter's number has two digits: A = 10 … Z = 35.
        const int value = c.unicode() - 55;
        // "R" is 82 - 55 = 27 and enters as 2, then 7.
        for (const QChar digit : QString::number(value))
            r = (r * 10 + (digit.unicode() - u'0')) % 97;
    }
    return r;
}
