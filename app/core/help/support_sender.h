#pragma once

#include "core/format/zarn_json.h"
#include "core/util/zarn_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class CloudClient;

// One attachment of a problem report: the name as picked and its whole content.
struct SupportAnhang {
    QString name;
    QByteArray bytes;

    QString typ() const;
};

// Sends a problem report straight to the support team: each attachment into the bucket
// "support" under a new folder of the signed-in user, then one call of zarn_support_senden that
// lists them. Blocks on the cloud requests: run it on a worker. Made anew for every report.
class SupportSender {
public:
    // A secure random whole number from 0 to 2,147,483,646.
    using Random = std::function<quint32()>;
    using Clock = std::function<ZarnDateTime()>;
    // After each upload: files uploaded so far, all files. Called on the sending thread.
    using Progress = std::function<void(int done, int total)>;

    static constexpr int maxFiles = 10;
    static constexpr qint64 maxBytes = 104857600;
    static constexpr const char* bucket = "support";
    static constexpr const char* procedure = "zarn_support_senden";

    // Without random or clock: the system's secure source and the program's clock.
    explicit SupportSender(CloudClient& client, Random random = {}, Clock now = {});

    // The answer of the procedure as text (empty when it answers nothing). Throws CloudException.
    QString senden(const QList<SupportAnhang>& anhaenge, const QString& beschreibung, const Progress& fortschritt,
                   const QString& kontakt, const QString& seite);

    // The first problem of the attachments as a German sentence, or none.
    static std::optional<QString> pruefen(const QList<SupportAnhang>& anhaenge);
    static QString typFuer(const QString& name);
    static QString sichererName(const QString& name);
    // The report's folder: "<user>/<yyyyMMdd>-<hhmmss>-<hex>", the time in UTC.
    static QString ordner(const QString& userId, const ZarnDateTime& now, quint32 random);
    // The stored names of the files in order: the safe name, or "<n>_<safe name>" when an
    // earlier file of the report has the same safe name.
    static QStringList ablageNamen(const QList<SupportAnhang>& anhaenge);
    // The argument "p_daten" of the procedure.
    static ordered_json daten(const QString& beschreibung, const QString& kontakt, const QString& seite,
                              const ordered_json& anhaenge);
    // "windows" on Windows, else "linux".
    static QString plattform();

private:
    CloudClient& m_client;
    Random m_random;
    Clock m_now;
};
