#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QVariantAnimation;

// The fade of a list's selection tint: a newly selected key fades in while the one before fades
// out, over `milliseconds`. `step` runs on every frame (the list repaints).
class ZarnSelectionFade : public QObject {
    Q_OBJECT
public:
    ZarnSelectionFade(int milliseconds, std::function<void()> step, QObject* parent);

    // Selects `key`; with `animate` false the tint is there at once.
    void select(const QString& key, bool animate = true);
    const QString& selected() const { return m_selected; }
    // How far the key wears the tint: 1 selected, 0 not, between while it fades. An empty key
    // wears none.
    double shade(const QString& key) const;
    bool running() const;

private:
    QVariantAnimation* m_animation;
    QString m_selected;
    QString m_previous;
    double m_progress = 1.0;
};
