#include "core/diagnostics/failure_report.h"

#include "core/diagnostics/error_log.h"
#include "core/util/zarn_error.h"

namespace ZarnFailure {

QString message(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ZarnError& e) {
        return e.message();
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
    return report(action, message(error), show);
}

} // namespace ZarnFailure
