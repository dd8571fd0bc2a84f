/*
 * Builds a pair of joined push buttons and reports through chosen which one was pressed. A click
 * checks the pressed button at once, before the owner has answered, so an owner that turns the
 * choice down has to call setState to put the old side back.
 */
#include "settings/scope_switch.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// In pixels; a longer name is cut with an ellipsis and stands in full in the tooltip.
constexpr int firmTextWidth = 220;

} // namespace

ScopeSwitch::ScopeSwitch(const QString& key, QWidget* parent) : QWidget(parent)
{
    setObjectName(key);
    const ZarnThemeTokens& t = zarn();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(this);
    const QString segment =
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 5px 16px; background: %2; color: %3; }"
                       "QPushButton:checked { background: %4; color: %5; }"
                       "QPushButton:disabled { color: %6; }")
            .arg(css(t.borderStrong), css(t.surface), css(t.text), css(t.accentSoft), css(t.text), css(t.textMuted));
    auto makeSegment = [&](const QString& name, bool left) {
        auto* button = new QPushButton;
        button->setObjectName(key + name);
        button->setCheckable(true);
        button->setFont(zarnFont(12.5, 600));
        // Appended after the shared rules, so these win where both set the same property. Without
        // its left border the right segment does not double the line between the two.
        button->setStyleSheet(segment + (left ? QStringLiteral("QPushButton { border-top-left-radius: 8px; "
                                                               "border-bottom-left-radius: 8px; }")
                                              : QStringLiteral("QPushButton { border-left: none; "
                                                               "border-top-right-radius: 8px; "
                                                               "border-bottom-right-radius: 8px; }")));
        group->addButton(button);
        row->addWidget(button);
        return button;
    };
    m_standard = makeSegment(QStringLiteral(".standard"), true);
    m_standard->setText(QStringLiteral("Standard"));
    m_company = makeSegment(QStringLiteral(".company"), false);
    m_standard->setChecked(true);
    connect(m_standard, &QPushButton::clicked, this, [this] { emit chosen(false); });
    connect(m_company, &QPushButton::clicked, this, [this] { emit chosen(true); });
    row->addStretch(1);
}

void ScopeSwitch::setState(bool forCompany, const QString& firm)
{
    const bool hasFirm = !firm.isEmpty();
    m_company->setEnabled(hasFirm);
    const QString firmText = hasFirm ? firm : QStringLiteral("Meine Firma");
    m_company->setText(m_company->fontMetrics().elidedText(firmText, Qt::ElideRight, firmTextWidth));
    m_company->setToolTip(hasFirm ? firm : QString());
    // An exclusive group refuses to uncheck its checked button, so when forCompany turns true the
    // first setChecked(false) does nothing, and checking m_company then unchecks m_standard. The
    // blockers hold back toggled; chosen hangs on clicked, which setChecked never emits.
    const QSignalBlocker standard(m_standard);
    const QSignalBlocker own(m_company);
    m_standard->setChecked(!forCompany);
    m_company->setChecked(forCompany);
}
