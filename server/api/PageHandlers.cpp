// Pages the game opens in the browser: the privacy policy and the app's page (where the update
// prompt leads), in English and Turkish; and the cross-promotion campaign.
#include "server/api/Handlers.h"
#include "server/api/Pages.h"
#include "server/net/Http.h"

namespace quillo::server::api {

namespace {

// The page with links to itself in both languages.
void infoPage(http::Response& res, const std::string& lang, const std::string& title,
              const std::string& path, const std::string& inner) {
    // With "/v1/app" the links lead to "/v1/app?lang=en" and "/v1/app?lang=tr"; pages::language
    // puts that parameter before the browser's own preference. The path must not carry a query
    // already, as the "?" is added here. Path and inner go into the page as they are, so a caller
    // must escape whatever in them does not come from the code.
    std::string nav = "<p><a href=\"" + path +
                      "?lang=en\" hreflang=\"en\">English</a> · <a href=\"" + path +
                      "?lang=tr\" hreflang=\"tr\">Türkçe</a></p>";
    // The title is passed plain, since pages::send escapes it, both in the head and in the
    // heading.
    pages::send(res, 200, lang, title, nav + inner);
    // Set here because pages::send puts the language into the html element but not into a header.
    res.setHeader("Content-Language", lang);
}

// Sent as it stands for the page's inner HTML, so markup typed here takes effect and a literal "<"
// or "&" must be written as an entity. Line breaks in the raw string reach the browser, which
// shows them as spaces. The text has the same sections and list items, in the same order, as
// kPrivacyTr, so a change to one needs its match in the other. The deletion link carries lang=en
// to keep the reader in this language.
const char* kPrivacyEn = R"html(
<p>Quillomar is a casual arcade game. This page says what the game and its online service keep
about you, why, and what your choice about personalised ads means.</p>
<h2>What the game keeps</h2>
<ul>
<li><b>Your account</b>, when you sign up: your e-mail address, a hash of your password (never
the password itself), your display name, and the profile details you choose to fill in (name,
surname, age, country, city, phone number, social handles). Signing in with Google keeps the
e-mail address and name that Google shares; a verified phone number is kept with the account.</li>
<li><b>Your record</b> in the game's database: tickets, the cards you opened from crates, and the
all-time record holder's name, country, city and score when you set the record.</li>
<li><b>Your device preferences</b>, kept on your device only: best score, credits, the ball you
play with and the balls you own, sound on or off, language, the country and city found for your
connection, whether the network was reachable, and the push-messaging token.</li>
<li><b>Your consent answer</b>, kept on your device: whether you allow personalised ads, and
whether your country is one where we must ask you.</li>
<li><b>The games service</b>: a player created for your device, with your best score on the
leaderboard and the achievements you unlocked.</li>
<li><b>Round reports</b>: when a round wins tickets, a short report with your user id, e-mail
address and tickets goes to the game's report form.</li>
</ul>
<h2>Your location</h2>
<p>At start-up the game asks this service which country your internet address belongs to, to know
whether it must ask for your consent. The address is used for this lookup and for short-lived
counters that stop abuse; it is not kept with your account.</p>
<h2>What personalised ads mean</h2>
<p>The game shows ads. With personalised ads, the ad service may use information about your
device and how you use apps to choose ads that match your interests. If you say no, you still see
ads, but they are chosen without that information and are less relevant to you. You can change
your choice at any time with the ad-settings button in the home menu.</p>
<h2>Push messages</h2>
<p>The game registers a random token for your device so that news can reach it (topic
"GENERAL"). The token says nothing about you.</p>
<h2>Keeping and deleting</h2>
<p>Your account and record are kept until you delete them. Delete your account in the game (Edit
profile, Delete account) or on the <a href="/v1/account/delete?lang=en">account deletion
page</a>, without the game: that removes the account, its sign-ins, your record, the games
service's scores and push registrations of the devices signed in to it, the round reports naming
you and the mails waiting for you; a record you hold keeps its score without your name. A copy of
everything the service keeps about you is at <code>GET /v1/auth/export</code> while you are signed
in. Device preferences go when you remove the game or its data.</p>
)html";

// The Turkish counterpart of kPrivacyEn, with its deletion link carrying lang=tr. The letters
// stand here unescaped, so the file has to stay in UTF-8, the charset that pages::send declares;
// saved in another encoding, the page would show broken letters.
const char* kPrivacyTr = R"html(
<p>Quillomar, hızlı oynanan bir arcade oyunudur. Bu sayfa, oyunun ve çevrimiçi hizmetinin senin
hakkında neleri neden sakladığını ve kişiselleştirilmiş reklamlarla ilgili seçiminin ne anlama
geldiğini anlatır.</p>
<h2>Oyunun sakladıkları</h2>
<ul>
<li><b>Hesabın</b>, üye olduğunda: e-posta adresin, şifrenin bir özeti (şifrenin kendisi asla
saklanmaz), görünen adın ve doldurmayı seçtiğin profil bilgileri (ad, soyad, yaş, ülke, şehir,
telefon numarası, sosyal medya kullanıcı adları). Google ile girişte Google'ın paylaştığı e-posta
adresi ve ad saklanır; doğrulanan telefon numarası hesapla birlikte tutulur.</li>
<li><b>Kaydın</b>, oyunun veritabanında: biletlerin, sandıklardan açtığın kartlar ve rekoru
kırdığında tüm zamanların rekor sahibinin adı, ülkesi, şehri ve puanı.</li>
<li><b>Cihaz tercihlerin</b>, yalnızca cihazında: en yüksek puanın, kredilerin, oynadığın ve
sahip olduğun toplar, sesin açık ya da kapalı olması, dil, bağlantın için bulunan ülke ve şehir,
ağa erişilip erişilemediği ve anlık bildirim anahtarı.</li>
<li><b>Onay yanıtın</b>, cihazında: kişiselleştirilmiş reklamlara izin verip vermediğin ve
ülkende bu soruyu sormamızın gerekip gerekmediği.</li>
<li><b>Oyun hizmeti</b>: cihazın için oluşturulan bir oyuncu, liderlik tablosundaki en yüksek
puanın ve açtığın başarımlar.</li>
<li><b>Tur raporları</b>: bir tur bilet kazandırdığında kullanıcı kimliğin, e-posta adresin ve
biletlerinle kısa bir rapor oyunun rapor formuna gider.</li>
</ul>
<h2>Konumun</h2>
<p>Oyun açılırken bu hizmete internet adresinin hangi ülkeye ait olduğunu sorar; böylece onayını
sorması gerekip gerekmediğini bilir. Adres bu sorgu ve kötüye kullanımı önleyen kısa ömürlü
sayaçlar için kullanılır; hesabınla birlikte saklanmaz.</p>
<h2>Kişiselleştirilmiş reklamlar ne demek</h2>
<p>Oyun reklam gösterir. Kişiselleştirilmiş reklamlarda reklam hizmeti, ilgi alanlarına uyan
reklamları seçmek için cihazın ve uygulamaları nasıl kullandığın hakkındaki bilgileri
kullanabilir. Hayır dersen yine reklam görürsün, ama bu bilgiler kullanılmadan seçilirler ve
seninle daha az ilgili olurlar. Seçimini dilediğin zaman ana menüdeki reklam ayarları düğmesiyle
değiştirebilirsin.</p>
<h2>Anlık bildirimler</h2>
<p>Oyun, haberlerin ulaşabilmesi için cihazına rastgele bir anahtar kaydeder ("GENERAL" konusu).
Bu anahtar senin hakkında hiçbir şey söylemez.</p>
<h2>Saklama ve silme</h2>
<p>Hesabın ve kaydın, sen silene kadar saklanır. Hesabını oyunda (Profili düzenle, Hesabı sil) ya
da oyun olmadan <a href="/v1/account/delete?lang=tr">hesap silme sayfasında</a> silebilirsin:
hesap, girişleri, kaydın, hesaba bağlı cihazların oyun hizmetindeki puanları ve anlık bildirim
kayıtları, adının geçtiği tur raporları ve seni bekleyen e-postalar silinir; sende olan bir rekor
puanını korur ama adın silinir. Hizmetin senin hakkında sakladığı her şeyin bir kopyası, giriş
yapmışken <code>GET /v1/auth/export</code> adresindedir. Cihaz tercihleri oyunu ya da verilerini
kaldırdığında gider.</p>
)html";

}  // namespace

// The language is settled once and then picks the title, the text and the page's language mark
// together, so they cannot disagree. Anything but "tr" gets English.
void InfoHandlers::privacyPage(const Req& req, Res& res) {
    std::string lang = pages::language(req);
    bool tr = lang == "tr";
    infoPage(res, lang, tr ? "Quillomar Gizlilik Politikası" : "Quillomar Privacy Policy",
             "/v1/privacy", tr ? kPrivacyTr : kPrivacyEn);
}

// Builds the body from an optional version line and a fixed instruction. The version is read from
// the store on each request, so a changed setting shows without a restart.
void InfoHandlers::appPage(const Req& req, Res& res) {
    std::string lang = pages::language(req);
    bool tr = lang == "tr";
    std::string latest;
    // The loop does not stop at a match: if the key occurred twice, the later value would win.
    // Without the key, latest stays empty.
    for (auto& e : store_.config().entries)
        if (e.key == "UpdateCount") latest = e.value;
    std::string inner;
    // A missing or empty version leaves the whole line out instead of showing a sentence with a
    // gap. The value comes from the store and not from the code, and infoPage does not escape
    // inner, so it is escaped here: "2<3" becomes "2&lt;3".
    if (!latest.empty())
        inner += tr ? "<p>Güncel sürüm: <b>" + pages::escape(latest) + "</b></p>"
                    : "<p>The latest version is <b>" + pages::escape(latest) + "</b>.</p>";
    // Added whether or not a version is known, so the page still says how to update when the
    // setting is absent.
    inner += tr ? "<p>Quillomar'ı güncellemek için oyunu edindiğin yerden yeni sürümü indir ya da "
                  "paket yöneticinle güncelle; kaydın ve tercihlerin korunur.</p>"
                : "<p>To update Quillomar, get the new version from where you got the game, or "
                  "update it with your package manager. Your record and preferences stay.</p>";
    // The apostrophe in the Turkish title stays plain: escaped here, it would be escaped again by
    // pages::send and the reader would see the entity's characters.
    infoPage(res, lang, tr ? "Quillomar'ı güncelle" : "Update Quillomar", "/v1/app", inner);
}

// Having no campaign is a normal state for the game to ask about, so it is answered 200 with a
// null campaign. promoImage, which has nothing to send in that case, answers 404.
void InfoHandlers::promoCampaign(const Req&, Res& res) {
    auto p = store_.campaign();
    if (!p) return http::json(res, 200, {{"campaign", nullptr}});
    // The version is in the image's address because promoImage lets the image be cached for an
    // hour. When it goes from 7 to 8 the address changes from "?v=7" to "?v=8", so a client
    // fetches the new image at once. A new image stored under the same version could stay hidden
    // for up to that hour.
    http::json(res, 200,
               {{"campaign",
                 {{"name", p->name},
                  {"link", p->link},
                  {"image", "/v1/promo/image?v=" + std::to_string(p->version)},
                  {"imageType", p->imageType},
                  {"version", p->version}}}});
}

// The request is not read, so the "v" parameter selects nothing: an address with an older version
// gets the current campaign's image.
void InfoHandlers::promoImage(const Req&, Res& res) {
    auto p = store_.campaign();
    if (!p) return http::error(res, 404, "NO_CAMPAIGN", "there is no campaign");
    // The stored type becomes the Content-Type, the same value promoCampaign reports as imageType,
    // so it must match the image's bytes.
    res.setContent(p->image, p->imageType);
    // 3600 seconds is an hour. Raising it is harmless only as long as each new image also gets a
    // new version.
    res.setHeader("Cache-Control", "max-age=3600");
}

}  // namespace quillo::server::api
