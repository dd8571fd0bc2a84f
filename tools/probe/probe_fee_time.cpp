// Fees: the time tab, the time entry dialog and the invoice dialog's preview as the page shows
// them, with the page's store roads behind them.
#include "probe_clock.h"
#include "probe_fee.h"
#include "probe_theme.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/util/zarn_error.h"
#include "fees/fee_bill_dialog.h"
#include "fees/fee_page.h"
#include "fees/fee_time_view.h"
#include "support/fee_road_host.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

using ZarnJson::str;

// Loads one agreement by its id, trimmed first so that blanks around it do not matter. An unknown
// id throws, so callers get a plain value and need no check of their own.
FeeAgreement agreementOf(const QString& id)
{
    const std::optional<FeeAgreement> agreement = FeeRepository(ZarnDatabase::instance()).agreement(id.trimmed());
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    return *agreement;
}

// Qt aborts the process when a widget is made without a QApplication. The cast gives null both
// without any application object and with a bare QCoreApplication, so calling this before the
// first widget turns the abort into a readable error.
void needWindows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw ZarnError(QStringLiteral("Die Ansicht braucht eine Anwendung mit Fenstern."));
}

// Writes the picture only when --shot is given; without it the result gets no "shot" key at all.
// The key is set after the save succeeded, so its presence means the file was written.
void saveShot(const ZarnToolArgs& args, QWidget& widget, ordered_json& result)
{
    const std::optional<QString> shot = args.option(QStringLiteral("shot"));
    if (!shot)
        return;
    // Lets queued layout and update events run first, so the picture shows the widget in its final
    // state. The format is PNG whatever ending the path has.
    QCoreApplication::processEvents();
    if (!widget.grab().save(*shot, "PNG"))
        throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*shot));
    result["shot"] = str(*shot);
}

// Turns the messages collected by the scripted host into JSON, in the order they came. It starts
// from an explicit array so that a run without messages prints [] and not null.
ordered_json snacksOf(const FeeScriptedHost& host)
{
    ordered_json snacks = ordered_json::array();
    for (const auto& [text, error] : host.snacks)
        snacks.push_back({{"text", str(text)}, {"error", error}});
    return snacks;
}

// The option names the time tab probe accepts. The function reads project, agreement and shot
// through args; now and theme are listed for the helpers that receive the same parsed args.
const QStringList viewOptions{QStringLiteral("project"), QStringLiteral("agreement"), QStringLiteral("now"),
                              QStringLiteral("shot"), QStringLiteral("theme")};

} // namespace

// Builds the real page on the time tab, waits for its loads, and then reads the widgets back by
// object name, so the JSON tells what the page holds and not what the repository would return. The
// page is never shown here; grab renders it without that.
ordered_json probeFeeTimeView(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(arguments, viewOptions);
    needWindows();
    // Kept in a named variable on purpose: a temporary would be gone at the end of this line,
    // while this one is destroyed after the page, which is declared later.
    const auto clock = fixedClock(args);
    probeApplyThemeOption(args);
    FeePageSetup setup{
        probeFeeProject(args.requireOption(QStringLiteral("project")).trimmed()), FeePageState::timeTab, {}, {}};
    FeePage page(setup);
    page.resize(1000, 650);
    FeePageState& state = page.state();
    // The first load has two parts to wait for, loading and reloading. Reading the widgets earlier
    // would report a half-filled page, so a wait that does not end is an error.
    if (!feeSettle([&] { return !state.reloading() && !state.loading(); }))
        throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
    // Without --agreement the page keeps the choice it made itself, and that choice is what
    // "selected" reports. Selecting another one reloads, hence the second wait.
    if (const std::optional<QString> id = args.option(QStringLiteral("agreement"))) {
        state.select(id->trimmed());
        if (!feeSettle([&] { return !state.reloading(); }))
            throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
    }
    QCoreApplication::processEvents();
    ordered_json result;
    auto* choice = page.findChild<QComboBox*>(QStringLiteral("fee.time.agreement"));
    ordered_json choices = ordered_json::array();
    // The choice box may be absent, for instance when the page shows its empty text instead; the
    // loop then does not run and the list stays []. Each entry is reported by its tooltip, not by
    // the text in the box.
    for (int i = 0; choice && i < choice->count(); ++i)
        choices.push_back(str(choice->itemData(i, Qt::ToolTipRole).toString()));
    result["agreements"] = choices;
    // A box without a current item has index -1. That case and a missing box both give null, so a
    // reader can tell "nothing chosen" from an id.
    result["selected"] =
        choice && choice->currentIndex() >= 0 ? ordered_json(str(choice->currentData().toString())) : ordered_json();
    auto* summary = page.findChild<QLabel*>(QStringLiteral("fee.time.summary"));
    result["summary"] = summary ? ordered_json(str(summary->text())) : ordered_json();
    auto* empty = page.findChild<QLabel*>(QStringLiteral("fee.time.empty"));
    result["empty"] = empty ? ordered_json(str(empty->text())) : ordered_json();
    ordered_json rows = ordered_json::array();
    // The rows come from the list's model, so entries outside the visible part are included. A
    // billed entry is reported as not deletable.
    if (auto* list = page.findChild<FeeTimeList*>()) {
        for (int i = 0; i < list->listModel()->rowCount(); ++i) {
            const FeeTimeRow& row = list->listModel()->at(i);
            rows.push_back({{"title", str(row.title)}, {"subtitle", str(row.subtitle)}, {"deletable", !row.billed}});
        }
    }
    result["rows"] = rows;
    // Tests whether the button exists, not whether it is visible: on a page that was never shown
    // isVisible would be false for every child.
    result["addShown"] = page.findChild<QPushButton*>(QStringLiteral("fee.time.add")) != nullptr;
    auto* bill = page.findChild<QPushButton*>(QStringLiteral("fee.time.bill"));
    result["billEnabled"] = bill && bill->isEnabled();
    saveShot(args, page, result);
    return result;
}

// Fills the dialog the way a user would, reports the raw fields, accepts, and then stores the
// entry through the page state. The result therefore shows three stages: the typed text under
// "fields", the parsed values under "entry", and the row count in the database under "entries".
ordered_json probeFeeTimeDialog(const QStringList& arguments)
{
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("agreement"), QStringLiteral("hours"), QStringLiteral("km"), QStringLiteral("rate"),
                    QStringLiteral("person"), QStringLiteral("phase"), QStringLiteral("date"), QStringLiteral("note"),
                    QStringLiteral("now"), QStringLiteral("shot"), QStringLiteral("theme")});
    needWindows();
    const auto clock = fixedClock(args);
    probeApplyThemeOption(args);
    const FeeAgreement agreement = agreementOf(args.requireOption(QStringLiteral("agreement")));
    // Declared before the state that is given it, so it is destroyed after the state and can take
    // messages for as long as the state lives.
    FeeScriptedHost host;
    FeePageState state(probeFeeProject(agreement.projectId), host);
    if (!feeLoad(state))
        throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
    FeeTimeDialog dialog(agreement, state.userName(), ZarnClock::today());
    // The option name is also the end of the field's object name: --hours fills "fee.time.hours".
    // Fields without an option keep the dialog's own preset.
    for (const char* key : {"hours", "km", "rate", "person", "note"}) {
        if (const std::optional<QString> text = args.option(QString::fromLatin1(key)))
            dialog.findChild<QLineEdit*>(QStringLiteral("fee.time.") + QString::fromLatin1(key))->setText(*text);
    }
    if (const std::optional<QString> phase = args.option(QStringLiteral("phase"))) {
        auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fee.time.phase"));
        // Looks the phase up by the item's data, not by its label. findData gives -1 when the
        // agreement does not offer that phase, and setting -1 would silently clear the choice.
        const int index = box->findData(phase->trimmed());
        if (index < 0)
            throw ZarnError(QStringLiteral("Die Phase „%1“ ist im Honorar nicht gewählt.").arg(*phase));
        box->setCurrentIndex(index);
    }
    if (const std::optional<QString> date = args.option(QStringLiteral("date"))) {
        // Only the ISO form with a real calendar day passes; 2024-02-30 gives an invalid date and
        // is refused here.
        const QDate day = QDate::fromString(date->trimmed(), Qt::ISODate);
        if (!day.isValid())
            throw ZarnError(QStringLiteral("--date ist kein Datum: %1").arg(*date));
        dialog.findChild<QDateEdit*>(QStringLiteral("fee.time.date"))->setDate(day);
    }
    ordered_json result = {{"title", str(dialog.windowTitle())}};
    // Read before accept, so the typed text is reported even when the dialog does not yield an
    // entry.
    const FeeTimeInput input = dialog.input();
    result["fields"] = {{"date", str(input.workDate.toString(Qt::ISODate))},
                        {"person", str(input.person)},
                        {"phase", str(input.phaseCode)},
                        {"hours", str(input.hours)},
                        {"rate", str(input.rate)},
                        {"km", str(input.km)},
                        {"note", str(input.note)}};
    saveShot(args, dialog, result);
    dialog.accept();
    // Empty when the dialog gave no entry; then "stored" stays false, "entry" stays null and
    // nothing is sent to the store.
    const std::optional<FeeTimeEntry> entry = dialog.entry();
    result["stored"] = false;
    result["entry"] = nullptr;
    if (entry) {
        bool ended = false;
        // Connected before addTime, so the signal is caught even if it is sent during that call.
        QObject::connect(&state, &FeePageState::storeEnded, [&ended] { ended = true; });
        state.addTime(agreement.id, *entry);
        feeSettle([&] { return ended && !state.reloading(); });
        // Read again through a fresh repository and not from the page state, so the count is what
        // the database holds.
        const ZarnRows entries = FeeRepository(ZarnDatabase::instance()).timeEntries(agreement.id);
        result["stored"] = host.snacks.isEmpty();
        result["entry"] = {{"workDate", str(entry->workDate.toString(Qt::ISODate))},
                           {"person", str(entry->person)},
                           {"phase", str(entry->phaseCode)},
                           {"hours", entry->hours},
                           {"km", entry->km},
                           {"rate", entry->rate},
                           {"note", str(entry->note)}};
        result["entries"] = entries.size();
    }
    result["snacks"] = snacksOf(host);
    return result;
}

// Opens the invoice dialog, notes its presets, applies the given progress and the final button,
// and then reads the preview the dialog calculated. Nothing is accepted here, so no invoice is
// made from it.
ordered_json probeFeeBillPreview(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments,
                            {QStringLiteral("agreement"), QStringLiteral("progress"), QStringLiteral("now"),
                             QStringLiteral("shot"), QStringLiteral("theme")},
                            {QStringLiteral("final")});
    needWindows();
    const auto clock = fixedClock(args);
    probeApplyThemeOption(args);
    const FeeAgreement agreement = agreementOf(args.requireOption(QStringLiteral("agreement")));
    FeeRepository repository(ZarnDatabase::instance());
    FeeBillDialog dialog(agreement, repository.invoices(agreement.id), repository.invoices({}, agreement.projectId));
    // Taken before any field is changed. Each line edit of the dialog is treated as a progress
    // field, and the key is its object name without the prefix: "fee.progress.31" becomes "31".
    ordered_json presets = ordered_json::object();
    for (auto* field : dialog.findChildren<QLineEdit*>())
        presets[field->objectName().mid(QStringLiteral("fee.progress.").size()).toStdString()] = str(field->text());
    if (const std::optional<QString> given = args.option(QStringLiteral("progress"))) {
        const QJsonDocument document = QJsonDocument::fromJson(given->toUtf8());
        if (!document.isObject())
            throw ZarnError(QStringLiteral("--progress erwartet ein JSON-Objekt Phase → Prozent."));
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fee.progress.") + it.key());
            if (!field)
                throw ZarnError(QStringLiteral("Die Phase „%1“ ist im Honorar nicht gewählt.").arg(it.key()));
            // A string is typed in as it stands, which allows trying text that is no number; a
            // number such as 12.5 becomes "12.5".
            field->setText(it.value().isString() ? it.value().toString() : QString::number(it.value().toDouble()));
        }
    }
    // Pressed after the fields are filled, so it acts on the given progress and not on the
    // presets.
    if (args.flag(QStringLiteral("final")))
        dialog.findChild<QPushButton*>(QStringLiteral("fee.bill.final"))->click();
    const FeeBillPreview& preview = dialog.preview();
    ordered_json progress = ordered_json::object();
    ordered_json disabled = ordered_json::array();
    // The values come from the preview, so they are the percentages the dialog calculates with,
    // not the text in the fields. Phases whose field is locked are listed as well.
    for (auto it = preview.progress.cbegin(); it != preview.progress.cend(); ++it) {
        progress[it.key().toStdString()] = it.value();
        if (!dialog.findChild<QLineEdit*>(QStringLiteral("fee.progress.") + it.key())->isEnabled())
            disabled.push_back(str(it.key()));
    }
    ordered_json result = {{"title", str(dialog.windowTitle())},
                           {"presets", presets},
                           {"progress", progress},
                           {"fieldsDisabled", disabled},
                           {"earned", str(preview.earned.toText())},
                           {"billed", str(preview.billed.toText())},
                           {"net", str(preview.net.toText())},
                           {"gross", str(preview.gross.toText())},
                           {"lines", {str(preview.earnedLine), str(preview.billedLine), str(preview.netLine)}},
                           {"line", str(preview.netLine)},
                           {"enabled", dialog.findChild<QPushButton*>(QStringLiteral("fee.bill.ok"))->isEnabled()}};
    saveShot(args, dialog, result);
    return result;
}
