#pragma once
// The home scene's profile screen: the signed-in player's profile texts, copied from
// GameSceneManager after it loads, and seven one-field editors. Each editor writes one child of
// the player record as text, then refreshes the screen (a load, then the copy).
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widget.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Database.h"

namespace quillo::accounts {

class GameSceneManager;

class GameSceneProfile : public qe::ComponentT<GameSceneProfile> {
  public:
    static constexpr const char* kTypeName = "GameSceneProfile";

    qe::Ref<qe::Label> Country, Age, City, NameSurname, EmailValue, UserIDValue, PhoneNumber,
        Twitter, Name, SurName, Instagram, Telegram, OpenSea;
    qe::Ref<qe::TextInput> NameInput, SurNameInput, AgeInput, TelegramInput, TwitterInput,
        InstagramInput, OpenSeaInput;
    qe::ObjRef Loading;
    backend::Auth* auth = nullptr;  // the default instance, not owned
    std::optional<backend::DbRef> reference;
    qe::Ref<GameSceneManager> GSM;
    // Shown when a typed age is not a whole number (nothing is written then).
    qe::Ref<qe::Label> AgeHint;
    // Deleting the account: the confirmation with the password (a fresh sign-in), and why the
    // service refused.
    qe::ObjRef DeletePopup;
    qe::Ref<qe::TextInput> DeletePassword;
    qe::Ref<qe::Label> DeleteText, DeleteReason;

    void describe(qe::Fields& f) override;
    void awake() override;
    void start() override;
    void onEnable() override;

    void NameChance();
    void SurnameChance();
    void AgeChance();
    void TelegramChance();
    void TwitterChance();
    void InstagramChance();
    void OpenSeaChance();
    void vericekmepublic();
    qe::Routine UpdateValue();

    // The screen's own buttons: open and close it.
    void Open();
    void Close();
    // Deleting the account: ask, then sign in again with the password and delete; a player
    // without a password deletes after a sign-in of the last five minutes.
    void OpenDelete();
    void CancelDelete();
    void ConfirmDelete();

  private:
    void edit(const qe::Ref<qe::TextInput>& input, const qe::Ref<qe::Label>& shown,
              const char* child);
    void copyTexts();
    void deleteNow();
    void refuseDeletion(const std::string& word);
    bool deleting_ = false;
};

}  // namespace quillo::accounts
