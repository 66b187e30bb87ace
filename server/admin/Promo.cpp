// The operator's cross-promotion campaign.
#include "server/core/Promo.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "server/admin/Command.h"
#include "server/admin/Print.h"
#include "server/store/Store.h"

namespace quillo::server {

namespace {

using Args = std::vector<std::string>;

// Checks run from cheap to costly: the labels, then opening the file, then the picture. The store
// is written only once all have passed, so a failure keeps the campaign that was there. Refused
// content exits with 2, an unreadable file with 1.
int promoSet(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    const std::string &name = a[0], &link = a[1], &file = a[2];
    std::string why = promo::labelProblem(name, link);
    if (!why.empty()) {
        err << why << "\n";
        return 2;
    }
    // Binary mode keeps the picture's bytes unchanged on platforms that translate line ends.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << "cannot read " << admin::printable(file) << "\n";
        return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // why is empty here and is passed on for campaign() to fill; it is printed only when no
    // campaign comes back.
    auto p = promo::campaign(name, link, bytes.str(), int64_t(std::time(nullptr)), why);
    if (!p) {
        err << why << "\n";
        return 2;
    }
    store.setCampaign(*p);
    // The version is read back from the store, as p was built before it was stored.
    out << "campaign " << admin::printable(name) << " (version " << store.campaign()->version
        << ")\n";
    return 0;
}

// Describes the picture by type and size only and never writes its bytes to the terminal. Having
// no campaign is a normal answer with exit code 0.
int promoShow(Store& store, const Args&, std::ostream& out, std::ostream&) {
    auto p = store.campaign();
    if (!p) {
        out << "no campaign\n";
        return 0;
    }
    out << "name: " << admin::printable(p->name) << "\nlink: " << admin::printable(p->link)
        << "\npicture: " << p->imageType << ", " << p->image.size()
        << " bytes\nversion: " << p->version << "\nupdated: " << admin::isoTime(p->updatedAt)
        << "\n";
    return 0;
}

int promoClear(Store& store, const Args&, std::ostream& out, std::ostream&) {
    out << (store.clearCampaign() ? "campaign removed\n" : "no campaign\n");
    return 0;
}

const AdminCommand kCommands[] = {
    {"promo set", "NAME LINK PICTURE", "sets the campaign: its name, link and PNG or JPEG picture",
     3, 3, promoSet},
    {"promo show", "", "the current campaign", 0, 0, promoShow},
    {"promo clear", "", "removes the campaign: the game shows none", 0, 0, promoClear},
};

}  // namespace

std::span<const AdminCommand> admin::promoCommands() {
    return kCommands;
}

}  // namespace quillo::server
