#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The words of one subcommand's call: positional arguments, "--name value" options and flags.
class ZarnToolArgs {
public:
    // Throws ZarnError for an unknown option or an option without its value.
    static ZarnToolArgs parse(const QStringList& words, const QStringList& valueOptions = {},
                              const QStringList& flags = {});

    const QStringList& positional() const { return m_positional; }
    // Throws ZarnError naming what is missing ("<pdf>").
    QString positional(int index, const QString& what) const;
    std::optional<QString> option(const QString& name) const;
    // Every value of an option given more than once, in order.
    QStringList options(const QString& name) const;
    // Throws ZarnError when the option was not given.
    QString requireOption(const QString& name) const;
    // A whole-number option; throws ZarnError when its value is none.
    std::optional<int> intOption(const QString& name) const;
    int requireIntOption(const QString& name) const;
    bool flag(const QString& name) const;

private:
    QStringList m_positional;
    QList<std::pair<QString, QString>> m_options;
    QStringList m_flags;
};

// One subcommand: its name, its call as the usage shows it, and what it does. run returns the
// JSON printed on standard output, or throws ZarnError for the German message on standard error.
struct ZarnToolCommand {
    QString name;
    QString usage;
    QString summary;
    std::function<nlohmann::ordered_json(const QStringList& arguments)> run;
};

namespace ZarnTool {

// JSON with two-blank indent and a line end, on standard output.
void printJson(const nlohmann::ordered_json& value);
// Compact JSON on one line of standard output, for what a command reports while it runs.
void printJsonLine(const nlohmann::ordered_json& value);
// The message and a line end on standard error; returns the exit code 1.
int fail(const QString& message);
// A value of a row map as JSON: null, integers and reals apart, booleans, lists and maps nested,
// anything else as its text.
nlohmann::ordered_json variantJson(const QVariant& value);

// The reference of every command in Markdown, made of the same usage and summary texts the tool
// prints, so that a written copy of it can be checked against the tool.
QString markdown(const QString& program, const QList<ZarnToolCommand>& commands);

// Runs the command named by the first word of arguments: its JSON on standard output and exit 0;
// a ZarnError's message on standard error and exit 1; no or an unknown command prints the usage
// to standard error and exits 1. The single argument "--markdown" prints `markdown` instead.
int dispatch(const QString& program, const QList<ZarnToolCommand>& commands, const QStringList& arguments);

} // namespace ZarnTool
