#pragma once

#include "core/ava/invoice_calculation.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_row.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// What the invoice review editor reads when it opens.
struct InvoiceEditorSource {
    ZarnRow invoice;                    // avaInvoiceAccounting, its deductions under "deductions"
    ZarnRows documents;                 // newest version first
    ZarnRow chain;                      // avaInvoiceChainContext
    std::optional<QString> countryCode; // none: the project has no standards profile
    ZarnRows templates;                 // the project's deduction templates in their order
    bool reviewSaved = false;           // the invoice has an "accounting_updated" event
};

// A deduction row as the editor works on it: the typed texts and the chosen codes.
struct InvoiceEditorDeduction {
    QString category;
    QString label;
    QString kind;  // "percent" or "fixed"
    QString rate;  // the typed rate or amount
    QString basis; // "after_discount", "performance_net" or "custom"
    QString customBase;
};

// One entry of "Abzug hinzufügen".
struct InvoiceDeductionCategory {
    QString code;
    QString label;
    QString kind;
};

// One line of the summary panel. A rule has neither label nor amount; the notice is the red
// over-billing box; a caption is small text without amount.
struct InvoiceSummaryLine {
    enum class Kind { line, rule, notice, caption };
    enum class Tone { plain, orange, red, green, blue };
    Kind kind = Kind::line;
    QString label;
    std::optional<double> amount;
    Tone tone = Tone::plain;
    bool strong = false;
    bool skontoBox = false; // one of the lines in the green skonto box
};

// What "Rechnungsprüfung speichern" hands to the store.
struct InvoiceEditorSave {
    QString invoiceId;
    AvaInvoiceAccounting accounting;
    bool asStandard = false; // the deductions replace the project's templates
};

// The editor of one invoice's review without widgets: its items filled from what was read,
// the typed texts, the live figures of InvoiceCalculator and the summary lines, the read-only
// rule and the save arguments. Every control has a key ("invoice.performance",
// "invoice.deduction.0.rate", …) through which it is read and set.
class InvoiceEditorState {
public:
    static const QStringList& kinds();                          // "Teilrechnung", …
    static const QList<InvoiceDeductionCategory>& categories(); // in menu order
    static std::optional<InvoiceDeductionCategory> category(const QString& code);
    // Form A: two decimals in the number format (1.234,50); 0 or none gives an empty text.
    static QString formA(std::optional<double> value);
    // Form B: the shortest decimal form with a decimal comma and at least one decimal ("19,0").
    static QString formB(double value);
    // A typed number; empty or unreadable text is 0.
    static double val(const QString& text);
    static InvoiceAdjustment adjustment(const QString& kind, const QString& text);
    static InvoiceDeductionBasis basisFrom(const QString& code);
    // A status whose review is closed: "approved", "partially_paid", "paid", "cancelled".
    static bool locksReview(const QString& status);

    // The state as the dialog opens; `now` fills a missing invoice date.
    static InvoiceEditorState open(const InvoiceEditorSource& source, const ZarnDateTime& now);

    const QString& invoiceId() const { return m_invoiceId; }
    const QString& status() const { return m_status; }
    bool readOnly() const { return m_readOnly; }
    const QString& contractCode() const { return m_contractCode; }
    bool hasDocuments() const { return m_newestVersion.has_value(); }
    std::optional<qint64> newestDocumentVersion() const { return m_newestVersion; }

    const QString& invoiceNo() const { return m_invoiceNo; }
    const QString& invoiceKind() const { return m_invoiceKind; }
    const ZarnDateTime& invoiceDate() const { return m_invoiceDate; }
    const std::optional<ZarnDateTime>& dueDate() const { return m_dueDate; }
    const QString& performance() const { return m_performance; }
    const QString& discountKind() const { return m_discountKind; }
    const QString& discount() const { return m_discount; }
    const QString& previous() const { return m_previous; }
    const QString& vat() const { return m_vat; }
    const QString& skontoKind() const { return m_skontoKind; }
    const QString& skonto() const { return m_skonto; }
    const std::optional<ZarnDateTime>& skontoDueDate() const { return m_skontoDue; }
    bool skontoUsed() const { return m_skontoUsed; }
    const QString& note() const { return m_note; }
    bool asStandard() const { return m_asStandard; }
    const QList<InvoiceEditorDeduction>& deductions() const { return m_deductions; }

    // The contract box: "<n>. Rechnung im Auftrag <code>" and its four lines.
    QString contractHeading() const;
    QList<InvoiceSummaryLine> contractLines() const;

    // Every control's text by key, in the dialog's order; check boxes give "true" or "false",
    // dates DD.MM.YYYY or "" when none is set.
    QList<std::pair<QString, QString>> fields() const;
    // Sets the control with that key as the user would: a text is typed, a code chosen, a date
    // given as DD.MM.YYYY or ISO (empty clears an optional date), a check box "true" or "false".
    // Throws ZarnError for an unknown key, an unreadable date or choice, or a read-only invoice.
    void set(const QString& key, const QString& text);
    // Appends a row of the category as "Abzug hinzufügen" does; throws ZarnError for another code.
    void addDeduction(const QString& categoryCode);
    void removeDeduction(int index);

    InvoiceCalculationResult calculation() const;
    // The computed amount of the row at that position; 0 outside the result's list.
    double deductionAmount(int index) const;
    QList<InvoiceSummaryLine> summary() const;
    // The over-billing text, or none while the cumulative net stays within the order value.
    std::optional<QString> overBillingNotice() const;
    // The bottom buttons in their order: "Abbrechen" and "Rechnungsprüfung speichern", or
    // "Schließen" alone when read-only.
    QStringList buttons() const;
    // The arguments of the save; the summary's amounts are not among them.
    InvoiceEditorSave saveArguments() const;

private:
    void requireEditable() const;
    InvoiceEditorDeduction& deductionAt(int index);

    QString m_invoiceId;
    QString m_status;
    bool m_readOnly = false;
    QString m_contractCode;
    std::optional<qint64> m_newestVersion;
    QString m_invoiceNo;
    QString m_invoiceKind;
    ZarnDateTime m_invoiceDate;
    std::optional<ZarnDateTime> m_dueDate;
    QString m_performance;
    QString m_discountKind;
    QString m_discount;
    QString m_previous;
    QString m_vat;
    QString m_skontoKind;
    QString m_skonto;
    std::optional<ZarnDateTime> m_skontoDue;
    bool m_skontoUsed = false;
    QString m_note;
    bool m_asStandard = false;
    qint64 m_sequence = 1;
    QString m_chainContractCode;
    double m_contractAmount = 0;
    double m_approvedChanges = 0;
    double m_approvedDayworks = 0;
    double m_orderValue = 0;
    QList<InvoiceEditorDeduction> m_deductions;
};
