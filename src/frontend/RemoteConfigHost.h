#pragma once
// Fetches and activates remote configuration, registers for push messages and keeps their
// token, and quits the app on the back key. One lives in the home scene; values it activates
// are read from the next visit of the home menu on (and across launches).
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "platform/backend/BackendResult.h"

namespace quillo::backend {
struct PushMessage;
}

namespace quillo::frontend {

class RemoteConfigHost : public qe::ComponentT<RemoteConfigHost> {
  public:
    static constexpr const char* kTypeName = "RemoteConfigHost";
    int crosspromoremote = 0;    // remote "CrosPromo", copied at 2.3 s
    std::string ActivitiesDesc;  // remote "ActivitiesDesc", copied at 2.3 s

    void describe(qe::Fields& f) override;
    void start() override;
    void update() override;
    void onDestroy() override;

    void CrossPromoo();
    void DisplayData();
    void FetchDataAsync();
    void FetchComplete(const backend::BackendResult<backend::Unit>& task);
    void OnTokenReceived(const std::string& token);
    void OnMessageReceived(const backend::PushMessage& message);

  private:
    qe::Routine setUp();
    int tokenHandler_ = 0, messageHandler_ = 0;
};

}  // namespace quillo::frontend
