#pragma once

#include "core/util/zarn_error.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

class PdfEngine;
struct PdfPageText;

// What was read from the room stamp under a click.
struct RoomStampRecognitionResult {
    QString name;
    QString number;
    // Square metres.
    std::optional<double> area;
    // Metres.
    std::optional<double> clearHeight;
    QString wallFinish;
    QString ceilingFinish;
    QString floorFinish;
    // The rebuilt lines, top to bottom, joined by line feeds.
    QString rawText;
    // 0.42 … 0.94, rising with each value found.
    double confidence = 0.42;

    bool hasUsefulData() const;
};

// A stamp that could not be read; message() is the complete German sentence for the user.
class RoomStampRecognitionException : public ZarnError {
public:
    enum class Reason { noTextLayer, nothingAround, outsideStamp, unreadable, uncertain };

    explicit RoomStampRecognitionException(Reason reason);
    Reason reason() const noexcept { return m_reason; }
    static QString messageFor(Reason reason);

private:
    Reason m_reason;
};

// Reads the room stamp around a point from a page's text layer (never from its image).
class RoomStampRecognizer {
public:
    // point in PDF page points, y upwards; the stamp frame under it is read (recognizeInStamp).
    // Throws RoomStampRecognitionException; the engine's own errors pass unchanged.
    static RoomStampRecognitionResult recognize(const PdfEngine& engine, int page, const QPointF& point);
    // Only a room stamp that RoomStampScanner finds on the page is read, and only the text within
    // its frame: a press on the title block, a legend or beside every stamp reads nothing
    // (Reason::outsideStamp) instead of taking that text for a room.
    static RoomStampRecognitionResult recognizeInStamp(const PdfPageText& page, const QSizeF& pageSize,
                                                       const QPointF& point);
    // The text block around the point, whatever it is, on a page text already loaded.
    static RoomStampRecognitionResult recognizeText(const PdfPageText& page, const QPointF& point);
};
