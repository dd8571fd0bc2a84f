#pragma once

#include "core/domain/company_directory.h"
#include "core/fees/fee_calculator.h"
#include "core/fees/fee_repository.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One number field of the fee editor: its key ("fee.edit." + key names the control), its caption
// and the unit shown after the value.
struct FeeNumberField {
    QString key;
    QString label;
    QString suffix;
};

// The two phase presets of the editor.
enum class FeePhasePreset { siteManagement, allPhases };

// The totals as the editor shows them, one line each; the optional ones only when they are above 0.
struct FeeEditorTotals {
    std::optional<QString> hours;
    QString fee;
    std::optional<QString> discount;
    std::optional<QString> expenses;
    QString net;
    QString gross;

    // The lines from top to bottom, as shown.
    QStringList lines() const;
};

// The working values of the fee agreement editor, without widgets: what a new or an existing
// agreement starts with, the number entry, the method and the presets, the client choice, the cost
// base from controlling, the calculation with its shown totals and the arguments of the save.
// Nothing is stored before the save; the dialog drops the state on "Abbrechen".
class FeeEditorState {
public:
    // A new agreement: the time method, the default parameters, the site-management phases, the
    // title "Bauleitung", payment in 30 days, valid until `now` plus 30 days.
    static FeeEditorState forNew(double proposedVat, const ZarnDateTime& now);
    // The agreement's values; its phases when it has any, else the site-management ones; without a
    // validity date, `now` plus 30 days.
    static FeeEditorState forAgreement(const FeeAgreement& agreement, const ZarnDateTime& now);

    // The VAT a new agreement proposes: that of the project's country profile, or of the own
    // company's country when the project has none.
    static double proposedVat(const QString& countryProfile, const QString& companyCountry);

    // A typed number: blanks and apostrophes dropped; with a comma, points are grouping and the
    // comma the decimal point; anything that is then no finite number is 0.
    static double parseNumber(const QString& text);
    // The first text of a number field: empty for 0, whole numbers without decimals, else the
    // shortest form with a decimal comma (0,062).
    static QString numberText(double value);
    // The first text of the VAT field: the shortest form with a decimal comma, whole numbers with
    // ",0" (8,1, 20,0).
    static QString vatText(double value);
    // The payment term: the trimmed text as a whole number, else 30.
    static int paymentDays(const QString& text);
    // "Angebot gültig bis " and the day without leading zeros (5.3.2025).
    static QString validityText(const ZarnDateTime& day);

    // The number fields of the method, in the order shown; `currency` fills the money suffixes.
    static QList<FeeNumberField> fields(FeeMethod method, const QString& currency);
    // The number fields of all methods, in that order.
    static QList<FeeNumberField> allFields(const QString& currency);

    // The project's participants the client field offers: those with the client role.
    static QList<ProjectCompany> clientsOf(const QList<ProjectCompany>& participants);
    // Those clients whose name contains the typed text, in lower case; all for an empty text.
    static QList<ProjectCompany> offered(const QList<ProjectCompany>& clients, const QString& typed);

    bool isNew() const { return !m_agreement.has_value(); }
    const std::optional<FeeAgreement>& agreement() const { return m_agreement; }
    // "Honorar berechnen", or "Honorar " and the agreement's code.
    QString dialogTitle() const;

    FeeMethod method() const { return m_method; }
    // Every parameter keeps its value; only what is shown and calculated changes.
    void setMethod(FeeMethod method) { m_method = method; }
    const FeeParameters& parameters() const { return m_parameters; }
    const QList<FeePhase>& phases() const { return m_phases; }
    void applyPreset(FeePhasePreset preset);

    // The value behind a field key ("costBase" … "disc", "share.<code>", "hours.<code>").
    std::optional<double> value(const QString& key) const;
    // The field's first text: numberText of its value; empty for an unknown key.
    QString firstText(const QString& key) const;
    // A typed text into the parameter or phase value of the key; false for an unknown key.
    bool setText(const QString& key, const QString& text);
    // Ticks or unticks the phase of that code; false when there is none.
    bool setSelected(const QString& code, bool selected);

    // The text fields of the dialog, as typed.
    QString title;
    QString client;
    QString street;
    QString zipCity;
    QString country;
    QString email;
    QString vat;
    QString days;
    ZarnDateTime validUntil;

    // A chosen client company: its name, the contact's e-mail before the company's, the first two
    // parts of its address (split at line breaks and commas) as street and zip and city, its country.
    void chooseClient(const ProjectCompany& participant);

    // The proposal from cost controlling: the budget when above 0, else the calculation. A value
    // above 0 becomes the cost base and is returned; otherwise nothing changes and none is returned.
    std::optional<double> takeCostBase(const FeeCostBase& suggestion);

    FeeResult result() const;
    // The VAT field's text as a number.
    double vatPercent() const { return parseNumber(vat); }
    FeeEditorTotals totals(const QString& currency) const;
    // The "Aufwand" of a calculated phase: for the SIA method and a selected phase its hours with
    // one decimal and " h", else empty.
    QString effortText(const FeePhase& calculated) const;
    // The "Betrag" of a calculated phase: its amount as money when selected, else "–".
    static QString amountText(const FeePhase& calculated, const QString& currency);
    // The explanation of the SIA formula with this calculation's p to four decimals.
    QString siaLine() const;
    // What "Speichern" hands to FeeRepository::saveAgreement.
    FeeAgreement saveInput(const QString& projectId, const QString& currency) const;

private:
    std::optional<FeeAgreement> m_agreement;
    FeeMethod m_method = FeeMethod::time;
    FeeParameters m_parameters;
    QList<FeePhase> m_phases;
};
