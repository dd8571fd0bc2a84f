#pragma once

#include "core/documents/document_markup.h"
#include "core/documents/document_records.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <utility>

class PreviewWorkspaceState;

// One button of the workspace's tool bar or one tile of its tools drawer.
struct WorkspaceToolButton {
    QString group;
    QString label;
    // The icon font's symbol.
    QString glyph;
    QString tooltip;
    // "download", "open", "tool", "colour", "info", "compare", "comment", "detach", "tools",
    // "dock" or "close".
    QString action;
    // The tool key of a "tool" action, and the dock section a pin tool shows.
    QString tool;
    QString dockSection;
    bool selected = false;
    bool enabled = true;
    // "docws.<label>" in the bar, "docws.drawer.<label>" in the drawer.
    QString key;
};

// A position on a PDF: the page counted from 1 and the fractions of that page.
struct PdfMarkupPoint {
    int page = 1;
    QPointF point;
    bool operator==(const PdfMarkupPoint&) const = default;
};

namespace PreviewWorkspaceTools {

// The tool keys with their labels, in the drawer's order.
const QList<std::pair<QString, QString>>& toolLabels();
QString toolLabel(const QString& tool);
// Drawing tools take drags; placing tools and select/delete a tap.
bool isDrawingTool(const QString& tool);
bool isPinTool(const QString& tool);
bool isPlacingTool(const QString& tool);
// The dock section a pin tool shows; empty for the others.
QString pinDockSection(const QString& tool);

// The six groups of the bar; "Abtrennen" only when the workspace can be detached.
QList<WorkspaceToolButton> toolbar(const PreviewWorkspaceState& state, bool detachable);
// The drawer's tiles by section; the colour row is not among them.
QList<WorkspaceToolButton> drawer(const PreviewWorkspaceState& state);

// The 60 opaque palette colours: five rows of twelve hues, darker and more saturated row by row.
QList<quint32> markupPalette();
// Index of the colour in the palette, none when it is not among them.
std::optional<int> paletteIndex(quint32 color);

// "0 B", "1,5 KB", "4,8 MB".
QString fileSizeText(qint64 bytes);
// The text after the last dot in capitals, "DATEI" without a dot.
QString fileTypeText(const QString& fileName);
// The rows of the document information: label and value; the description only when not blank.
QList<std::pair<QString, QString>> documentInfoRows(const ManagedDocument& document);

inline constexpr double selectMargin = 0.03;
inline constexpr double deleteMargin = 0.025;
// The topmost markup whose points' bounding box, widened by the margin, holds the point.
std::optional<qsizetype> markupAt(const QList<DocumentMarkup>& markups, const QPointF& point,
                                  double margin = selectMargin);
// A position in the area as fractions of its size, pulled onto its edge; (0, 0) for an empty area.
QPointF normalizedPoint(const QSizeF& area, const QPointF& position);
// The page whose rectangle (left and top edges inside) holds the document point, and the point's
// fractions of it; none off every page.
std::optional<PdfMarkupPoint> pdfPointIn(const QList<QRectF>& pageRects, const QPointF& documentPoint);
// Pen and marker keep every point; the other drawing tools the start and the latest.
void addDraftPoint(const QString& tool, QList<QPointF>& draft, const QPointF& point);

} // namespace PreviewWorkspaceTools
