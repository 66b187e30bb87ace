#include "kernel/Probe.h"

#include "engine/core/Settings.h"
#include "kernel/PrefKeys.h"
#include "platform/prefs/Prefs.h"
#include "platform/web/Web.h"

namespace quillo::kernel {

qe::Routine probe(qe::Component& owner, std::function<void()> onSuccess) {
    // The request's owner is the component, so a screen that unloads never writes the key.
    auto request = qe::Web::probe(qe::Settings::text("ProbeUrl"), owner.weak_from_this());
    qe::WebResult result = co_await request;
    qe::Prefs::setInt(pref::InternetControl, result.ok() ? 1 : 0);
    if (result.ok() && onSuccess) onSuccess();
}

}  // namespace quillo::kernel
