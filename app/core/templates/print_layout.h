#pragma once

#include "core/format/zarn_json.h"
#include "core/templates/template_store.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The print settings of one report kind.
struct PrintReportSettings {
    // A paper format name of printFormats; empty (or any other name) keeps the builder's own.
    QString format;
    // Texts with paragraphs separated by blank lines.
    QString intro;
    QString closing;
    bool showSignature = true;

    // Texts in their text form, empty when missing; signatures are off only for a JSON false.
    static PrintReportSettings fromJson(const ordered_json& json);
    // Only what differs from the defaults: the non-empty texts, "unterschrift" false when off.
    ordered_json toJson() const;
    // A text counts when it is not empty (blanks too), signatures when they are off.
    bool isCustomised() const;
    // A copy changed by `change`.
    template <class Change> PrintReportSettings copyWith(Change change) const
    {
        PrintReportSettings copy = *this;
        change(copy);
        return copy;
    }

    bool operator==(const PrintReportSettings&) const = default;
};

// Report key to its settings, in the order they were read.
using PrintReportMap = QList<std::pair<QString, PrintReportSettings>>;

// The look shared by every PDF report ("Druckbild"). A default-constructed layout is the
// built-in default.
struct PrintLayout {
    // ARGB with the alpha byte always FF.
    QRgb primary = 0xFF102A43;
    QRgb accent = 0xFF2E9D59;
    // A key of printFonts.
    QString font = QStringLiteral("inter");
    // Points.
    double baseSize = 9;
    double logoHeight = 32;
    bool logoRight = false;
    bool headerLine = true;
    bool headerCompany = true;
    bool footerCompany = true;
    bool footerZarn = true;
    bool pageNumbers = true;
    // Millimetres.
    double marginTop = 10;
    double marginBottom = 10.5;
    double marginLeft = 12.7;
    double marginRight = 12.7;
    PrintReportMap reports;

    // The report's settings, or the default settings when the layout has none for the key.
    PrintReportSettings report(const QString& key) const;
    // A copy that keeps the settings under the key when they are customised (a known key keeps
    // its place, a new one goes to the end) and drops the key when they are not.
    PrintLayout withReport(const QString& key, const PrintReportSettings& settings) const;
    // A copy changed by `change`; no checks.
    template <class Change> PrintLayout copyWith(Change change) const
    {
        PrintLayout copy = *this;
        change(copy);
        return copy;
    }
    // The object of "Druckbild.json", members in the file's order.
    ordered_json toJson() const;

    // The object read member by member over the fallback: a missing or invalid member keeps
    // the fallback's value, numbers are clamped to their bounds, report entries replace the
    // fallback's entry of the same key.
    static PrintLayout fromJson(const ordered_json& json, const PrintLayout& fallback);
    // The text trimmed, its first "#" removed; exactly six hex digits give the opaque colour.
    static std::optional<QRgb> parseHex(const QString& text);
    // "#" and the low 24 bits as six upper-case hex digits.
    static QString hex(QRgb colour);

    bool operator==(const PrintLayout&) const = default;
};

struct PrintFormat {
    QString name;
    QString label;
};

struct PrintFont {
    QString key;
    QString label;
};

struct PrintReport {
    QString key;
    QString label;
    QString defaultFormat;
};

// The paper formats the report kit understands, in the editor's order.
const QList<PrintFormat>& printFormats();
// The valid font keys with the editor's labels, in order.
const QList<PrintFont>& printFonts();
// The report kinds, in order.
const QList<PrintReport>& printReports();

// Reads and writes "Druckbild.json" in the standard folder and the firm's folder of a template
// store. Plain synchronous file work; callers on the UI thread run it on a worker.
class PrintLayoutStore {
public:
    explicit PrintLayoutStore(TemplateStore store);

    static inline const QString fileName = QStringLiteral("Druckbild.json");

    // The firm's file, or the standard file for a blank firm name.
    QString file(const QString& company = {}) const;
    // The standard file over the built-in default, then the firm's file over that; a missing
    // or broken file counts as absent. Never throws for files; nothing is cached.
    PrintLayout load(const QString& company = {}) const;
    // False for a blank name without looking at the disk; else whether the firm's file exists.
    bool hasCompanyVersion(const QString& company) const;
    // The layout as the firm's file (the standard file for a blank name), folders created and
    // the whole file replaced in one step; throws ZarnError when it cannot be written.
    void save(const PrintLayout& layout, const QString& company = {}) const;
    // Deletes the firm's file (the standard file for a blank name) when it exists; throws
    // ZarnError when it cannot be deleted.
    void reset(const QString& company = {}) const;

private:
    // The file's JSON object, or nothing when it is missing, unreadable, no UTF-8, no JSON or
    // no object.
    static std::optional<ordered_json> read(const QString& path);

    TemplateStore m_store;
};
