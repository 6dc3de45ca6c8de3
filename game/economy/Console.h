#pragma once
// The developer panel: wipe the preference store, add 100000 money, store a
// price multiplier typed into a field, raise the Level component's level.
// The scene binds the panel's controls to the four operations.
#include <optional>
#include <string_view>

#include "platform/Scene.h"
#include "platform/Ui.h"

class GameManager;

class Console : public platform::Component {
 public:
  platform::Ref<platform::InputField> coinsInput;  ///< not read
  platform::Ref<platform::InputField> priceInput;  ///< parsed by changePrice
  platform::Ref<platform::InputField> timeCamInput;      ///< not read
  platform::Ref<platform::InputField> timeDelayRocket;   ///< not read
  platform::Ref<platform::InputField> timeDelayShuttle;  ///< not read
  platform::Ref<platform::InputField> videoStartInput;   ///< not read
  platform::Ref<platform::InputField> videoEndInput;     ///< not read

  // hidden: the game state, resolved before the first frame tick
  platform::Ref<GameManager> GM;

  /// Deletes every entry of the preference store, the SDK's included. The
  /// game state writes its keys again at its next save.
  void resetStoredValues();
  /// Pays 100000 through the game state's normal payment path.
  void changeCoins();
  /// Stores the number typed into `priceInput` under "multiplierPrice";
  /// text that is not one finite number, and nothing else, stores nothing.
  void changePrice();
  /// Raises the Level component's level (without showing a reward).
  void levelUp();

  /// The price multiplier in `text`: a decimal number with "." as the point
  /// whatever the machine's locale, an optional sign and exponent, and
  /// optional surrounding blanks. Nothing else may follow the number; empty,
  /// partly numeric, out-of-range, infinite or not-a-number text gives none.
  static std::optional<float> ParsePrice(std::string_view text);

  void Start() override;
};
