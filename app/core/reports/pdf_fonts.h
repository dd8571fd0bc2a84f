#pragma once

#include "core/util/zarn_task.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// One face of a PDF font set: a font registered with Qt from its bytes, known by the family,
// weight and slant the file itself declares (a set's bold face may well be a regular file).
struct PdfFace {
    // What the set calls the face ("Inter-SemiBold", "Helvetica-Oblique").
    QString name;
    QString family;
    int weight = QFont::Normal;
    bool italic = false;
    // False for the stand-ins of the standard Type 1 fonts: their texts go through the
    // Latin-1 fallback.
    bool unicode = true;

    // The face at size points on a 72 dpi device, ready for a PDF: no shaping, since Qt's
    // writer loses the text of contextual glyphs ("1:100", "M-0007"); kerning stays.
    QFont font(double size) const;

    bool operator==(const PdfFace&) const = default;
};

// One font family ready for a document.
struct PdfFontSet {
    PdfFace regular;
    PdfFace bold;
    PdfFace italic;
    PdfFace boldItalic;
    std::optional<PdfFace> semiBold;
    bool unicode = true;

    bool operator==(const PdfFontSet&) const = default;
};

// Chooses and loads the faces of generated PDFs: TrueType sets from the assets (Inter) or the
// Windows fonts folder, else the built-in set that stands in for Helvetica, Times or Courier.
// Sets are cached for the life of the process; every call is thread-safe.
class PdfFonts {
public:
    // The font keys of the print layout and their families, in table order.
    static const QList<std::pair<QString, QString>>& keyTable();
    // The supported families, in order.
    static const QStringList& families();

    // The supported family a typed or stored font name stands for; never fails.
    static QString normalize(const QString& name);
    // The set of the family; never fails: without TrueType faces the built-in set comes back.
    // assets allows the Inter faces of the application. Reads files only on the first call
    // for a family and flag; blocks while it reads, so the UI thread uses familyLater.
    static PdfFontSet family(const QString& name, bool assets = true);
    // family on the task runner, the set delivered to done on the receiver's thread.
    static ZarnTask::Handle familyLater(QObject* receiver, const QString& name, bool assets,
                                        std::function<void(const PdfFontSet&)> done);
    // The Type 1 set that stands in for the family (not cached).
    static PdfFontSet builtIn(const QString& name);
    // builtIn with its texts drawn as they are: the embedded URW faces hold "–", "€" and the
    // umlauts, so no Latin-1 fallback is needed.
    static PdfFontSet builtInAsIs(const QString& name);
    // The text with typographic characters replaced by Latin-1 look-alikes and every other
    // character above U+00FF as "?".
    static QString latin(const QString& text);
    // The Windows fonts folder: WINDIR's "Fonts" when WINDIR is set, else "C:/Windows/Fonts";
    // fixed at its first use.
    static QString fontDirectory();
    // Tests only: forgets the sets read so far, so the next family call reads its files again.
    static void forgetSetsForTests();

private:
    // A face read from the fonts folder; off Windows without WINDIR, from the Debian face that
    // is metric-compatible with the Windows file.
    static std::optional<PdfFace> fontFile(const QString& fileName);
};
