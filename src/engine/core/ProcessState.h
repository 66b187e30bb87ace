#pragma once
// Process-wide state in one place. The engine's registries, the scene, time and input, the
// service clients and the game's class-wide statics are static classes or singletons; each
// module that keeps such state registers here how to put it back as it was at program start,
// and resetAll() does all of it in stage order. Tests call it between cases; the running game
// never does, so the game's class-wide statics keep their process lifetime.
//
//   // in the module's .cpp, at namespace scope:
//   const bool kReset = qe::ProcessState::onReset(qe::ResetStage::Registries, "templates",
//                                                  [] { Templates::clear(); });
#include <functional>
#include <string>
#include <vector>

namespace qe {

// What holds on to what decides the order: background work stops before the scene that waits
// for it goes, the scene goes before the services and registries its objects use.
enum class ResetStage {
    CancelWork,   // requests and calls not yet done are dropped
    AwaitWork,    // background threads finish what they are in the middle of
    Scenes,       // the loaded scene, routines, delayed calls, time, input, UI focus
    Services,     // backend clients, games service, credential and preference stores, audio
    GameStatics,  // the game's class-wide statics, back to their program-start values
    Registries,   // scenes and templates registered, settings, texts, layers, log, random
};

class ProcessState {
  public:
    // Registers a reset; returns true so it can initialise a namespace-scope constant.
    static bool onReset(ResetStage stage, std::string name, std::function<void()> reset);
    // Runs every registered reset, stage by stage, in registration order within a stage.
    static void resetAll();
    // "stage/name" of every registered reset, in the order resetAll runs them.
    static std::vector<std::string> registered();
};

}  // namespace qe
