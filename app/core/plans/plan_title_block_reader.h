#pragma once

#include "core/plans/plan_text_word.h"
#include "core/plans/room_stamp_scanner.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct PdfCharBox;

// Where a plan's scale was read; stored by name.
enum class PlanScaleSource { titleBlock, viewLabel, single, multiple, none, noText };

struct PlanScaleReading {
    PlanScaleSource source = PlanScaleSource::none;
    // Set for titleBlock, viewLabel and single.
    std::optional<int> scale;
    // Ascending, no repeats.
    QList<int> candidates;
    bool inTitleBlock = false;

    static PlanScaleReading noneReading() { return {}; }
    static PlanScaleReading noTextReading() { return {PlanScaleSource::noText, std::nullopt, {}, false}; }

    // "1:100", or none without a scale.
    std::optional<QString> scaleText() const;
    // One German sentence for the user.
    QString description() const;
    // "titleBlock:100:100" (for logs).
    QString toString() const;
    bool operator==(const PlanScaleReading&) const = default;

    static QString sourceName(PlanScaleSource source);
    // none for an unknown name.
    static std::optional<PlanScaleSource> sourceFromName(const QString& name);
};

// What one opening of a plan's first page yields.
struct PlanPageReading {
    PlanScaleReading scaleReading;
    QList<PlanRoomStamp> rooms;
};

// Reads the drawing scale from a plan's first page; also the words, reading directions and box
// turns the other plan readers use.
class PlanTitleBlockReader {
public:
    // Opens the file as a reader document, reads its first page and closes it again. Throws the
    // PDF engine's ZarnError for a file it cannot open.
    static PlanPageReading readPage(const QString& path);
    static PlanScaleReading readChars(const QString& text, const QList<PlanPageBox>& boxes, double pageWidth,
                                      double pageHeight);

    // PDF boxes (y upwards) to page boxes (y downwards); an unusable box becomes the zero box.
    static QList<PlanPageBox> charRectsDown(const QList<PdfCharBox>& boxes, double pageHeight);
    // The reading directions the page uses, in the order "R", "U", "D", "L"; never empty.
    static QStringList textFrames(const QString& text, const QList<PlanPageBox>& boxes);
    // Page boxes into the frame of a direction, in which its text reads left to right.
    static QList<PlanPageBox> turnAll(const QList<PlanPageBox>& boxes, const QString& direction, double pageWidth,
                                      double pageHeight);
    // A box of a direction's frame back into page coordinates.
    static PlanPageBox unturn(const PlanPageBox& box, const QString& direction, double pageWidth, double pageHeight);
};
