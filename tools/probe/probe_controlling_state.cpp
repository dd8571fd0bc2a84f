/*
 * Prepares a loaded controlling state for the probes to read. The constructor attaches the
 * scripted host, starts the state, waits for it, and only then applies the VAT rate and the gross
 * switch. A load that does not finish, a load error or an invalid rate throws, so callers never
 * hold a half-ready page.
 */
#include "probe_controlling_state.h"

#include "probe_values.h"

#include "core/ava/controlling_settings.h"
#include "core/util/zarn_error.h"
#include "support/worker_settle.h"

QString probeArgbText(quint32 color)
{
    // Pads to eight digits, so 0xff8000 becomes "0x00FF8000". Only the digits are upper-cased, not
    // the prefix.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

void probeSettleControlling(const ControllingPageState& state)
{
    if (!ZarnSettle::until([&] { return state.started() && !state.loading(); }))
        throw ZarnError(QStringLiteral("Das Controlling wurde nicht fertig geladen."));
}

ProbeControllingPage::ProbeControllingPage(const ZarnToolArgs& args)
{
    state = std::make_unique<ControllingPageState>(ControllingProject{
        probeTextOption(args, QStringLiteral("project"), QStringLiteral("die Projekt-ID")), QString(), QString()});
    state->setHost(&host);
    state->initialize();
    probeSettleControlling(*state);
    if (state->error())
        throw ZarnError(QStringLiteral("Controlling laden fehlgeschlagen: ") + *state->error());
    if (const std::optional<QString> vat = args.option(QStringLiteral("vat"))) {
        if (!ControllingSettings::parseVatField(*vat))
            throw ZarnError(QStringLiteral("--vat ist kein Satz zwischen 0 und 100: %1").arg(*vat));
        // editVat() gets its rate from the host, so the answer must be in place first.
        host.vat = *vat;
        state->editVat();
    }
    if (args.flag(QStringLiteral("gross")))
        state->setGross(true);
}
