#pragma once

#include "core/ui/app_export.h"

#include <QToolButton>
#include <functional>

// The round help button of a page: opens the help centre at the page's article through the
// opener it is given (the shell's help service), with the page's label.
class ZARN_APP_EXPORT HelpButton : public QToolButton {
    Q_OBJECT
public:
    using Opener = std::function<void(QWidget* over, const QString& articleId, const QString& pageLabel)>;

    HelpButton(const QString& articleId, const QString& pageLabel, Opener opener, QWidget* parent = nullptr);

    const QString& articleId() const { return m_article; }
    const QString& pageLabel() const { return m_label; }

private:
    QString m_article;
    QString m_label;
    Opener m_opener;
};
