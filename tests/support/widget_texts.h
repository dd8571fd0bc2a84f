#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

// The texts of the labels under `root` that show when it shows, in child order.
inline QStringList shownLabelTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}
