#pragma once

#include <QString>
#include <optional>

class QWidget;

// The help centre, the problem report and the browser for help links.
class HelpService {
public:
    virtual ~HelpService() = default;
    // The help centre over `over` at the article; the window shown (null when none opened).
    virtual QWidget* openHelpCenter(QWidget* over, const QString& articleId, const QString& pageLabel) = 0;
    // The title of a help article, or none for an article the help centre does not know.
    virtual std::optional<QString> articleTitle(const QString& articleId) = 0;
    virtual void reportProblem(QWidget* over, const QString& pageLabel) = 0;
    // True when the address was handed to a browser.
    virtual bool openLink(const QString& address) = 0;
};
