#pragma once

#include "core/domain/company_profile.h"
#include "core/reports/report_document.h"
#include "core/templates/print_layout.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

// The reports' fixed colours, beside the primary and accent of a kit's layout.
namespace ReportColours {
inline const QColor text(0x17, 0x21, 0x2B);
inline const QColor grey(0x66, 0x72, 0x7D);
inline const QColor amber(0xA8, 0x6A, 0x0C);
inline const QColor red(0xC9, 0x3C, 0x3C);
inline const QColor review(0x16, 0x77, 0xD2);
inline const QColor rule(0xD8, 0xE0, 0xE8);  // lines and frames
inline const QColor shade(0xF6, 0xF8, 0xFA); // stripes and boxes
} // namespace ReportColours

// The common page frame of every report PDF: the firm's print layout, the company profile and
// logo, the product logo and the fonts, with the standard blocks builders make their content
// of. Loaded once per document right before it is built; immutable after that. Plain
// synchronous code without widgets: screens load and build on a worker.
class ReportPdfKit {
public:
    // What a caller hands in instead of having it loaded (the layout editor's preview).
    struct Given {
        std::optional<PrintLayout> layout;
        std::optional<CompanyProfile> profile;
    };

    // Never fails on missing data: no profile gives the empty one, no layout the default, an
    // unreadable logo no logo. Reads the database (the profile) and files.
    static ReportPdfKit load(const QString& reportKey, const Given& given = {});

    const PrintLayout& layout() const { return m_layout; }
    const QString& reportKey() const { return m_reportKey; }
    // True when the fonts cover only Latin-1: every text then goes through PdfFonts::latin.
    bool latinOnly() const { return m_latinOnly; }
    const ReportTheme& theme() const { return m_theme; }
    // PNG or JPEG bytes; empty for none.
    const QByteArray& productLogo() const { return m_productLogo; }
    const CompanyProfile& profile() const { return m_profile; }
    const QByteArray& companyLogo() const { return m_companyLogo; }
    // The layout's title and line colours; the blocks of this kit use them.
    QColor primary() const { return QColor::fromRgba(m_layout.primary); }
    QColor accent() const { return QColor::fromRgba(m_layout.accent); }

    // The primary and accent colours of the last load in the process, for readers outside a
    // kit. Blocks never read them: two reports built at once keep their own colours.
    static QColor blue();
    static QColor green();

    // A document with the title, the author, the creator "ZARNOVA" and the kit's theme.
    ReportDocument document(const QString& title, const QString& author) const;
    // One section flowing the content over as many pages as needed, with the kit's header and
    // footer; the report's print settings add the introduction and closing and may override
    // the format.
    void addPages(ReportDocument& document, const QString& headerText, const QList<ReportBlock>& content,
                  const ReportPageFormat& format = ReportPageFormat::a4()) const;

    // "A4", "A4quer", "A3", "A3quer" (exactly); any other name gives the fallback.
    static ReportPageFormat formatFor(const QString& name, const ReportPageFormat& fallback);
    // Title, project and date (DD.MM.YYYY) joined with " · ".
    static QString header(const QString& title, const QString& project, const QVariant& date);
    static QString header(const QString& title, const QString& project, const ZarnDateTime& date);
    // Each component c becomes 1 − (1 − c) × amount; opaque.
    static QColor tint(const QColor& colour, double amount = 0.14);
    // The trimmed text split at blank lines, each piece trimmed.
    static QStringList paragraphsOf(const QString& text);

    // The text, or its Latin-1 fallback when latinOnly.
    QString t(const QString& text) const;
    // t as a value, for builders that take a text mapping (table heads).
    std::function<QString(const QString&)> textFunction() const;
    // The profile's signer when it is not blank, else the fallback.
    QString signerFor(const QString& fallback) const;

    ReportBlock title(const QString& title, const QString& subtitle) const;
    ReportBlock section(const QString& text) const;
    ReportBlock paragraph(const QString& text, const std::optional<QColor>& color = std::nullopt,
                          double size = 9.5) const;
    // Upper case, small and grey.
    ReportBlock label(const QString& text) const;
    // A grid of label over value, filled row by row; a blank value shows "–".
    ReportBlock facts(const QList<std::pair<QString, QString>>& pairs, int columns = 4) const;
    // A key figure tile; tiles side by side in one ReportBlock::row share its width equally.
    ReportRowItem kpi(const QString& caption, const QString& value, const QColor& colour) const;
    ReportBlock chip(const QString& text, const QColor& colour) const;
    ReportBlock check(bool ticked, const QString& text) const;
    // The empty block when the report's print settings switch signatures off.
    ReportBlock signature(const QString& role, const QString& name) const;

    // For tests: the product logo resource to read instead of the asset ("" for none);
    // nullopt puts the asset back.
    static void setProductLogoPathForTests(const std::optional<QString>& path);

private:
    ReportPdfKit() = default;

    ReportBlock brand() const;
    ReportBlock pageHeader(const ReportBlock& brand, const QString& text) const;
    ReportBlock pageFooter(int page, int count) const;
    bool hasFirm() const;
    QList<ReportBlock> paragraphGroup(const QString& text, double gapAbove) const;

    PrintLayout m_layout;
    QString m_reportKey;
    bool m_latinOnly = false;
    ReportTheme m_theme;
    QByteArray m_productLogo;
    CompanyProfile m_profile;
    QByteArray m_companyLogo;
};
