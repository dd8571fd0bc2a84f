/*
 * Turns the website setting into links for the training videos: the address is checked and
 * rebuilt, and an empty result then leaves the domain and the video links empty too.
 */
#include "core/help/help_videos.h"

#include <QUrl>

QString HelpVideos::trainingVideosAddress(const QString& website)
{
    QUrl url(website.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) ||
        url.host().isEmpty())
        return {};
    // Whatever path, query or fragment the setting had is dropped here.
    url.setPath(QStringLiteral("/schulung/"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

QString HelpVideos::websiteDomain(const QString& website)
{
    return trainingVideosAddress(website).isEmpty() ? QString() : QUrl(website.trimmed()).host();
}

QString HelpVideos::urlFor(const QString& trainingPage, const QString& number)
{
    if (trainingPage.isEmpty() || number.isEmpty())
        return trainingPage;
    return trainingPage + QStringLiteral("#video-") + number.rightJustified(2, QLatin1Char('0'));
}
