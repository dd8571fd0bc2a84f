#pragma once

#include "costs/ava_page_host.h"

#include <nlohmann/json.hpp>

class AvaPageState;
class ZarnToolArgs;

// The AVA page's host as a script: every question is confirmed with --yes, else cancelled; the
// dialogs (title, text), snack messages and opened files are kept for the output.
class ScriptedProbeAvaHost : public AvaPageHost {
public:
    explicit ScriptedProbeAvaHost(bool confirmAll);

    // The answer of a file choice (none: cancelled).
    std::optional<QString> file;

    void snack(const QString& text) override;
    void ask(const AvaQuestion& question, std::function<void(bool)> answer) override;
    void chooseFile(const QString& title, const QStringList& extensions,
                    std::function<void(std::optional<QString>)> chosen) override;
    void openFile(const QString& path) override;
    // Confirmed: the first row the search finds in the system.
    void pickMasterCostItem(const QString& system, const QString& initialSearch,
                            std::function<void(std::optional<ZarnRow>)> picked) override;

    // {"dialogs": […], "snacks": […], "opened": […]}
    nlohmann::ordered_json json() const;

private:
    bool m_confirm;
    nlohmann::ordered_json m_dialogs = nlohmann::ordered_json::array();
    nlohmann::ordered_json m_snacks = nlohmann::ordered_json::array();
    nlohmann::ordered_json m_opened = nlohmann::ordered_json::array();
};

// The page state as the flow commands print it.
nlohmann::ordered_json probeAvaStateJson(const AvaPageState& state);
// "seed ava": the AVA material of the project, its ids and codes.
nlohmann::ordered_json probeSeedAva(const QString& projectId, const ZarnToolArgs& args);
// "library fixture|install|import": the book archives of our own, the installation of the
// standard books from an assets folder, a file read in as the libraries stage reads it.
nlohmann::ordered_json probeLibraryStage(const QString& verb, const ZarnToolArgs& args);
// "offer new|price|discount --project …": the offers stage's flows on a scripted host that answers
// the bidder dialog with --bidder and the number dialogs with --text.
nlohmann::ordered_json probeOfferStage(const QString& verb, const ZarnToolArgs& args);
