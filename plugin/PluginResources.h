// The library's property list (how a host finds the filter, its menu place, entry point and
// the documents it accepts) and its scripting terminology (the names of the recorded
// parameters), byte for byte: every integer and every four-character code little-endian.
#pragma once

#include <cstdint>
#include <vector>

namespace pigmora {

constexpr std::int16_t kResourceId = 16301;

const std::vector<std::uint8_t>& PropertyList();
const std::vector<std::uint8_t>& Terminology();
// The resource of `type` ("PIPL" or "AETE") and `id` (16301); null for any other.
const std::vector<std::uint8_t>* ResourceBytes(const char* type, std::int16_t id);

// The wait notice the host shows while the application's window is open; its OK command is the
// host interface's kWaitNoticeOK. Its text is English or Japanese.
inline constexpr const char* kWaitDialogTitle = "Pigmora 3";
inline constexpr const char* kWaitDialogText =
    "The Corvane plug-in is running in a different window.\nTo return to Photoshop, please go "
    "to the Corvane Window and press OK or cancel.";
inline constexpr const char* kWaitDialogTextJapanese =
    "Corvane のプラグインが他のウィンドウで実行中です。 ホスト アプリケーションに戻るには、"
    "Corvane のウィンドウで [OK] または [キャンセル] を押してください。";

// The text in the user's language: Japanese when the locale that names the language of messages
// (the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty) has the language "ja",
// English otherwise.
const char* WaitDialogText();

}  // namespace pigmora
