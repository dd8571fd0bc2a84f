#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A structured address of the Swiss QR bill (address type "S"), split from the free lines the
// program keeps for its own firm and for a client. Immutable.
class QrAddress {
public:
    QrAddress() = default;
    QrAddress(QString name, QString street, QString houseNumber, QString postalCode, QString town, QString country);

    // Street line "Städtle 12" gives street and house number, a zip line "FL-9490 Vaduz"
    // postal code and town; the country through countryCode.
    static QrAddress fromLines(const QString& country, const QString& name, const QString& streetLine,
                               const QString& zipCityLine);

    // The seven payload elements: "S", name, street, house number, postal code, town, country,
    // each cut to its limit and in the QR bill's character set.
    QStringList lines() const;
    // Name, postal code and town set and a two-character country.
    bool isComplete() const;

    // The two-letter code of a country name or code: the table's names, any other two
    // characters upper-cased, "LI" for an empty text and "" for any other text.
    static QString countryCode(const QString& text);

    const QString& name() const { return m_name; }
    const QString& street() const { return m_street; }
    const QString& houseNumber() const { return m_houseNumber; }
    const QString& postalCode() const { return m_postalCode; }
    const QString& town() const { return m_town; }
    const QString& country() const { return m_country; }

private:
    QString m_name;
    QString m_street;
    QString m_houseNumber;
    QString m_postalCode;
    QString m_town;
    QString m_country;
};

// One Swiss QR bill: the data, its checks, the QR code payload (version "0200", coding type 1)
// and IBAN and reference for display. Immutable and pure.
class SwissQrBill {
public:
    SwissQrBill(QString iban, QrAddress creditor, std::optional<QrAddress> debtor, std::optional<double> amount,
                QString currency, QString reference, QString message);

    // The 31 elements joined by CR LF, without a line end after the trailer "EPD".
    QString payload() const;
    // The problems in their fixed order, each a German sentence; empty when the bill may be printed.
    QStringList validate() const;
    // The most a payload may hold in UTF-8, so that the code stays readable at its printed size.
    static constexpr qsizetype maxPayloadBytes = 997;
    // "QRR" with a QR-IBAN, else "SCOR" with a reference, else "NON".
    QString referenceType() const;
    // The payload's amount element: two decimals with ".", empty without an amount.
    QString amountText() const;
    // The message as written into the payload: line breaks as one blank, trimmed, in the
    // character set.
    QString messageText() const;

    const QString& iban() const { return m_iban; }
    const QrAddress& creditor() const { return m_creditor; }
    const std::optional<QrAddress>& debtor() const { return m_debtor; }
    const std::optional<double>& amount() const { return m_amount; }
    const QString& currency() const { return m_currency; }
    const QString& reference() const { return m_reference; }
    const QString& message() const { return m_message; }

    // That many decimals (two for money) with ".", no grouping, rounded half away from zero:
    // 1234.5 gives 1234.50.
    static QString plainAmount(double amount, int decimals = 2);
    static QString compactIban(const QString& text);
    // The compact form in groups of four.
    static QString formatIban(const QString& text);
    static bool isValidIban(const QString& text);
    // 21 characters, "CH" or "LI", an institution number from 30000 to 31999.
    static bool isQrIban(const QString& text);
    // The digits, last 26 or padded to 26, and the check digit (recursive modulo 10).
    static QString qrReference(const QString& text);
    // 27 digits whose last is the check digit of the 26 before it.
    static bool isValidQrReference(const QString& text);
    // "RF", two check digits and the letters and digits (last 21), by ISO 11649.
    static QString creditorReference(const QString& text);
    static bool isValidCreditorReference(const QString& text);
    // A 27-digit reference as 2 + 5 × 5 digits, any other in groups of four.
    static QString formatReference(const QString& text);
    // The text with every character outside the Latin set of the Swiss Payment Standards
    // (U+0020–U+007E, U+00A0–U+017F, U+0218–U+021B, U+20AC) as ".".
    static QString inCharacterSet(const QString& text);

private:
    // One payload element and the name a message gives it (none for the fixed ones).
    struct Element {
        QString name;
        QString value;
    };
    QList<Element> elements() const;
    // Empty while the payload's UTF-8 fits maxPayloadBytes, else the sentence naming its longest
    // elements.
    QString payloadSizeProblem() const;
    // Letters as 10 to 35, folded digit by digit: 0 to 96.
    static int mod97(const QString& text);

    QString m_iban;
    QrAddress m_creditor;
    std::optional<QrAddress> m_debtor;
    std::optional<double> m_amount;
    QString m_currency;
    QString m_reference;
    QString m_message;
};
