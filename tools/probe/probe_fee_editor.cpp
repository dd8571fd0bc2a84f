// Fees: the agreement editor as the fee page opens it, driven as a user would and read back.
#include "probe_clock.h"
#include "probe_fee.h"
#include "probe_project_check.h"
#include "probe_rows.h"
#include "probe_theme.h"
#include "zarn_tool.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/domain/project_standard_profile.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/util/zarn_error.h"
#include "fees/fee_agreement_editor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace {

using ZarnJson::str;

// These object names link the probe to the dialog: fields, phases and totals are read through
// them, and the buttons for saving, deleting and the controlling figures are found through them. A
// field renamed in the dialog drops out of the result without an error.
const QString namePrefix = QStringLiteral("fee.edit.");

// Runs the database worker's answers until `done` holds (or a generous number of rounds passed).
template <class Done> void settle(Done done)
{
    // The condition is tested before each round, so one that already holds costs nothing. Running
    // out of rounds is not reported: the caller goes on with whatever has arrived by then.
    for (int round = 0; round < 1000 && !done(); ++round) {
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
    }
}

// An unknown code throws instead of giving an empty result, so in the caller an empty agreement
// can only mean that --agreement was not given. The comparison is exact, including case.
std::optional<FeeAgreement> agreementByCode(FeeRepository& repository, const QString& projectId, const QString& code)
{
    for (const FeeAgreement& agreement : repository.agreements(projectId))
        if (agreement.code == code)
            return agreement;
    throw ZarnError(QStringLiteral("Das Projekt hat kein Honorar mit der Nummer „%1“.").arg(code));
}

FeeMethod methodNamed(const QString& name)
{
    // A name counts only if the method parsed from it carries that same name again. This catches
    // text that the parser would map to some other method.
    const FeeMethod method = FeeMethodLabel::parse(name.trimmed());
    if (FeeMethodLabel::name(method) != name.trimmed())
        throw ZarnError(QStringLiteral("Unbekannte Methode „%1“: costSia, costPercent, time oder lump.").arg(name));
    return method;
}

ordered_json shownState(const FeeAgreementEditor& editor)
{
    ordered_json fields = ordered_json::object();
    // isVisibleTo asks whether the field would show if the dialog itself were shown, so fields
    // hidden by the chosen method are left out even while the window is not on screen.
    for (const QLineEdit* line : editor.findChildren<QLineEdit*>())
        if (line->objectName().startsWith(namePrefix) && line->isVisibleTo(&editor))
            fields[line->objectName().toStdString()] = str(line->text());
    // This reports the caption of the checked segment, not the method's name as --method takes it.
    // With no segment checked the key is absent.
    for (const QAbstractButton* segment : editor.findChildren<QAbstractButton*>())
        if (segment->objectName().startsWith(namePrefix + QStringLiteral("method.")) && segment->isChecked())
            fields["fee.edit.method"] = str(segment->text());
    if (const auto* validity = editor.findChild<QPushButton*>(namePrefix + QStringLiteral("validUntil")))
        fields["fee.edit.validUntil"] = str(validity->text());

    // A missing or hidden label gives no value, which keeps it apart from a visible label with
    // empty text.
    const auto label = [&editor](const QString& name) {
        const auto* shown = editor.findChild<QLabel*>(namePrefix + name);
        return shown && shown->isVisibleTo(&editor) ? std::optional<QString>(shown->text()) : std::nullopt;
    };
    ordered_json phases = ordered_json::array();
    // The time method has an hours field per phase and the others a share field; both the widget
    // looked up and the key in the result follow this choice.
    const bool hours = editor.state().method() == FeeMethod::time;
    for (const FeePhase& phase : editor.state().phases()) {
        const auto* check = editor.findChild<QCheckBox*>(namePrefix + QStringLiteral("phase.") + phase.code);
        const auto* field = editor.findChild<QLineEdit*>(
            namePrefix + (hours ? QStringLiteral("hours.") : QStringLiteral("share.")) + phase.code);
        // The phases come from the editor's state, the texts from its widgets. A phase without an
        // input field gets null there, while a hidden effort or amount becomes an empty text.
        phases.push_back({{"code", str(phase.code)},
                          {"name", str(phase.name)},
                          {"ticked", check && check->isChecked()},
                          {hours ? "hours" : "share", field ? ordered_json(str(field->text())) : ordered_json()},
                          {"effort", str(label(QStringLiteral("effort.") + phase.code).value_or(QString()))},
                          {"amount", str(label(QStringLiteral("amount.") + phase.code).value_or(QString()))}});
    }
    // Totals carry no names, only this fixed order, and lines not shown are skipped. With hours
    // and fee visible but no discount, the expenses move up to third place.
    ordered_json totals = ordered_json::array();
    for (const char* line : {"hours", "fee", "discount", "expenses", "net", "gross"})
        if (const std::optional<QString> text = label(QLatin1String(line)))
            totals.push_back(str(*text));
    const std::optional<QString> sia = label(QStringLiteral("siaLine"));
    return {{"title", str(editor.windowTitle())},
            {"fields", fields},
            {"phases", phases},
            {"totals", totals},
            {"siaLine", sia ? ordered_json(str(*sia)) : ordered_json()}};
}

} // namespace

// The options take effect in a fixed order, whatever their order on the command line: method,
// preset, tick, untick, set, client, controlling. Then the dialog is read, and only after that
// saved or deleted.
ordered_json probeFeeEditor(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments,
        {QStringLiteral("project"), QStringLiteral("agreement"), QStringLiteral("country"), QStringLiteral("now"),
         QStringLiteral("set"), QStringLiteral("method"), QStringLiteral("preset"), QStringLiteral("tick"),
         QStringLiteral("untick"), QStringLiteral("client"), QStringLiteral("shot"), QStringLiteral("theme")},
        {QStringLiteral("from-controlling"), QStringLiteral("save"), QStringLiteral("delete")});
    // Widgets cannot be created under a plain QCoreApplication, so this is checked before the
    // dialog is built.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw ZarnError(QStringLiteral("Der Dialog braucht eine Anwendung mit Fenstern."));
    if (args.flag(QStringLiteral("save")) && args.flag(QStringLiteral("delete")))
        throw ZarnError(QStringLiteral("--save und --delete schließen einander aus."));
    const QString projectId = args.requireOption(QStringLiteral("project")).trimmed();
    const ZarnRow project = storedProjectRow(projectId);
    const auto clock = fixedClock(args);
    probeApplyThemeOption(args);

    FeeRepository repository(ZarnDatabase::instance());
    std::optional<FeeAgreement> agreement;
    if (const std::optional<QString> code = args.option(QStringLiteral("agreement")))
        agreement = agreementByCode(repository, projectId, code->trimmed());
    if (args.flag(QStringLiteral("delete")) && !agreement)
        throw ZarnError(QStringLiteral("--delete braucht --agreement <Nummer>."));

    // The page's reload is replaced by this flag, so the result tells whether the editor asked for
    // one.
    bool reloaded = false;
    FeePageEdit page;
    page.projectId = projectId;
    page.currency = UnifiedCore::ProjectStandardProfile::currencyOf(project.text(QStringLiteral("currency")),
                                                                    project.text(QStringLiteral("country_profile")));
    // --country replaces only the country profile. The currency above still follows the stored
    // project row, so a different country here does not change it.
    page.countryProfile =
        args.option(QStringLiteral("country")).value_or(project.text(QStringLiteral("country_profile")));
    page.companyCountry = CompanyProfileRepository().load().country;
    page.reload = [&reloaded] { reloaded = true; };

    // The guarded pointer turns null if the dialog is destroyed while events run, which the code
    // after the save or deletion checks before touching it.
    QPointer<FeeAgreementEditor> editor = page.edit(repository, agreement);
    ordered_json messages = ordered_json::array();
    QObject::connect(editor->snackBar(), &ZarnSnackBar::shown, editor,
                     [&messages](const QString& text) { messages.push_back(str(text)); });
    // Empty means still open. A plain number could not show that, because a rejected dialog
    // finishes with 0.
    std::optional<int> closed;
    QObject::connect(editor, &QDialog::finished, editor, [&closed](int result) { closed = result; });
    QString savedId;
    QObject::connect(editor, &FeeAgreementEditor::saved, editor, [&savedId](const QString& id) { savedId = id; });
    // A counter serves several waits: each later step remembers the value before its click and
    // waits for a higher one.
    int answers = 0;
    QObject::connect(editor, &FeeAgreementEditor::settled, editor, [&answers] { ++answers; });
    // Without this wait, the answer to the opening query could be mistaken for the reply to a
    // later click.
    settle([&] { return answers >= 1; }); // the client companies

    if (const std::optional<QString> method = args.option(QStringLiteral("method")))
        editor->chooseMethod(methodNamed(*method));
    // The preset comes before the single ticks, so --tick and --untick can refine it.
    if (const std::optional<QString> preset = args.option(QStringLiteral("preset"))) {
        if (*preset != QLatin1String("site") && *preset != QLatin1String("all"))
            throw ZarnError(QStringLiteral("--preset erwartet „site“ oder „all“, nicht „%1“.").arg(*preset));
        editor->applyPreset(*preset == QLatin1String("site") ? FeePhasePreset::siteManagement
                                                             : FeePhasePreset::allPhases);
    }
    for (const QString& code : args.options(QStringLiteral("tick")))
        if (!editor->tick(code.trimmed(), true))
            throw ZarnError(QStringLiteral("Es gibt keine Phase „%1“.").arg(code));
    // Unticking comes last, so a phase named in both options ends up unticked.
    for (const QString& code : args.options(QStringLiteral("untick")))
        if (!editor->tick(code.trimmed(), false))
            throw ZarnError(QStringLiteral("Es gibt keine Phase „%1“.").arg(code));
    for (const QString& setting : args.options(QStringLiteral("set"))) {
        // Only the first equals sign separates: "a=b=c" types "b=c" into field a, and "a=" types
        // an empty text. A setting that starts with the sign has no field name and is refused. The
        // text itself is not trimmed.
        const qsizetype equals = setting.indexOf(u'=');
        if (equals <= 0)
            throw ZarnError(QStringLiteral("--set erwartet <Feld>=<Text>, nicht „%1“.").arg(setting));
        if (!editor->typeInto(setting.left(equals).trimmed(), setting.mid(equals + 1)))
            throw ZarnError(QStringLiteral("Das Feld „fee.edit.%1“ ist nicht zu sehen.").arg(setting.left(equals)));
    }
    if (const std::optional<QString> client = args.option(QStringLiteral("client")))
        if (!editor->pickClient(*client))
            throw ZarnError(QStringLiteral("„%1“ ist kein Bauherr des Projekts.").arg(*client));
    if (args.flag(QStringLiteral("from-controlling"))) {
        // The count is taken before the click, because an answer given during the click would
        // otherwise be missed.
        const int before = answers;
        editor->findChild<QPushButton*>(namePrefix + QStringLiteral("fromControlling"))->click();
        settle([&] { return answers > before; });
    }
    QCoreApplication::processEvents();
    // The fields are read before any save or deletion, since either may close and destroy the
    // dialog. They therefore show what was submitted, not what followed.
    ordered_json result = shownState(*editor);
    // The dialog as drawn now, and again after a save or deletion that left it open.
    QPixmap picture = editor->grab();
    result["saved"] = nullptr;
    if (args.flag(QStringLiteral("save")) || args.flag(QStringLiteral("delete"))) {
        const int before = answers;
        const bool saving = args.flag(QStringLiteral("save"));
        editor->findChild<QPushButton*>(namePrefix + (saving ? QStringLiteral("save") : QStringLiteral("delete")))
            ->click();
        // Success may close the dialog, while a refusal may leave it open with an answer; either
        // one ends the wait.
        settle([&] { return closed.has_value() || answers > before; });
        if (!savedId.isEmpty()) {
            // The saved agreement is read from the table rather than from the dialog, so the
            // result shows what was really stored.
            const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
                QStringLiteral("SELECT * FROM fee_agreements WHERE id = ?"), {savedId});
            result["saved"] = rows.isEmpty() ? ordered_json() : ProbeRows::rowsJson(rows).front();
        }
        // The key exists only for --delete. A dialog still open has no result and compares
        // unequal, which gives false.
        if (!saving)
            result["deleted"] = closed == QDialog::Accepted;
    }
    // A dialog that has closed keeps the picture taken before the click.
    if (editor && editor->isVisible()) {
        QCoreApplication::processEvents();
        picture = editor->grab();
    }
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot"))) {
        if (!picture.save(*shot, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*shot));
        result["shot"] = str(*shot);
    }
    result["messages"] = messages;
    result["closed"] = closed ? ordered_json(*closed == QDialog::Accepted ? "accepted" : "rejected") : ordered_json();
    result["reloaded"] = reloaded;
    // Deleting the dialog here, while the locals captured by its signal handlers still exist,
    // means no later signal can reach them.
    if (editor)
        delete editor.data();
    return result;
}
