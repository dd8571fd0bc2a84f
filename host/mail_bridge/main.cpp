// The mail bridge outside Windows: answers one request file of the program over the user's IMAP
// account and writes the result file, as the Windows script does for the desktop mail program.
#include "bridge_actions.h"
#include "imap_session.h"

#include "core/format/zarn_json.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace {

// QSaveFile writes to a temporary file and puts it in place only on commit(), so a program waiting
// for the result never reads half of one. A failed step ends the chain, and a file already at that
// path stays as it was.
bool writeResult(const QString& path, const MailBridge::ordered_json& result)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ZarnJson::writeUtf8(result)) >= 0 && file.commit();
}

} // namespace

// Exit code 0 says only that the result file was written: a failed request ends with 0 too and is
// told by "ok": false in the file. 2 stands for missing arguments, 1 for a result that could not
// be written.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString requestPath;
    QString resultPath;
    const QStringList args = app.arguments();
    // i + 1 < size guarantees that a value follows the option, so a trailing "-ResultFile" is
    // ignored and the path stays empty.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("-RequestFile"))
            requestPath = args[++i];
        else if (args[i] == QLatin1String("-ResultFile"))
            resultPath = args[++i];
    }
    if (requestPath.isEmpty() || resultPath.isEmpty()) {
        std::fputs("Aufruf: zarnova_mail_bridge -RequestFile <Anfrage.json> -ResultFile <Ergebnis.json>\n", stderr);
        return 2;
    }
    MailBridge::ordered_json result;
    try {
        QFile file(requestPath);
        if (!file.open(QIODevice::ReadOnly))
            throw MailBridge::BridgeError("Die Anfrage kann nicht gelesen werden: " + file.errorString().toStdString());
        QByteArray bytes = file.readAll();
        // A UTF-8 byte order mark is cut off before the parser sees the text.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        const std::optional<MailBridge::ordered_json> request = ZarnJson::tryParse(bytes);
        if (!request || !request->is_object())
            throw MailBridge::BridgeError("Die Anfrage ist kein JSON-Objekt.");
        result = MailBridge::answer(*request, QFileInfo(requestPath).absolutePath());
    } catch (const std::exception& error) {
        result = {{"ok", false}, {"error", error.what()}};
    }
    if (!writeResult(resultPath, result)) {
        std::fputs("Das Ergebnis kann nicht geschrieben werden.\n", stderr);
        return 1;
    }
    return 0;
}
