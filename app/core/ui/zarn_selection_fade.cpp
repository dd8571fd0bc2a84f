/*
 * Tracks a selected key and the one before it, and drives one progress value from 0 to 1 from
 * which shade() derives both strengths. The step callback runs on each animated change, so the
 * owner can repaint.
 */
#include "core/ui/zarn_selection_fade.h"

#include <QVariantAnimation>

ZarnSelectionFade::ZarnSelectionFade(int milliseconds, std::function<void()> step, QObject* parent)
    : QObject(parent), m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(milliseconds);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, step = std::move(step)](const QVariant& v) {
        m_progress = v.toDouble();
        if (step)
            step();
    });
}

void ZarnSelectionFade::select(const QString& key, bool animate)
{
    if (key == m_selected)
        return;
    m_previous = m_selected;
    m_selected = key;
    m_animation->stop();
    m_progress = animate ? 0.0 : 1.0;
    if (animate)
        m_animation->start();
}

// At progress 0.3 the new key gets 0.3 and the previous one 0.7. Selecting an empty key just fades
// the old one out.
double ZarnSelectionFade::shade(const QString& key) const
{
    if (key.isEmpty())
        return 0.0;
    if (key == m_selected)
        return m_progress;
    if (key == m_previous)
        return 1.0 - m_progress;
    return 0.0;
}

bool ZarnSelectionFade::running() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}
