/*
 * Turns a failed action into one German line, logs it and hands it to a sink if there is one. An
 * exception is first resolved to a message, the message is joined to the action's name, and the
 * finished line reaches the log before the sink. No state is kept between calls.
 */
#include "core/diagnostics/failure_report.h"

#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"

#include <new>

namespace ZarnFailure {

QString outOfMemory()
{
    return QStringLiteral("Der Arbeitsspeicher reicht für diese Aktion nicht aus.");
}

QString message(std::exception_ptr error)
{
    try {
        // A null pointer must not reach std::rethrow_exception; it skips the throw and ends at the
        // log's description.
        if (error)
            std::rethrow_exception(error);
    } catch (const ZarnError& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (...) {
    }
    return ErrorLog::describe(error);
}

QString text(const QString& action, const QString& message)
{
    return action + QStringLiteral(" fehlgeschlagen: ") + message;
}

QString text(const QString& action, std::exception_ptr error)
{
    return text(action, message(error));
}

QString clause(const QString& message)
{
    QString out = message.trimmed();
    // Three closing dots stay whole as an ellipsis; otherwise one dot goes, so "Fertig." becomes
    // "Fertig".
    if (out.endsWith(QLatin1Char('.')) && !out.endsWith(QLatin1String("...")))
        out.chop(1);
    return out;
}

QString report(const QString& action, const QString& message, const FailureSink& show)
{
    const QString line = text(action, message);
    ErrorLog::info(line);
    if (show)
        show(line);
    return line;
}

QString report(const QString& action, std::exception_ptr error, const FailureSink& show)
{
    const QString line = text(action, message(error));
    // The log keeps the technical cause the user is spared.
    const QString described = ErrorLog::cause(error);
    // The cause replaces the message in the log alone, and only when the two differ.
    ErrorLog::info(described == message(error) ? line : text(action, described));
    if (show)
        show(line);
    return line;
}

} // namespace ZarnFailure
