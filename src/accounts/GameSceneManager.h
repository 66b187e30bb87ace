#pragma once
// The home scene's keeper of the signed-in player's data: loads the player record, creates it
// the first time an account has none (seeded from the sign-up answers in the preferences),
// fills the profile texts the other account screens copy, switches the membership popups
// against the information panel on every physics step, changes the user name and signs out.
// Userinformation asks for the load again a few times while the ticket text is still empty.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"
#include "kernel/PlayerCloud.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"

namespace quillo::frontend {
class HOME;
}

namespace quillo::accounts {

class UyeIslemleri;

class GameSceneManager : public qe::ComponentT<GameSceneManager> {
  public:
    static constexpr const char* kTypeName = "GameSceneManager";

    qe::Ref<qe::Label> TicketCount, UserID, NameSurname, CountryValue, CityValue, AgeValue,
        EmailValue, PhoneNumber, Twitter, Name, SurName, Instagram, Telegram, OpenSea;
    qe::Ref<qe::Label> HomeNews;
    qe::Ref<qe::Label> isimText;  // the user name as the scene shows it; compared, never written
    qe::Ref<qe::TextInput> isimDegisInput;
    kernel::PlayerCloud cloud;
    qe::Ref<UyeIslemleri> FUI;
    qe::Ref<frontend::HOME> HMO;  // the home menu, whose HomeNews is copied

    void describe(qe::Fields& f) override;
    void awake() override;
    void onEnable() override;
    void start() override;
    void fixedUpdate() override;
    void onDestroy() override;

    void VeriCekmee();
    void vericekmepublic();
    void VerileriCek();
    // Writes a new player record for the signed-in user; completes when the write has.
    backend::Task<backend::Unit> BosVeriOlustur();
    void IsimGuncelle();
    void CikisYap();
    // The membership form signed this player in and asks for the load itself (a second after a
    // sign-up): the sign-in's own load is not needed.
    void awaitLoad(const std::string& uid) { requestedUid_ = uid; }

  private:
    // One read; a missing record is created and read once more.
    void read(bool mayCreate);
    void fill(const kernel::OyunData& record, const std::string& uid);
    void copyHomeNews();
    // Whoever signed in, wherever: the texts are theirs from now on, loaded at once.
    void followSignIn();

    std::string shownUid_;      // whose record the texts were filled from
    std::string requestedUid_;  // whose record was asked for last
    int stateHandler_ = 0;
};

class Userinformation : public qe::ComponentT<Userinformation> {
  public:
    static constexpr const char* kTypeName = "Userinformation";
    qe::Ref<GameSceneManager> GSM;
    qe::Ref<qe::Label> TicketCheck;

    void describe(qe::Fields& f) override;
    void awake() override;
    void onEnable() override;
    // At 2, 5, 8 and 11 seconds after enabling: a load while the ticket text is empty.
    qe::Routine TryDatabaseWork();
};

}  // namespace quillo::accounts
