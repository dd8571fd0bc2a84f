/*
 * Builds one label and value pair as two text labels in a horizontal layout. The public short
 * constructor and cardRow() only choose the column width and the gaps; the long constructor does
 * the building. date() is a separate formatting helper that touches no row.
 */
#include "planviewer/controls/plan_property_row.h"

#include "core/theme/zarn_theme_context.h"

#include <QHBoxLayout>
#include <QLabel>

PlanPropertyRow::PlanPropertyRow(const QString& label, const QString& value, QWidget* parent)
    : PlanPropertyRow(label, value, labelWidth, 0, gapBelow, parent)
{
}

PlanPropertyRow* PlanPropertyRow::cardRow(const QString& label, const QString& value, QWidget* parent)
{
    // With 5 above and 5 below, two rows stacked without extra spacing stand 10 apart, the same as
    // gapBelow gives the plain rows.
    return new PlanPropertyRow(label, value, cardLabelWidth, cardGap, cardGap, parent);
}

PlanPropertyRow::PlanPropertyRow(const QString& label, const QString& value, int labelColumn, int above, int below,
                                 QWidget* parent)
    : QWidget(parent)
{
    const ZarnThemeTokens& tokens = zarn();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, above, 0, below);
    // No spacing, so the value starts exactly at labelColumn and the values of stacked rows line
    // up.
    row->setSpacing(0);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("pv.property.label"));
    m_label->setFixedWidth(labelColumn);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setFont(zarnFont(11.5));
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(tokens.textMuted.toQColor().name()));
    m_value = new QLabel(value, this);
    m_value->setObjectName(QStringLiteral("pv.property.value"));
    m_value->setWordWrap(true);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_value->setFont(zarnFont(11.5, 600));
    m_value->setStyleSheet(QStringLiteral("color: %1;").arg(tokens.text.toQColor().name()));
    row->addWidget(m_label);
    row->addWidget(m_value, 1);
}

QString PlanPropertyRow::date(const std::optional<ZarnDateTime>& date)
{
    if (!date)
        return QStringLiteral("—");
    const QDate day = date->date();
    // Day and month are padded to two digits with zeros, the year is not: 5 March 2024 gives
    // "05.03.2024".
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}
