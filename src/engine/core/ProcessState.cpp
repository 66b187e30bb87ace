/*
 * Collects named reset callbacks and runs them sorted by stage. Registration merely appends; the
 * order is worked out afresh for each run or listing.
 */
#include "engine/core/ProcessState.h"

#include <algorithm>
#include <exception>

#include "engine/core/Log.h"

namespace qe {
namespace {

struct Entry {
    ResetStage stage;
    std::string name;
    std::function<void()> reset;
};

// A function-local static exists from its first use, so modules can register during static
// initialisation, whatever order their files are initialised in.
std::vector<Entry>& entries() {
    static std::vector<Entry> v;
    return v;
}

const char* stageName(ResetStage s) {
    switch (s) {
        case ResetStage::CancelWork:
            return "cancel-work";
        case ResetStage::AwaitWork:
            return "await-work";
        case ResetStage::Scenes:
            return "scenes";
        case ResetStage::Services:
            return "services";
        case ResetStage::GameStatics:
            return "game-statics";
        case ResetStage::Registries:
            return "registries";
    }
    return "?";
}

// The pointers lead into the list itself, so a reset must not register another one: growth could
// move the entries.
std::vector<const Entry*> ordered() {
    std::vector<const Entry*> out;
    for (auto& e : entries()) out.push_back(&e);
    // Stages compare by their order in the enum, and the stable sort keeps registration order
    // within one.
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry* a, const Entry* b) { return a->stage < b->stage; });
    return out;
}

}  // namespace

bool ProcessState::onReset(ResetStage stage, std::string name, std::function<void()> reset) {
    entries().push_back({stage, std::move(name), std::move(reset)});
    return true;
}

void ProcessState::resetAll() {
    for (const Entry* e : ordered()) {
        try {
            // A std::exception from one reset is logged with its name, and the remaining resets
            // still run.
            e->reset();
        } catch (const std::exception& ex) {
            Log::error("reset of " + e->name + " failed: " + ex.what());
        }
    }
}

std::vector<std::string> ProcessState::registered() {
    std::vector<std::string> out;
    for (const Entry* e : ordered())
        out.push_back(std::string(stageName(e->stage)) + "/" + e->name);
    return out;
}

}  // namespace qe
