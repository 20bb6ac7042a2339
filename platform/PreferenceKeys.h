// The names of the preferences that several modules share, kept in the user's QSettings store
// (a default-constructed QSettings, so the application's names decide where it lives). Every
// module reads and writes them through these names, never through literals of its own, and
// always with the default given here.
//
//   root                    FavorSpeedFactor (int 0..100, 50), ForceSrgbColorSpace (bool, false)
//   RSSFeed                 AllowNetworkConnection (bool, true), LastMessageViewTime (QDateTime)
//   FilterDialog            UserSettingsImported (bool, false), CustomMatteColor,
//                           PreviewCheckerboardColor1/2 (colour text), PreviewMatte (int 0..4,
//                           0), PreviewCheckerboardSize (int 2..30, 8), OutputOnNewLayer (bool,
//                           true)
//   FilterDialog/<filter id> UseProgressivePreview (bool, true), ExportFolder (text, empty)
#pragma once

namespace pigmora::prefs {

inline constexpr char kRssFeedGroup[] = "RSSFeed";
inline constexpr char kFilterDialogGroup[] = "FilterDialog";

inline constexpr char kFavorSpeedFactor[] = "Favor Speed Factor";
inline constexpr char kAllowNetworkConnection[] = "Allow Network Connection";
inline constexpr char kLastMessageViewTime[] = "Last Message View Time";
inline constexpr char kUserSettingsImported[] = "User Settings Imported";
inline constexpr char kCustomMatteColor[] = "Custom Matte Color";
inline constexpr char kPreviewCheckerboardColor1[] = "Preview Checkerboard Color 1";
inline constexpr char kPreviewCheckerboardColor2[] = "Preview Checkerboard Color 2";
inline constexpr char kPreviewMatte[] = "Preview Matte";
inline constexpr char kPreviewCheckerboardSize[] = "Preview Checkerboard Size";
inline constexpr char kOutputOnNewLayer[] = "Output On New Layer";
inline constexpr char kUseProgressivePreview[] = "Use Progressive Preview";
inline constexpr char kExportFolder[] = "Export Folder";
inline constexpr char kForceSrgbColorSpace[] = "Force sRGB Default Color Space";

inline constexpr int kDefaultFavorSpeedFactor = 50;
inline constexpr int kDefaultPreviewCheckerboardSize = 8;
inline constexpr char kDefaultCustomMatteColor[] = "RGB: 0 255 255 ";
inline constexpr char kDefaultCheckerboardColor1[] = "RGB: 204 204 204 ";
inline constexpr char kDefaultCheckerboardColor2[] = "RGB: 255 255 255 ";

}  // namespace pigmora::prefs
