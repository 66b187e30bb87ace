/*
 * Checks and stores the one cross-promotion campaign, and offers the admin commands that set, show
 * and remove it. promoSet() runs each check before it touches the store, so a refused command
 * leaves the current campaign in place. The commands write to the streams they are given and
 * return an exit status.
 */
#include "server/Promo.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "server/Store.h"
#include "server/Text.h"

namespace quillo::server::promo {

std::string imageType(std::string_view b) {
    // The explicit lengths make this a comparison of bytes. Only the signature is looked at; the
    // rest of the picture is not decoded.
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "image/png";
    if (b.size() >= 3 && b.substr(0, 3) == std::string_view("\xff\xd8\xff", 3)) return "image/jpeg";
    return {};
}

bool validLink(std::string_view link) {
    if (link.size() > 2048 || !validUtf8(link)) return false;
    // Spaces, control characters and DEL are refused. The cast matters where char is signed, since
    // bytes of non-ASCII text would otherwise be negative and count as control characters.
    for (char c : link)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    for (std::string_view scheme : {"https://", "http://"})
        if (link.size() > scheme.size() && link.substr(0, scheme.size()) == scheme) return true;
    return false;
}

namespace {

using Args = std::vector<std::string>;

int promoSet(Store& store, const Args& a, std::ostream& out, std::ostream& err) {
    // Needs three arguments, in the order NAME LINK PICTURE of its row in kCommands.
    const std::string &name = a[0], &link = a[1], &file = a[2];
    if (name.empty() || name.size() > 128 || !validUtf8(name)) {
        err << "the name is 1 to 128 bytes of UTF-8\n";
        return 2;
    }
    if (!validLink(link)) {
        err << "the link is an http or https address\n";
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        err << "cannot read " << admin::printable(file) << "\n";
        return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    PromoCampaign p;
    p.image = bytes.str();
    // The type comes from the contents, so the file's extension does not matter and an empty file
    // is refused here.
    p.imageType = imageType(p.image);
    if (p.imageType.empty()) {
        err << "the picture must be a PNG or JPEG file\n";
        return 2;
    }
    // The limit is 2 << 20 = 2097152 bytes, and a picture of exactly that size passes.
    if (p.image.size() > kMaxImageBytes) {
        err << "the picture is larger than 2 MB\n";
        return 2;
    }
    p.name = name;
    p.link = link;
    p.updatedAt = int64_t(std::time(nullptr));
    store.setCampaign(p);
    // The version is read back from the store because p was handed over without one being set.
    out << "campaign " << admin::printable(name) << " (version " << store.campaign()->version
        << ")\n";
    return 0;
}

int promoShow(Store& store, const Args&, std::ostream& out, std::ostream&) {
    auto p = store.campaign();
    // Having no campaign is a normal answer, so the status is 0.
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

std::span<const AdminCommand> adminCommands() {
    return kCommands;
}

}  // namespace quillo::server::promo
