#pragma once

#include "core/domain/company_profile.h"
#include "core/ui/app_export.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// What one drawing of the letterhead preview shows.
struct LetterheadPreviewInput {
    // Trimmed, as the page would store it.
    CompanyProfile profile;
    // The firm logo, null when none is set or its file is missing or unreadable.
    QImage logo;
    // The application's own report logo; null when it failed to load.
    QImage productLogo;
    QString family = QStringLiteral("Inter");
};

// A miniature report page with the firm's letterhead, signer and footer; no widget code, so a
// test paints it into an image.
class ZARN_APP_EXPORT LetterheadPreviewPainter {
public:
    // Width to height of the page (A4 portrait).
    static constexpr double aspect = 210.0 / 297.0;

    enum class Brand { companyLogo, companyName, productLogo, productWord };

    // The choices a drawing makes from its input.
    struct Plan {
        Brand brand = Brand::productLogo;
        bool smallName = false; // the firm name right of the logo
        bool hairline = false;
        bool footerLine = false;
        QString footer;
        double creditSize = 6.0; // "Erstellt mit ZARNOVA"
        QString signer;          // "–" without name and function
    };
    static Plan plan(const LetterheadPreviewInput& input);

    static inline const QString sampleLine = QStringLiteral("Mängelbericht · MUSTER-01 · 03.10.2026");

    // Paints the page (white, with its border and shadow) into `page`.
    static void paint(QPainter& painter, const QRectF& page, const LetterheadPreviewInput& input);
};
