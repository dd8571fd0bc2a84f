#pragma once

#include "costs/controlling/controlling_page_state.h"
#include "support/controlling_host_script.h"
#include "zarn_tool.h"

#include <QString>
#include <memory>

// What the controlling verbs share.

// A colour as "0xAARRGGBB".
QString probeArgbText(quint32 color);

// Waits until the state has started and finished loading; a state that does not refuses.
void probeSettleControlling(const ControllingPageState& state);

// A started page state of --project with the amount basis of --vat and --gross; a failed load
// refuses with its message.
struct ProbeControllingPage {
    ControllingHostScript host;
    std::unique_ptr<ControllingPageState> state;

    explicit ProbeControllingPage(const ZarnToolArgs& args);
};
