#pragma once

#include "core/ava/lv_export.h"
#include "core/data/zarn_row.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class OzMask;

// The norm family of an LV; the neutral one fits every other.
enum class LvNormFamily { neutral, oenorm, din, sia };

// One of the five built-in norm profiles ("Normenkreis") an LV belongs to: its rule basis, bidder
// formats, masks, units, quantity decimals and short-text limit. Cheap to copy.
class LvNorm {
public:
    static const LvNorm NEUTRAL;
    static const LvNorm AT_OENORM;
    static const LvNorm DE_DIN;
    static const LvNorm CH_SIA;
    static const LvNorm LI_SIA;

    // The five in table order, the neutral one first.
    static const QList<LvNorm>& all();
    // By exact code (null counts as ""); any other value is the neutral profile.
    static LvNorm of(const QVariant& code);
    // As `of`, but a SIA code follows the project's country: "LI" (any case) Liechtenstein, else Switzerland.
    static LvNorm forImport(const QVariant& code, const QVariant& country);

    QString code() const;
    LvNormFamily family() const;
    QString label() const;
    QString country() const;
    QString basisText() const;
    QString exchangeText() const;
    // Names of the allowed mask presets, the default first.
    QStringList maskNames() const;
    bool freeMasks() const;
    int qtyDecimals() const;
    QStringList exportFormats() const;
    QStringList importFormats() const;
    QStringList offerFormats() const;
    // Empty: any unit.
    QStringList units() const;
    bool strictUnits() const;
    std::optional<int> shortTextMax() const;

    OzMask defaultMask() const;
    bool allowsMask(const OzMask& mask) const;
    // Whether rows of an LV under `other` may come into this one.
    bool accepts(const LvNorm& other) const;
    // The profiles this one may switch to, in table order.
    QList<LvNorm> switchable(bool hasPositions) const;
    // The unit in this profile's vocabulary; trimmed, and unchanged when there is no mapping.
    QString normalizeUnit(const QString& unit) const;
    bool unitUnknown(const QString& unit) const;
    double roundQty(double quantity) const;
    std::function<double(double)> qtyRounding() const;
    // What the profile raises before the LV goes to bidders; only a strict unit issue blocks.
    QList<LvExportIssue> problems(const ZarnRows& rows) const;

    constexpr bool operator==(const LvNorm&) const = default;

private:
    constexpr explicit LvNorm(int index) : m_index(index) {}
    int m_index;
};

inline constexpr LvNorm LvNorm::NEUTRAL{0};
inline constexpr LvNorm LvNorm::AT_OENORM{1};
inline constexpr LvNorm LvNorm::DE_DIN{2};
inline constexpr LvNorm LvNorm::CH_SIA{3};
inline constexpr LvNorm LvNorm::LI_SIA{4};
