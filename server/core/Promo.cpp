/*
 * Judges a campaign's name, link and picture and builds the record from them. campaign checks the
 * labels, then the picture's type, then its size, and the first failure ends it with the reason in
 * why.
 */
#include "server/core/Promo.h"

#include "server/util/Text.h"
#include "server/util/Url.h"

namespace quillo::server::promo {

// Looks at the signature alone; nothing after those bytes is decoded.
std::string imageType(std::string_view b) {
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "image/png";
    if (b.size() >= 3 && b.substr(0, 3) == std::string_view("\xff\xd8\xff", 3)) return "image/jpeg";
    return {};
}

bool validLink(std::string_view link) {
    return webAddress(link, 2048);
}

std::string labelProblem(const std::string& name, const std::string& link) {
    if (name.empty() || name.size() > 128 || !validUtf8(name))
        return "the name is 1 to 128 bytes of UTF-8";
    if (!validLink(link)) return "the link is an http or https address";
    return {};
}

std::optional<PromoCampaign> campaign(const std::string& name, const std::string& link,
                                      std::string image, int64_t now, std::string& why) {
    // Overwrites whatever the caller left in why, so it is empty after a success.
    why = labelProblem(name, link);
    if (!why.empty()) return std::nullopt;
    PromoCampaign p;
    p.imageType = imageType(image);
    if (p.imageType.empty()) {
        why = "the picture must be a PNG or JPEG file";
        return std::nullopt;
    }
    // A picture of exactly 2097152 bytes still passes.
    if (image.size() > kMaxImageBytes) {
        why = "the picture is larger than 2 MB";
        return std::nullopt;
    }
    // Moved only now because the type and size checks above read image; a string that has been
    // moved from no longer has dependable contents.
    p.image = std::move(image);
    p.name = name;
    p.link = link;
    p.updatedAt = now;
    return p;
}

}  // namespace quillo::server::promo
