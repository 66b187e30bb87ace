/*
 * Decides whether backend calls can be made, from the BackendUrl setting and, outside the browser,
 * from whether libcurl starts.
 */
#include "platform/backend/Dependencies.h"

#ifndef __EMSCRIPTEN__
#include <curl/curl.h>
#endif

#include "engine/core/MainThread.h"
#include "engine/core/Settings.h"

namespace quillo::backend {

// The status is worked out during the call; just its delivery waits for the main thread. libcurl
// is initialised only once the address has passed.
qe::Async<DependencyStatus> checkAndFixDependenciesAsync() {
    qe::Async<DependencyStatus> result;
    std::string url = qe::Settings::text("BackendUrl");
    DependencyStatus status = DependencyStatus::Available;
    // Position 0 ties the match to the start, case-sensitively; an empty setting counts as not
    // configured.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        status = DependencyStatus::UnavailableNotConfigured;
#ifndef __EMSCRIPTEN__
    else if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        status = DependencyStatus::UnavailableOther;
#endif
    // Completes in step 3 like every other backend result.
    qe::MainThread::post([result, status] { result.resolve(status); });
    return result;
}

const char* statusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableNotConfigured:
            return "UnavailableNotConfigured";
        // Shares the final return, which also answers values outside the enum.
        case DependencyStatus::UnavailableOther:
            break;
    }
    return "UnavailableOther";
}

}  // namespace quillo::backend
