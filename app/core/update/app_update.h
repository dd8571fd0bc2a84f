#pragma once

#include "core/data/workspace/zarn_setting.h"
#include "core/format/zarn_json.h"
#include "core/util/app_version.h"
#include "core/util/zarn_error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// The build number of this program; only a higher build is offered.
inline constexpr qint64 zarnOwnBuild = AppVersion::buildNumber;

// A failed update download or install, with the German text shown to the user.
class AppUpdateException : public ZarnError {
public:
    using ZarnError::ZarnError;
};

// The content of the update manifest.
struct UpdateInfo {
    QString version;
    qint64 build = 0;
    std::optional<QUrl> url;
    QStringList notes;
    std::optional<QString> sha256;
    std::optional<qint64> size;

    // "V" + version.
    QString label() const;
    // Null unless `value` is an object with a non-empty "version" and a readable build.
    static std::optional<UpdateInfo> fromJson(const ordered_json& value, const QUrl& manifestUrl);
};

// Checks the manifest and downloads the setup program. Everything runs on the thread that owns it.
class AppUpdateChecker : public QObject {
    Q_OBJECT
public:
    using CheckDone = std::function<void(std::optional<UpdateInfo>)>;
    using Progress = std::function<void(std::optional<double>)>;
    // Exactly one of the two is set: the verified bytes, or the error.
    using DownloadDone = std::function<void(QByteArray bytes, std::exception_ptr error)>;

    struct Limits {
        // The whole manifest request, body included.
        int checkTimeoutMs = 20000;
        // A download that receives nothing for this long is given up.
        int downloadStallMs = 60000;
    };

    explicit AppUpdateChecker(QUrl manifest, QObject* parent = nullptr);
    ~AppUpdateChecker() override;

    // The manifest address on `server` ("https://host[:port]"), or an empty address when the
    // server is blank (which disables the check).
    static QUrl windowsSource(const QString& server);
    // The download server the banner checks; empty disables the check.
    static inline const ZarnSetting<QString> serverSetting{QStringLiteral("update.server")};

    const QUrl& manifestUrl() const { return m_manifest; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    void setOwnBuild(qint64 build) { m_ownBuild = build; }

    // Gives a newer, installable build, else null; never fails.
    void check(CheckDone done);
    void download(const UpdateInfo& info, Progress progress, DownloadDone done, bool retry = true);

private:
    void finishCheck(QNetworkReply* reply, bool timedOut, const CheckDone& done);

    QUrl m_manifest;
    qint64 m_ownBuild = zarnOwnBuild;
    Limits m_limits;
    QNetworkAccessManager* m_http = nullptr;
};
