#pragma once

#include "core/ava/lv_editor_rules.h"
#include "core/ava/oz_mask.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <utility>

class LvNorm;

// Changes of several rows, each row id with the columns to write, in row order.
using LvRowChanges = QList<std::pair<QString, QVariantMap>>;

// What the LV editor decides and says when an LV changes its norm profile or its ordinal-number
// mask: the picker's tiles, whether and how a profile change goes ahead, the unit and quantity
// adjustment, and the working values of the mask dialog. Without a screen.
namespace LvNormRules {

// One tile of the picker "Normenkreis für die Bieter".
struct PickTile {
    QString code;
    QString title;
    // The basis text, a line break, "Datei für Bieter: " and the bidder-file text.
    QString subtitle;
    // "lv.norm.pick." and the code.
    QString key;
};
QString pickTitle();
// Every country profile among the offered codes, in the order of the profile table.
QList<PickTile> pickTiles(const QStringList& offeredCodes);

// How a switch from one profile to another goes.
enum class Change {
    // The same profile: nothing happens.
    none,
    // Positions under a country profile of another family: refused with `mixMessage`.
    refused,
    // A neutral LV with positions going to a country profile: confirmed, units and quantities adapted.
    adapt,
    // Otherwise straight to the new profile, no row touched.
    direct,
};
Change change(const QString& currentCode, const QString& newCode, bool hasPositions);
QString mixMessage(const LvNorm& next);
// The question before the adaptation; "Festlegen" with the key "lv.norm.confirm".
LvEditorRules::Question confirmQuestion(const LvNorm& next);
// The positions' units in the new profile's vocabulary and quantities rounded to its decimals:
// only rows and columns whose value changes.
LvRowChanges adaptRows(const ZarnRows& rows, const LvNorm& next);

// Whether the mask dialog may change the mask: the neutral profile and those with free masks.
bool maskEditable(const LvNorm& profile);
QString maskTitle();
// The fixed mask of a profile that allows no other, with its example and basis.
QString maskInfo(const LvNorm& profile);
QString maskRefused(const LvNorm& profile);

// The working values of the mask dialog while it is open.
class MaskWork {
public:
    explicit MaskWork(const OzMask& mask);

    // One row of steppers: its key (minus and plus are the key and ".minus" / ".plus"), label,
    // value and limits.
    struct Stepper {
        QString key;
        QString label;
        int value = 0;
        int minimum = 0;
        int maximum = 0;
        bool canLower() const { return value > minimum; }
        bool canRaise() const { return value < maximum; }
    };
    // "Gliederungsstufen", one "Stellen <level name>" per heading level, "Stellen Position".
    QList<Stepper> steppers(const QString& profileCode) const;
    // One step of a stepper (delta +1 or −1) within its limits; false when it is at its limit.
    bool step(const QString& key, int delta);
    void setStep(int step) { m_step = step; }
    void setIndexLetters(bool on) { m_indexLetters = on; }
    void take(const OzMask& preset);

    int numberStep() const { return m_step; }
    bool indexLetters() const { return m_indexLetters; }
    OzMask mask() const;
    // "Maske 11.22.PPPP   ·   Beispiel 01.01.0010   ·   GAEB 1122PPPP/10".
    QString preview() const;

    // The preset chips the profile offers: all for the neutral profile, else the ones it names.
    static QList<std::pair<QString, OzMask>> presets(const LvNorm& profile);
    // The index-letter box is there for the neutral profile only.
    static bool showsIndexLetters(const LvNorm& profile);
    static QList<int> stepChoices();
    static QString intro();
    static QString indexLetterLabel();

private:
    QList<int> m_levels;
    int m_positionDigits;
    bool m_indexLetters;
    int m_step;
};

} // namespace LvNormRules
