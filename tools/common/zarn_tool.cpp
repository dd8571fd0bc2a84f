/*
 * Turns the words of a command line into one subcommand call, and its outcome into output and an
 * exit code. dispatch picks the command whose name equals the first word and hands the remaining
 * words to its run function; ZarnToolArgs::parse sorts such words into positionals, options and
 * flags, which the getters then look up. The returned JSON goes to standard output with exit code
 * 0, while an exception from the command ends in fail, on standard error with exit code 1.
 */
#include "zarn_tool.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_json.h"
#include "core/platform/data_folder.h"
#include "core/util/zarn_error.h"

#include <cstdio>
#include <exception>

// With valueOptions {n} and flags {v}, the words `a --n 5 --v` give the positional "a", the option
// pair (n, 5) and the flag v. Names are stored without their dashes, and the getters expect them
// that way.
ZarnToolArgs ZarnToolArgs::parse(const QStringList& words, const QStringList& valueOptions, const QStringList& flags)
{
    ZarnToolArgs args;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        // A bare "--" and words with a single dash, such as "-5", count as positional arguments.
        if (!word.startsWith(QLatin1String("--")) || word.size() == 2) {
            args.m_positional.append(word);
            continue;
        }
        const QString name = word.mid(2);
        // Flags are looked up first, so a name listed as both flag and value option takes no
        // value.
        if (flags.contains(name)) {
            args.m_flags.append(name);
        } else if (valueOptions.contains(name)) {
            if (i + 1 >= words.size())
                throw ZarnError(QStringLiteral("Der Option %1 fehlt ihr Wert.").arg(word));
            // The next word becomes the value whatever it looks like, so `--n --v` gives n the
            // value "--v". The increment keeps that word from being read again as a word of its
            // own.
            args.m_options.append({name, words[++i]});
        } else {
            throw ZarnError(QStringLiteral("Unbekannte Option: %1").arg(word));
        }
    }
    return args;
}

QString ZarnToolArgs::positional(int index, const QString& what) const
{
    if (index < 0 || index >= m_positional.size())
        throw ZarnError(QStringLiteral("Es fehlt das Argument %1.").arg(what));
    return m_positional[index];
}

std::optional<QString> ZarnToolArgs::option(const QString& name) const
{
    // The first match wins when an option is repeated; options() is the getter that returns them
    // all.
    for (const auto& [key, value] : m_options)
        if (key == name)
            return value;
    return std::nullopt;
}

QStringList ZarnToolArgs::options(const QString& name) const
{
    QStringList values;
    for (const auto& [key, value] : m_options)
        if (key == name)
            values.append(value);
    return values;
}

QString ZarnToolArgs::requireOption(const QString& name) const
{
    const std::optional<QString> value = option(name);
    if (!value)
        throw ZarnError(QStringLiteral("Es fehlt die Option --%1.").arg(name));
    return *value;
}

std::optional<int> ZarnToolArgs::intOption(const QString& name) const
{
    const std::optional<QString> text = option(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // toInt reads base 10 and clears ok for text that is no whole number and for one that does not
    // fit an int, so "1.5" and "3000000000" both end in the error below.
    const int value = text->toInt(&ok);
    if (!ok)
        throw ZarnError(QStringLiteral("--%1 muss eine ganze Zahl sein: „%2“").arg(name, *text));
    return value;
}

int ZarnToolArgs::requireIntOption(const QString& name) const
{
    // Called only for its exception: once it returns, the option exists, so intOption either holds
    // a number or throws, and the dereference below never meets an empty optional.
    requireOption(name);
    return *intOption(name);
}

bool ZarnToolArgs::flag(const QString& name) const
{
    return m_flags.contains(name);
}

namespace ZarnTool {

nlohmann::ordered_json variantJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const QVariant& item : value.toList())
            list.push_back(variantJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        // QVariantMap iterates in key order and ordered_json keeps the order of insertion, so the
        // keys are written sorted.
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object[it.key().toStdString()] = variantJson(it.value());
        return object;
    }
    default:
        return ZarnJson::fromCell(value);
    }
}

void printJson(const nlohmann::ordered_json& value)
{
    const std::string text = ZarnJson::write(value, ZarnJson::Style::indented) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void printJsonLine(const nlohmann::ordered_json& value)
{
    const std::string text = ZarnJson::write(value) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output to a pipe is usually buffered in blocks; the flush lets a reader see each line while
    // the command is still running.
    std::fflush(stdout);
}

int fail(const QString& message)
{
    const QByteArray text = message.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
    return 1;
}

namespace {

QString usage(const QString& program, const QList<ZarnToolCommand>& commands)
{
    QString text = QStringLiteral("Aufruf: %1 <Befehl> [Argumente]\nBefehle:").arg(program);
    for (const ZarnToolCommand& command : commands)
        text += QStringLiteral("\n  %1\n      %2").arg(command.usage, command.summary);
    return text;
}

} // namespace

QString markdown(const QString& program, const QList<ZarnToolCommand>& commands)
{
    QString text = QStringLiteral("# %1\n\n").arg(program);
    text +=
        QStringLiteral("Written by `scripts/probe-readme` from the tool's own usage texts (`%1 --markdown`); a test "
                       "compares it with the tool, so change the usage texts, not this file.\n\n"
                       "Every command prints JSON on standard output and exits 0; a failure prints a German "
                       "message on standard error and exits 1. Started without arguments the tool lists the "
                       "commands.\n")
            .arg(program);
    for (const ZarnToolCommand& command : commands) {
        text += QStringLiteral("\n## %1\n\n%2\n\n").arg(command.name, command.summary);
        // One form of the command per line; the alternatives are joined by " | " in the usage.
        for (const QString& form : command.usage.split(QStringLiteral(" | ")))
            text += QStringLiteral("    %1\n").arg(form.trimmed());
    }
    return text;
}

int dispatch(const QString& program, const QList<ZarnToolCommand>& commands, const QStringList& arguments)
{
    if (arguments.isEmpty())
        return fail(usage(program, commands));
    // The whole list is compared, so "--markdown" followed by more words is looked up as a command
    // name instead.
    if (arguments == QStringList{QStringLiteral("--markdown")}) {
        const QByteArray text = markdown(program, commands).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    for (const ZarnToolCommand& command : commands) {
        if (command.name != arguments.first())
            continue;
        try {
            // Writing happens inside the try as well, so an exception while the JSON is turned
            // into text is reported like one from the command.
            printJson(command.run(arguments.mid(1)));
            return 0;
        } catch (...) {
            // As a screen tells it: the sentence here, the technical cause in the error log.
            const std::exception_ptr error = std::current_exception();
            const QString message = ZarnFailure::message(error);
            // The log gets an entry only when the cause says more than the message; only then is a
            // log opened, and only if none is current.
            if (const QString described = ErrorLog::cause(error); described != message) {
                if (!ErrorLog::current())
                    ErrorLog::initWindow(ZarnPlatform::dataDirectory());
                ErrorLog::info(described);
            }
            return fail(message);
        }
    }
    return fail(QStringLiteral("Unbekannter Befehl: %1\n").arg(arguments.first()) + usage(program, commands));
}

} // namespace ZarnTool
