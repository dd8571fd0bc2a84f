#pragma once

#include "core/plans/plan_text_word.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// A room stamp read from plan text: name, number, net floor area, clear height and finishes.
struct PlanRoomStamp {
    QString number;
    QString name;
    double area = 0;
    std::optional<double> clearHeight;
    QString wallFinish;
    QString ceilingFinish;
    QString floorFinish;
    // Page coordinates (PDF points, y downwards), or the frame's when straight from scanWords.
    std::optional<PlanPageBox> box;
    double textHeight = 0;

    // The level letter and digit of numbers such as "A-E012" ("E0"); empty for other numbers.
    QString levelCode() const;
    // The house letters of such numbers ("A"); empty for other numbers.
    QString houseCode() const;
    QString toString() const;

    nlohmann::ordered_json toJson() const;
    static PlanRoomStamp fromJson(const nlohmann::ordered_json& json);
    bool operator==(const PlanRoomStamp&) const = default;
};

// Finds room stamps (an area entry such as "NGF 28,40 m²" with the lines around it) in a page's text.
class RoomStampScanner {
public:
    // boxes from PlanTitleBlockReader::charRectsDown; the stamps come back in page coordinates.
    static QList<PlanRoomStamp> scanChars(const QString& text, const QList<PlanPageBox>& boxes, double pageWidth,
                                          double pageHeight);
    // The stamps of one frame's words, boxes in that frame, in the order of their area labels.
    static QList<PlanRoomStamp> scanWords(const QList<PlanTextWord>& words);
};
