#pragma once

#include <QString>

// Questions about the open project in plain German. The matching form of a text and the
// canonical storey name live here because the room book and the help search match the same way.
class ProjectQuestion {
public:
    // Lower case with ä, ö, ü and ß spelt out ("Größe Übergabe" → "groesse uebergabe").
    static QString fold(const QString& text);
    // "EG", "1.OG" … "9.OG", "UG", "2.UG" …, "DG"; any other storey name trimmed in upper case;
    // empty for a blank text.
    static QString normLevel(const QString& text);
};
