#pragma once

#include <string_view>

/// The fixed labels of key cards, card boxes and sealed call invites; see docs/protocol-constants.md.
/// Every installation that exchanges cards and invites must use these very bytes.
namespace zv::CallLabels {

/// Opens the signed body of a key card and the additional data of a card box.
inline constexpr std::string_view card = "zvcard1";
/// Heads the digest that names a key pair.
inline constexpr std::string_view keyID = "zvkid1";

inline constexpr std::string_view cardBoxSalt = "zolvane-card-box1";
inline constexpr std::string_view fromHost = "cardbox-h1";
inline constexpr std::string_view fromGuest = "cardbox-g1";

inline constexpr std::string_view inviteMagic = "ZVINV1";
inline constexpr std::string_view wrapSalt = "zolvane-call-wrap-key1";
inline constexpr std::string_view admitSalt = "zolvane-call-admit-v1";
inline constexpr std::string_view payload = "zvinvp1";
inline constexpr std::string_view wrap = "zvinvw1";

static_assert(card.size() == 7 && keyID.size() == 6);
static_assert(cardBoxSalt.size() == 17 && fromHost.size() == 10 && fromGuest.size() == 10);
static_assert(inviteMagic.size() == 6 && wrapSalt.size() == 22 && admitSalt.size() == 21);
static_assert(payload.size() == 7 && wrap.size() == 7 && payload != wrap && fromHost != fromGuest);

} // namespace zv::CallLabels
