/*
 * Sorts a change of norm profile into a few outcomes and keeps the mask dialog's edits until they
 * are read back as an OzMask. The outcome of change() settles which text is needed, while
 * adaptRows() only works out the row edits and leaves writing them to its caller. MaskWork copies
 * a mask into plain fields; steppers() describes them under keys and step() takes the same keys
 * back, so both rely on the key constants and upper limits below. Apart from the MaskWork fields,
 * no state is kept between calls.
 */
#include "core/ava/lv_norm_rules.h"

#include "core/ava/lv_norm.h"
#include "core/ava/lv_structure.h"

#include <algorithm>

namespace LvNormRules {

namespace {

const QString levelsKey = QStringLiteral("lv.mask.levels");
// The trailing dot keeps the two keys apart in step(): "lv.mask.levels" does not start with
// "lv.mask.level.". The heading index from 0 follows, as in "lv.mask.level.2".
const QString levelKey = QStringLiteral("lv.mask.level.");
const QString positionKey = QStringLiteral("lv.mask.position");
// steppers() shows these limits and step() enforces them. The lower limit of 1 is written out in
// both, so a change to it has to be made in both places.
constexpr int maxLevels = 4;
constexpr int maxLevelDigits = 4;
constexpr int maxPositionDigits = 6;

} // namespace

QString pickTitle()
{
    return QStringLiteral("Normenkreis für die Bieter");
}

QList<PickTile> pickTiles(const QStringList& offeredCodes)
{
    QList<PickTile> tiles;
    for (const LvNorm& norm : LvNorm::all()) {
        // The neutral profile gets no tile even when it is offered. As the loop runs over the
        // profile table, the order of the offered codes and repeats among them have no effect.
        if (norm.family() == LvNormFamily::neutral || !offeredCodes.contains(norm.code()))
            continue;
        tiles.append({norm.code(), norm.label(),
                      norm.basisText() + QStringLiteral("\nDatei für Bieter: ") + norm.exchangeText(),
                      QStringLiteral("lv.norm.pick.") + norm.code()});
    }
    return tiles;
}

Change change(const QString& currentCode, const QString& newCode, bool hasPositions)
{
    // Both codes are resolved first, so two codes that lead to the same profile count as no
    // change.
    const LvNorm current = LvNorm::of(currentCode);
    const LvNorm next = LvNorm::of(newCode);
    if (current.code() == next.code())
        return Change::none;
    // An LV without positions may even move between country families, so this has to come before
    // the family check.
    if (!hasPositions)
        return Change::direct;
    // Neutral counts as another family here: with positions present, the way back from a country
    // profile to neutral is refused too.
    if (current.family() != LvNormFamily::neutral && current.family() != next.family())
        return Change::refused;
    if (current.family() == LvNormFamily::neutral && next.family() != LvNormFamily::neutral)
        return Change::adapt;
    // What is left has positions and stays within its family, be it neutral or a country's.
    return Change::direct;
}

QString mixMessage(const LvNorm& next)
{
    return QStringLiteral("ÖNORM, DIN/VOB und SIA werden nicht vermischt – für %1 ein neues LV anlegen.")
        .arg(next.label());
}

LvEditorRules::Question confirmQuestion(const LvNorm& next)
{
    // A profile with free masks has no single mask to name, so the notation is named instead.
    const QString mask = next.freeMasks() ? QStringLiteral("nach GAEB") : next.defaultMask().display();
    const QString text =
        QStringLiteral("Danach gelten für dieses LV:\n• Grundlage: ") + next.basisText() +
        QStringLiteral("\n• Datenformat für Bieter: ") + next.exchangeText() + QStringLiteral("\n• OZ-Maske: ") + mask +
        QStringLiteral("\n• Einheiten: ") + next.units().join(QStringLiteral(", ")) +
        QStringLiteral("\n• Mengen mit ") + QString::number(next.qtyDecimals()) +
        QStringLiteral(" Nachkommastellen\n\nEin Wechsel in einen anderen Normenkreis ist danach nicht mehr möglich. "
                       "Einheiten und Mengen werden jetzt angepasst.");
    return {QStringLiteral("Normenkreis festlegen: ") + next.label(), text, QStringLiteral("Festlegen"),
            QStringLiteral("lv.norm.confirm"), 520};
}

LvRowChanges adaptRows(const ZarnRows& rows, const LvNorm& next)
{
    const QString unitKey = QStringLiteral("unit");
    const QString quantityKey = QStringLiteral("quantity");
    LvRowChanges changes;
    for (const ZarnRow& row : rows) {
        if (LvStructure::isHeading(row))
            continue;
        QVariantMap set;
        const QString unit = row.text(unitKey);
        const QString mapped = next.normalizeUnit(unit);
        // Only a unit whose text really differs is recorded, so a row already in the new
        // vocabulary causes no write.
        if (mapped != unit)
            set.insert(unitKey, mapped);
        // A row without a quantity stays without one; it is not turned into 0. The exact
        // comparison below is meant: an entry arises as soon as rounding alters the value at all.
        if (const std::optional<double> quantity = row.optReal(quantityKey)) {
            const double rounded = next.roundQty(*quantity);
            if (rounded != *quantity)
                set.insert(quantityKey, rounded);
        }
        if (!set.isEmpty())
            changes.append({row.text(QStringLiteral("id")), set});
    }
    return changes;
}

bool maskEditable(const LvNorm& profile)
{
    return profile.family() == LvNormFamily::neutral || profile.freeMasks();
}

QString maskTitle()
{
    return QStringLiteral("OZ-Maske");
}

QString maskInfo(const LvNorm& profile)
{
    const OzMask mask = profile.defaultMask();
    // One arg() call with all four texts fills the places in a single pass, so a "%1" inside a
    // label or basis text is not taken for a place.
    return QStringLiteral("Im Normenkreis %1 ist die Ordnungszahl festgelegt: %2 (z. B. %3).\n\nGrundlage: %4.")
        .arg(profile.label(), mask.display(), mask.example(), profile.basisText());
}

QString maskRefused(const LvNorm& profile)
{
    return QStringLiteral("Diese OZ-Maske passt nicht zu %1.").arg(profile.label());
}

// ---- the mask dialog's working values

MaskWork::MaskWork(const OzMask& mask)
    : m_levels(mask.levels()), m_positionDigits(mask.positionDigits()), m_indexLetters(mask.indexLetters()),
      m_step(mask.step())
{
    // A mask without heading levels starts with one of two digits, which keeps the level stepper
    // at its minimum of 1.
    if (m_levels.isEmpty())
        m_levels = {2};
}

QList<MaskWork::Stepper> MaskWork::steppers(const QString& profileCode) const
{
    QList<Stepper> list;
    // The number of rows follows m_levels, so a list fetched before a step of the level count no
    // longer fits afterwards.
    list.append({levelsKey, QStringLiteral("Gliederungsstufen"), int(m_levels.size()), 1, maxLevels});
    for (int i = 0; i < int(m_levels.size()); ++i)
        list.append({levelKey + QString::number(i),
                     QStringLiteral("Stellen ") + LvEditorRules::levelName(profileCode, i), m_levels[i], 1,
                     maxLevelDigits});
    list.append({positionKey, QStringLiteral("Stellen Position"), m_positionDigits, 1, maxPositionDigits});
    return list;
}

bool MaskWork::step(const QString& key, int delta)
{
    // Only the sign of delta counts: −5 lowers by one, and a delta that is not negative raises by
    // one.
    const int by = delta < 0 ? -1 : 1;
    // Tests the value before the move. At 4 with a maximum of 4, raising fails while lowering
    // still works.
    const auto within = [by](int value, int minimum, int maximum) {
        return by < 0 ? value > minimum : value < maximum;
    };
    if (key == levelsKey) {
        if (!within(int(m_levels.size()), 1, maxLevels))
            return false;
        // Levels come and go at the deepest end, and a new one has two digits. A removed width is
        // not remembered: {2, 3} lowered and raised again becomes {2, 2}.
        if (by > 0)
            m_levels.append(2);
        else
            m_levels.removeLast();
        return true;
    }
    if (key == positionKey) {
        if (!within(m_positionDigits, 1, maxPositionDigits))
            return false;
        m_positionDigits += by;
        return true;
    }
    if (key.startsWith(levelKey)) {
        bool ok = false;
        const int index = key.mid(levelKey.size()).toInt(&ok);
        // The index is checked before m_levels is read, so the order of these tests matters. A key
        // of a level that has since been removed fails here.
        if (!ok || index < 0 || index >= int(m_levels.size()) || !within(m_levels[index], 1, maxLevelDigits))
            return false;
        m_levels[index] += by;
        return true;
    }
    return false;
}

void MaskWork::take(const OzMask& preset)
{
    // Replaces all four values, so index letters and number step set earlier in the dialog give
    // way to the preset's.
    m_levels = preset.levels();
    m_positionDigits = preset.positionDigits();
    m_indexLetters = preset.indexLetters();
    m_step = preset.step();
}

OzMask MaskWork::mask() const
{
    return OzMask(m_levels, m_positionDigits, m_indexLetters, m_step);
}

QString MaskWork::preview() const
{
    const OzMask working = mask();
    return QStringLiteral("Maske %1   ·   Beispiel %2   ·   GAEB %3")
        .arg(working.display(), working.example(), working.text());
}

QList<std::pair<QString, OzMask>> MaskWork::presets(const LvNorm& profile)
{
    if (profile.family() == LvNormFamily::neutral)
        return OzMask::presets();
    QList<std::pair<QString, OzMask>> list;
    // Presets are matched by their exact name and keep the order of the full list.
    for (const auto& preset : OzMask::presets())
        if (profile.maskNames().contains(preset.first))
            list.append(preset);
    return list;
}

bool MaskWork::showsIndexLetters(const LvNorm& profile)
{
    return profile.family() == LvNormFamily::neutral;
}

QList<int> MaskWork::stepChoices()
{
    return {1, 5, 10, 100};
}

QString MaskWork::intro()
{
    return QStringLiteral("Die OZ-Maske legt fest, wie viele Gliederungsstufen das LV hat und wie die Ordnungszahlen "
                          "aussehen (GAEB-Schreibweise).");
}

QString MaskWork::indexLetterLabel()
{
    return QStringLiteral("Index-Buchstabe (ÖNORM-Folgepositionen, z. B. 03A)");
}

} // namespace LvNormRules
